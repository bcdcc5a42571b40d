#include "tools/obroute/console_stop.h"

namespace ob::route {

namespace {

HANDLE g_stop = nullptr;
HANDLE g_done = nullptr;
// The system gives a handler of CTRL_CLOSE_EVENT 5 s before it ends the process.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI OnConsoleControl(DWORD type) {
    SetEvent(g_stop);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(g_done, kCloseWaitMs);
    }
    return TRUE;
}

} // namespace

// The two events are never closed: the handler may run until the process ends.
HANDLE InstallConsoleStop() {
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_stop != nullptr && g_done != nullptr) {
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
    return g_stop;
}

void ConsoleStopDone() {
    if (g_done != nullptr) {
        SetEvent(g_done);
    }
}

} // namespace ob::route
