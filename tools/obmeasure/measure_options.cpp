#include "tools/obmeasure/measure_options.h"

#include <cmath>
#include <string>
#include <string_view>

#include "tools/common/option_values.h"

namespace ob::tools {

const char* MeasureUsage() {
    return "usage: obmeasure [--line N] [--lines K] [--rate HZ] [--buffer-ms MS] [--seconds S]\n"
           "                 [--drift-ppm PPM] [--settle S] [--host PATH | --no-launch] [--log]\n"
           "  --line N         line 1 to 4 to stream (1)\n"
           "  --lines K        stream K lines at once, from line N on, each with its host (1)\n"
           "  --rate HZ        sample rate of the host and the stream, 8000 to 192000 (48000)\n"
           "  --buffer-ms MS   one buffer's duration, 1 to 1000 (10)\n"
           "  --seconds S      streaming time, 1 to 86400 (10)\n"
           "  --drift-ppm PPM  the launched host's clock drift, -100000 to 100000 (0)\n"
           "  --settle S       leave the first S seconds out of the steady figures (1)\n"
           "  --host PATH      the host to launch (obhost.exe beside this tool or in ..\\obhost)\n"
           "  --no-launch      launch no host: one publishes the line already\n"
           "  --log            write the run's diagnostic log beside this tool\n";
}

bool ParseMeasureOptions(int argc, const char* const* argv, MeasureOptions& out,
                         std::string& error) {
    MeasureOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            o.help = true;
            continue;
        }
        if (name == "--no-launch") {
            o.launchHost = false;
            continue;
        }
        if (name == "--log") {
            o.log = true;
            continue;
        }
        const bool takesValue = name == "--line" || name == "--lines" || name == "--rate" ||
                                name == "--buffer-ms" || name == "--seconds" ||
                                name == "--drift-ppm" || name == "--settle" || name == "--host";
        if (!takesValue) {
            error = UnknownOptionMessage(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = MissingValueMessage(name);
            return false;
        }
        const std::string_view value = argv[++i];
        double v = 0;
        if (name == "--host") {
            o.hostPath = value;
        } else if (name == "--line") {
            if (!ParseDecimal(value, 1, 4, v) || v != std::floor(v)) {
                error = "--line: 1 to 4";
                return false;
            }
            o.line = static_cast<int>(v);
        } else if (name == "--lines") {
            if (!ParseDecimal(value, 1, 4, v) || v != std::floor(v)) {
                error = "--lines: 1 to 4";
                return false;
            }
            o.lines = static_cast<int>(v);
        } else if (name == "--rate") {
            if (!ParseDecimal(value, 8000, 192000, v) || v != std::floor(v)) {
                error = "--rate: 8000 to 192000";
                return false;
            }
            o.rate = static_cast<int>(v);
        } else if (name == "--buffer-ms") {
            if (!ParseDecimal(value, 1, 1000, v) || v != std::floor(v)) {
                error = "--buffer-ms: 1 to 1000";
                return false;
            }
            o.bufferMs = static_cast<int>(v);
        } else if (name == "--seconds") {
            if (!ParseDecimal(value, 1, 86400, v)) {
                error = "--seconds: 1 to 86400";
                return false;
            }
            o.seconds = v;
        } else if (name == "--drift-ppm") {
            if (!ParseDecimal(value, -100000, 100000, v)) {
                error = "--drift-ppm: -100000 to 100000";
                return false;
            }
            o.driftPpm = v;
        } else {
            if (!ParseDecimal(value, 0, 86400, v)) {
                error = "--settle: 0 to 86400";
                return false;
            }
            o.settleS = v;
        }
    }
    if (o.line + o.lines - 1 > 4) {
        error = "--lines: line " + std::to_string(o.line) + " and the " +
                std::to_string(o.lines - 1) + " after it are more than the four lines";
        return false;
    }
    if (!o.launchHost && !o.hostPath.empty()) {
        error = "--host and --no-launch exclude each other";
        return false;
    }
    out = o;
    return true;
}

} // namespace ob::tools
