#include "dshow_base/module_instance.h"

namespace ob::ds {

namespace {
HINSTANCE g_module = nullptr;
DWORD g_platform = VER_PLATFORM_WIN32_NT;
} // namespace

HINSTANCE ModuleInstance() {
    return g_module;
}

void SetModuleInstance(HINSTANCE module) {
    g_module = module;
    // Every system this module runs on is NT based; GetVersionEx would only confirm it.
    g_platform = VER_PLATFORM_WIN32_NT;
}

DWORD PlatformId() {
    return g_platform;
}

} // namespace ob::ds
