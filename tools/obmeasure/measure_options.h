#pragma once
// Command line of obmeasure.exe: which line to stream, for how long, against which host.
#include <string>

namespace ob::tools {

struct MeasureOptions {
    int line = 1;            // 1 to 4 as the user counts lines: the first line streamed
    int lines = 1;           // lines streamed at once, from `line` on
    int rate = 48000;        // sample rate of the host and of the stream
    int bufferMs = 10;       // one buffer's duration
    double seconds = 10;     // streaming time
    double settleS = 1;      // the steady figures leave out this first part of the run
    double driftPpm = 0;     // passed on to the launched host
    bool launchHost = true;  // false: a host is expected to run already
    std::string hostPath;    // empty: obhost.exe in ..\obhost\ beside this tool, else beside it
    bool log = false;        // write the run's diagnostic log beside the tool
    int driftCorrection = 0; // the iDriftCorrection the stream runs with: 1 continuous
    int toneHz = 0;          // when set, the host publishes a sine of this frequency and every
                             // 10-ms window of the output is measured against it
    std::string windowsPath; // where the windows' figures go, one line each ("-": the console)
    bool help = false;
};

// False with a message naming the bad option when the command line cannot be used.
bool ParseMeasureOptions(int argc, const char* const* argv, MeasureOptions& out,
                         std::string& error);
const char* MeasureUsage();

} // namespace ob::tools
