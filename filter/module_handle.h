#pragma once
#include <windows.h>

namespace ob {

// The module's handle as its entry point received it (null in a program that links the
// filter's code directly, where null stands for the program itself).
HMODULE FilterModuleHandle();
void SetFilterModuleHandle(HMODULE module);

} // namespace ob
