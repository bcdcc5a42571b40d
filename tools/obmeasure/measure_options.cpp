/*
 * Turns the argument list into a MeasureOptions value, or into a message saying why it cannot be
 * used. Numeric options are rows of one table that gives the range, the whole-number rule and the
 * field to fill; flags and paths are matched by name in the parse loop. Values are gathered in a
 * local struct and checked against each other after the loop, so the order of the options does not
 * matter. The caller's struct is written last, once these checks have passed.
 */
#include "tools/obmeasure/measure_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/common/option_values.h"

namespace ob::tools {
namespace {

// The numeric options: their range, whether only whole numbers are taken, and where the
// value goes.
struct Number {
    std::string_view name;
    double min;
    double max;
    // A fraction is refused rather than cut off: 2.5 differs from its floor, 2, and fails.
    bool whole;
    // The rows use lambdas without captures, which convert to plain function pointers and so let
    // the table be constexpr. Their casts to int run after the range check, so the value fits.
    void (*store)(MeasureOptions&, double);
};
// A new numeric option needs a row here, a field in MeasureOptions and a line in the usage text;
// the parse loop finds it through the table.
constexpr Number kNumbers[] = {
    {"--line", 1, 4, true, [](MeasureOptions& m, double v) { m.line = static_cast<int>(v); }},
    {"--lines", 1, 4, true, [](MeasureOptions& m, double v) { m.lines = static_cast<int>(v); }},
    {"--rate", 8000, 192000, true,
     [](MeasureOptions& m, double v) { m.rate = static_cast<int>(v); }},
    {"--buffer-ms", 1, 1000, true,
     [](MeasureOptions& m, double v) { m.bufferMs = static_cast<int>(v); }},
    {"--seconds", 1, 86400, false, [](MeasureOptions& m, double v) { m.seconds = v; }},
    {"--drift-ppm", -100000, 100000, false, [](MeasureOptions& m, double v) { m.driftPpm = v; }},
    {"--settle", 0, 86400, false, [](MeasureOptions& m, double v) { m.settleS = v; }},
    {"--drift-correction", -1000, 1000, true,
     [](MeasureOptions& m, double v) { m.driftCorrection = static_cast<int>(v); }},
    {"--tone", 1, 96000, true, [](MeasureOptions& m, double v) { m.toneHz = static_cast<int>(v); }},
};

} // namespace

// The ranges and defaults in this text are written by hand, so a change to kNumbers or to the
// initialisers of MeasureOptions has to be repeated here.
const char* MeasureUsage() {
    return "usage: obmeasure [--line N] [--lines K] [--rate HZ] [--buffer-ms MS] [--seconds S]\n"
           "                 [--drift-ppm PPM] [--settle S] [--host PATH | --no-launch] [--log]\n"
           "                 [--drift-correction N] [--tone HZ [--windows FILE]]\n"
           "  --line N         line 1 to 4 to stream (1)\n"
           "  --lines K        stream K lines at once, from line N on, each with its host (1)\n"
           "  --rate HZ        sample rate of the host and the stream, 8000 to 192000 (48000)\n"
           "  --buffer-ms MS   one buffer's duration, 1 to 1000 (10)\n"
           "  --seconds S      streaming time, 1 to 86400 (10)\n"
           "  --drift-ppm PPM  the launched host's clock drift, -100000 to 100000 (0)\n"
           "  --settle S       leave the first S seconds out of the steady figures (1)\n"
           "  --host PATH      the host to launch (obhost.exe beside this tool or in ..\\obhost)\n"
           "  --no-launch      launch no host: one publishes the line already\n"
           "  --log            write the run's diagnostic log beside this tool\n"
           "  --drift-correction N  the iDriftCorrection to stream with: 1 continuous, else\n"
           "                   the stepped copy (0)\n"
           "  --tone HZ        the host publishes a sine of HZ; each 10-ms window of line N's\n"
           "                   output gets one sine fitted: its signal-to-error and its pitch\n"
           "                   against the host's true rate\n"
           "  --windows FILE   each window's figures, one line each (- for the console)\n";
}

// On false, `out` keeps what it held before. A repeated option overwrites its earlier value, so
// the last one wins.
bool ParseMeasureOptions(int argc, const char* const* argv, MeasureOptions& out,
                         std::string& error) {
    MeasureOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            // Parsing goes on after the help flag, so a bad option beside it still makes the call
            // fail.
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
        // Unknown names are sorted out before the value is looked for, so an unknown last argument
        // is reported as unknown, not as lacking a value.
        const bool takesValue = name == "--host" || name == "--windows" ||
                                std::any_of(std::begin(kNumbers), std::end(kNumbers),
                                            [&](const Number& n) { return n.name == name; });
        if (!takesValue) {
            error = UnknownOptionMessage(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = MissingValueMessage(name);
            return false;
        }
        // The next argument is taken whatever it looks like: `--host --log` makes --log the path
        // and sets no log flag.
        const std::string_view value = argv[++i];
        if (name == "--host") {
            o.hostPath = value;
            continue;
        }
        if (name == "--windows") {
            o.windowsPath = value;
            continue;
        }
        for (const Number& n : kNumbers) {
            if (n.name != name) {
                continue;
            }
            double v = 0;
            if (!ParseDecimal(value, n.min, n.max, v) || (n.whole && v != std::floor(v))) {
                char range[64];
                std::snprintf(range, sizeof range, ": %.0f to %.0f", n.min, n.max);
                error = std::string(name) + range;
                return false;
            }
            n.store(o, v);
        }
    }
    if (o.line + o.lines - 1 > 4) {
        error = "--lines: line " + std::to_string(o.line) + " and the " +
                std::to_string(o.lines - 1) + " after it are more than the four lines";
        return false;
    }
    // The tone must stay under half the sample rate: at 48000 Hz, 23999 passes and 24000 does not.
    // Without --tone the value is 0, which passes at any accepted rate.
    if (o.toneHz * 2 >= o.rate) {
        error = "--tone: below half the sample rate";
        return false;
    }
    if (!o.windowsPath.empty() && o.toneHz == 0) {
        error = "--windows needs --tone";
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
