#pragma once
// Registry reads under HKEY_CLASSES_ROOT, for checking what a module registered.
#include <windows.h>

#include <string>

namespace ob::test {

// A GUID as the registry spells it: "{...}".
std::wstring GuidText(const GUID& guid);
// "CLSID\{...}".
std::wstring ClassKey(const CLSID& clsid);
bool KeyExists(const std::wstring& path);
// The string value, or "<none>" when it is missing or not a string.
std::wstring ReadString(const std::wstring& path, const wchar_t* value);

} // namespace ob::test
