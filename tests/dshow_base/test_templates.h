#pragma once
#include "dshow_base/factory_template.h"

namespace ob::test {

// Classes of the test program's own class table.
// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B002}: construction reports E_ABORT.
inline constexpr CLSID kFailingClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x02}};
// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B003}: no object, no result.
inline constexpr CLSID kNoObjectClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x03}};
// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B004}: no object, E_ACCESSDENIED.
inline constexpr CLSID kDeniedClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x04}};

// How often the init routines ran, and the last argument.
extern int g_initCalls;
extern BOOL g_initLoading;

} // namespace ob::test
