/*
 * Keeps one process-wide module handle in an atomic, so a thread can read what another thread
 * stored.
 */
#include "filter/module_handle.h"

#include <atomic>

namespace ob {

namespace {
std::atomic<HMODULE> moduleHandle{nullptr};
}

HMODULE FilterModuleHandle() {
    return moduleHandle.load(std::memory_order_acquire);
}

void SetFilterModuleHandle(HMODULE module) {
    moduleHandle.store(module, std::memory_order_release);
}

} // namespace ob
