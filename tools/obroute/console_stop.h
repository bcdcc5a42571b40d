#pragma once
// Ctrl+C, Ctrl+Break and the console's closing set one event that every route waits on. For a
// closing console (or a logoff or shutdown) the handler then holds the process until the routes
// have cleared their lines' ready flags, since the system ends the process once it returns.
#include <windows.h>

namespace ob::route {

// Installs the handler; the event is manual-reset and lives for the process.
HANDLE InstallConsoleStop();
// Called once every line is closed: lets a waiting handler return.
void ConsoleStopDone();

} // namespace ob::route
