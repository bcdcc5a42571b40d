/*
 * Loads the module, registers it when its keys are absent, and runs the host program as a child
 * process. Paths come from build-time macros and are put into Windows form first. Start takes the
 * host's named file mapping as the sign that it is ready, and Stop terminates the process.
 */
#include "tests/filter/module_fixture.h"

#include <string>

namespace ob::test {

namespace {

// Expects an absolute path: /a/b.dll becomes Z:\a\b.dll.
std::string WindowsPath(std::string unixPath) {
    for (char& c : unixPath) {
        if (c == '/') {
            c = '\\';
        }
    }
    return "Z:" + unixPath;
}

std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

bool HeaderMappingExists(int lineIndex) {
    const std::string name = "ObAudioCaptureHeader(" + std::to_string(lineIndex) + ")";
    win::OwnedHandle h(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    return static_cast<bool>(h);
}

} // namespace

std::string ModulePath() {
    return WindowsPath(OB_MODULE_PATH);
}
std::wstring ModulePathW() {
    return Widen(ModulePath());
}

LoadedModule::LoadedModule() : module_(LoadLibraryA(ModulePath().c_str())) {}
LoadedModule::~LoadedModule() {
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
}

HRESULT LoadedModule::Register() const {
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto fn = Export<Fn>(module_, "DllRegisterServer");
    return fn == nullptr ? E_FAIL : fn();
}
HRESULT LoadedModule::Unregister() const {
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto fn = Export<Fn>(module_, "DllUnregisterServer");
    return fn == nullptr ? E_FAIL : fn();
}

void EnsureRegistered() {
    // Line 1's server entry and its audio input entry are what the other tests rely on.
    wchar_t category[40] = {};
    StringFromGUID2(CLSID_AudioInputDeviceCategory, category, 40);
    const std::wstring lineOne =
        std::wstring(L"CLSID\\") + category + L"\\Instance\\Obrisk Audio Capture x64";
    const CLSID line1 = {
        0x7C3FD5B8, 0x2013, 0x4807, {0x8B, 0x6E, 0x8D, 0x53, 0x6A, 0xBC, 0xBA, 0xC8}};
    if (!KeyExists(ClassKey(line1) + L"\\InprocServer32") || !KeyExists(lineOne)) {
        LoadedModule m;
        m.Register();
    }
}

bool HostProcess::Start(int line, const std::string& arguments) {
    // Ends an earlier host first, since its mapping for the same line would make the new one look
    // ready at once.
    Stop();
    std::string command =
        "\"" + WindowsPath(OB_OBHOST_PATH) + "\" --line " + std::to_string(line) + " " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi)) {
        return false;
    }
    CloseHandle(pi.hThread);
    process_.Reset(pi.hProcess);
    // Polls up to 500 times with 10 ms waits, about 5 seconds. The wait also notices an early
    // exit; after a timeout the process keeps running until Stop.
    for (int i = 0; i < 500; ++i) {
        if (HeaderMappingExists(line - 1)) {
            return true;
        }
        if (WaitForSingleObject(process_.Get(), 10) == WAIT_OBJECT_0) {
            return false;
        }
    }
    return false;
}

void HostProcess::Stop() {
    if (process_) {
        TerminateProcess(process_.Get(), 0);
        // Termination is asynchronous, so this gives the process up to 5 seconds to end.
        WaitForSingleObject(process_.Get(), 5000);
        process_.Reset();
    }
}

} // namespace ob::test
