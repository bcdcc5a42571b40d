#pragma once
// The number of handles this process holds, for tests that show a path leaves none open.
#include <windows.h>

namespace ob::test {

DWORD OpenHandleCount();
// The count once it has stayed the same for 20 ms; take the baseline with it.
DWORD SettledHandleCount();

} // namespace ob::test
