#pragma once
// Command line of obmonitor.exe.
#include <string>

namespace ob::tools {

struct MonitorOptions {
    int line = 0;        // 1 to 4; required
    double seconds = -1; // below 0: run until stopped
    std::string wavPath; // empty: record nothing
    bool help = false;
};

bool ParseMonitorOptions(int argc, const char* const* argv, MonitorOptions& out,
                         std::string& error);
const char* MonitorUsage();

} // namespace ob::tools
