#pragma once
#include <windows.h>

namespace ob::test {

// Classes of the registration test module.
// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B010}: a filter with setup data.
inline constexpr CLSID kModuleFilterClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x10}};
inline constexpr const wchar_t* kModuleFilterName = L"Base Layer Test Filter";
// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B011}: a class without setup data.
inline constexpr CLSID kModulePlainClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x11}};
inline constexpr const wchar_t* kModulePlainName = L"Base Layer Test Plain";

} // namespace ob::test
