#pragma once
// The end-to-end latency of the clicks a capture heard: each heard click matched to the click the
// host published, by its code and time, and the figures of the run.
#include "tools/oblatency/capture_scan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ob::latency {

// When click `index` became visible to readers: the host's write position passed its first frame.
struct Publication {
    uint64_t index;
    double visibleS;
};

struct ClickMatch {
    std::vector<double> latenciesMs; // heard − visible, in the order heard
    std::vector<double> heardS;      // when each of them was heard
    size_t unreadable = 0;           // a level that names no click, or no published click fits
    size_t missed = 0;   // published between the first and last click heard, never heard
    size_t repeated = 0; // heard again (the source went back)
};

// publications: in the order published, index i at position i. A heard click with code c is
// the latest published click with index ≡ c (mod kClickCodes) that was visible when it was heard.
ClickMatch MatchClicks(const std::vector<HeardClick>& heard,
                       const std::vector<Publication>& publications);

// Everything the tool prints, gathered by the Windows side.
struct RunFigures {
    int line = 1;
    int bufferMs = 10;
    uint32_t sampleRate = 48000;
    double driftPpm = 0;
    double seconds = 0;          // asked for
    double soundAfterS = -1;     // from the graph's run to the first buffer with sound; -1: never
    double soundSeconds = 0;     // from the first buffer with sound to the last buffer
    uint32_t bufferBytes = 0;    // as the buffers arrived
    uint64_t droppedBuffers = 0; // beyond the tool's storage
    size_t published = 0;
    ScanCounts scan;
    ClickMatch match;
    double streamCpuShare = -1; // the streaming thread's CPU time / wall time; -1: unknown
    double hostCpuShare = -1;
    double processCpuShare = -1;
    std::string settingsNote; // how the settings file was set
};

// The report, with p50 / p99 / max of the latencies and the counts per minute.
std::string FormatRunReport(const RunFigures& f);

// One line per matched click: seconds after the first sound, and its latency.
std::string FormatHeardClicks(const ClickMatch& m, double firstSoundS);

// Events per minute over a stretch of seconds; 0 for an empty stretch.
double PerMinute(uint64_t count, double seconds);

} // namespace ob::latency
