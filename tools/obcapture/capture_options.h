#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ob::capture {

enum class Mode { Help, List, Formats, Record };

// What the command line asks for. line is 1 to 4, or 0 when the source is chosen by device
// name (or not at all, for --list and --formats over every line).
struct CaptureOptions {
    Mode mode = Mode::Help;
    int line = 0;
    std::string device;
    uint32_t rate = 0; // 0: keep the line's current format
    double seconds = 10.0;
    std::string out = "capture.wav";
    bool sta = false;     // run COM in a single-threaded apartment, as window applications do
    std::string timeline; // when set, the buffers' arrival times and the process's figures
};

struct ParsedOptions {
    CaptureOptions options;
    std::string error; // empty when the command line is usable
};

// Bounds a recording can ask for: a WAV file holds at most 4 GiB, and a rate above this is no
// PCM rate any device offers.
inline constexpr double kMaxSeconds = 3600.0;
inline constexpr uint32_t kMaxRate = 768000;

ParsedOptions ParseOptions(const std::vector<std::string_view>& args);

// The --help text.
std::string UsageText();

} // namespace ob::capture
