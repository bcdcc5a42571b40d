#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>

#include "obaudio/win/com_ptr.h"
#include "obaudio/win/handle.h"
#include "tests/support/registry_reads.h"

namespace ob::test {

// The module as the tests find it: its Windows path, and its registration functions loaded
// into this process.
std::string ModulePath();
std::wstring ModulePathW();

// A module's export as a function of type Fn (through void(*)(), which any function pointer
// converts to without a warning).
template <typename Fn> Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class LoadedModule {
public:
    LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();
    HMODULE Handle() const { return module_; }
    HRESULT Register() const;
    HRESULT Unregister() const;

private:
    HMODULE module_ = nullptr;
};

// Registers the module again when another test left it unregistered.
void EnsureRegistered();

// A host publishing in another process (tools/obhost), ended when this goes.
class HostProcess {
public:
    // Starts obhost with the arguments and waits until its header mapping exists.
    bool Start(int line, const std::string& arguments);
    void Stop();
    ~HostProcess() { Stop(); }

private:
    win::OwnedHandle process_;
};

} // namespace ob::test
