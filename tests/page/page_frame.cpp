// Opens the line registration page of the filter module in the system's property frame, for
// screenshots: page_frame.exe MODULE READY_FILE DONE_FILE
// Creates READY_FILE once the page is up, and closes the frame when DONE_FILE appears.
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"

#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

using ob::win::ComPtr;
using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using RegisterFn = HRESULT(WINAPI*)();

// A timer without a window passes no user data to its callback, so what OnTimer needs is kept in
// globals. Both names point into argv, which lives as long as the program.
const char* g_ready = nullptr;
const char* g_done = nullptr;
int g_ticks = 0;

// Acts as if Cancel had been pressed in each visible window of the thread; hidden ones are left
// alone. The message is posted, so the frame handles it in its own loop after the timer callback
// has returned. TRUE keeps the enumeration going.
BOOL CALLBACK CloseFrame(HWND window, LPARAM) {
    if (IsWindowVisible(window)) {
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

// Called from the message loop that the property frame runs while it is open, about every 100 ms.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    // Give the frame a second to draw before saying it is ready.
    if (g_ticks == 10) {
        if (FILE* f = std::fopen(g_ready, "w")) {
            std::fclose(f);
        }
    }
    const bool done = GetFileAttributesA(g_done) != INVALID_FILE_ATTRIBUTES;
    // 600 ticks of 100 ms are about a minute, after which the frame is closed even if DONE_FILE
    // has not appeared. The request is repeated on later ticks until the frame returns.
    if (done || g_ticks > 600) {
        EnumThreadWindows(GetCurrentThreadId(), CloseFrame, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: page_frame MODULE READY_FILE DONE_FILE\n");
        return 2;
    }
    g_ready = argv[2];
    g_done = argv[3];
    // Declared ahead of the COM pointers in main, so it is destroyed after they have released
    // their objects. The property frame is a user interface and needs a single-threaded apartment.
    ob::win::ComInit com(COINIT_APARTMENTTHREADED);
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %lu\n", argv[1], GetLastError());
        return 1;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    auto registerServer = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    if (getClassObject == nullptr || registerServer == nullptr) {
        return 1;
    }
    registerServer();

    ComPtr<IClassFactory> filterFactory;
    ComPtr<IUnknown> filter;
    // Asks the module for its class factory directly, so creating the filter does not depend on
    // what the registry says.
    HRESULT hr =
        getClassObject(ob::kLineTable[0].classId, IID_IClassFactory, filterFactory.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = filterFactory->CreateInstance(nullptr, IID_IUnknown, filter.PutVoid());
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot create the filter: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }

    // The frame creates the page by its class; hand it the module's factory directly.
    ComPtr<IClassFactory> pageFactory;
    hr = getClassObject(ob::kPropertyPageClassId, IID_IClassFactory, pageFactory.PutVoid());
    DWORD cookie = 0;
    if (SUCCEEDED(hr)) {
        // Makes the factory known to COM within this process, so creating the page by its class id
        // reaches this module. Multiple use lets the one registration serve repeated requests, and
        // the cookie is needed to withdraw it.
        hr = CoRegisterClassObject(ob::kPropertyPageClassId, pageFactory.Get(),
                                   CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "cannot offer the page: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }

    // Has to be started before the frame opens, because the next call returns only once the frame
    // has been closed. With no window the system picks the timer's id, so the returned value is
    // the one to kill.
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, OnTimer);
    IUnknown* objects[] = {filter.Get()};
    CLSID pages[] = {ob::kPropertyPageClassId};
    hr = OleCreatePropertyFrame(nullptr, 20, 20, L"Obrisk Audio Capture x64", 1, objects, 1, pages,
                                LOCALE_USER_DEFAULT, 0, nullptr);
    KillTimer(nullptr, timer);
    CoRevokeClassObject(cookie);
    if (FAILED(hr)) {
        std::fprintf(stderr, "the property frame failed: 0x%08lx\n",
                     static_cast<unsigned long>(hr));
        return 1;
    }
    return 0;
}
