#pragma once
// UTF-8 inside the program; wide strings at the system's interfaces.
#include <string>

namespace ob::route {

std::string Utf8FromWide(const wchar_t* text);
std::wstring WideFromUtf8(const std::string& text);

} // namespace ob::route
