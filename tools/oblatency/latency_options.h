#pragma once
// Command line of oblatency.exe: which line, which buffer duration, how long, how the host drifts.
#include <string>

namespace ob::latency {

struct LatencyOptions {
    int line = 1;             // 1 to 4 as the user counts lines
    int rate = 48000;         // the host's sample rate, which the line then takes
    int bufferMs = 10;        // one buffer's duration: the host's header and the settings file
    double seconds = 10;      // capture time after the graph runs
    double driftPpm = 0;      // the host's clock against the performance counter
    double intervalMs = 250;  // between clicks
    double hostBlockMs = 1;   // the host publishes in blocks of this much audio
    int driftCorrection = -1; // iDriftCorrection for the run; below 0: the file's own
    bool listClicks = false;  // print every click heard
    bool help = false;
};

// False with a message naming the bad option when the command line cannot be used.
bool ParseLatencyOptions(int argc, const char* const* argv, LatencyOptions& out,
                         std::string& error);
const char* LatencyUsage();

// Frames in one buffer: bufferMs of the rate, truncated as the line truncates them.
unsigned BufferFrames(const LatencyOptions& o);

} // namespace ob::latency
