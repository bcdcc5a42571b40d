#pragma once
// Command line of obroute.exe: which sources go into which lines, and for how long.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ob::route {

enum class SourceKind { Capture, Loopback, File };

// One source routed into one line.
struct RouteSpec {
    int line = 0; // 1 to 4 as the user counts lines
    SourceKind kind = SourceKind::Capture;
    std::string source; // endpoint name (or "default"), or the WAV file's path
    bool loop = false;  // files only: start again at the end
    uint32_t rate = 48000;
};

struct RouteOptions {
    std::vector<RouteSpec> routes;
    bool list = false;
    bool stats = false;
    bool help = false;
    double seconds = -1;    // below 0: until Ctrl+C, Ctrl+Break or the console closes
    std::string eventsPath; // --events FILE
};

struct ParsedRouteOptions {
    RouteOptions options;
    std::string error; // empty when the command line is usable
};

// Sample rates a line may carry: those a 16-bit stereo ring can hold and a device may offer.
inline constexpr uint32_t kMinRate = 8000;
inline constexpr uint32_t kMaxRate = 384000;
inline constexpr double kMaxSeconds = 7 * 24 * 3600.0;

// Each --line starts a route; --capture, --loopback, --file, --loop and --rate after it belong
// to that route. A --rate before the first --line is the default of every route.
ParsedRouteOptions ParseRouteOptions(const std::vector<std::string_view>& args);

const char* RouteUsage();

// "capture", "loopback" or "file".
const char* SourceKindName(SourceKind kind);
// How messages name a route (each line carries one): line 3 (capture "Monitor of Null Output").
std::string RouteLabel(const RouteSpec& r);

} // namespace ob::route
