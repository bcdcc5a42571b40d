#pragma once
#include <windows.h>

// The module entry routine, called by the module's DllMain with its three arguments. On
// process attach: turns off thread notifications, records the module handle and the platform,
// and runs every template's init routine with TRUE; on process detach runs them with FALSE.
// Returns TRUE.
BOOL WINAPI DllEntryPoint(HINSTANCE module, DWORD reason, LPVOID reserved);
