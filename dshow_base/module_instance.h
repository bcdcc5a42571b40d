#pragma once
#include <windows.h>

namespace ob::ds {

// The module handle the entry routine recorded at process attach (null before).
HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE module);
// The operating system's platform id recorded at process attach (VER_PLATFORM_WIN32_NT).
DWORD PlatformId();

} // namespace ob::ds
