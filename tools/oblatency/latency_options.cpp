/*
 * Turns the command line into a LatencyOptions, all or nothing. ParseLatencyOptions goes through
 * the arguments from left to right: flags stand alone, while an option listed in kNumeric takes
 * the next argument, which is checked against its row before a chain of name tests stores it. A
 * new numeric option therefore needs a field, a row, a branch and its lines in the usage text.
 */
#include "tools/oblatency/latency_options.h"

#include "tools/common/option_values.h"

#include <cmath>
#include <string_view>

namespace ob::latency {

const char* LatencyUsage() {
    // The ranges and the defaults in brackets are written out by hand; they repeat kNumeric and
    // LatencyOptions and have to change with them.
    return "usage: oblatency [--line N] [--buffer-ms MS] [--seconds S] [--drift-ppm PPM]\n"
           "                 [--rate HZ] [--interval-ms MS] [--host-block-ms MS] [--clicks]\n"
           "                 [--drift-correction N]\n"
           "Publishes clicks on a line as a host does, records the line through the system's\n"
           "filter graph and prints the end-to-end latency of each click (from the moment the\n"
           "host's write position passes it to the moment its buffer reaches the application),\n"
           "the resyncs and silent buffers, and the CPU time. The module must be registered.\n"
           "  --line N            line 1 to 4 (1)\n"
           "  --buffer-ms MS      buffer duration 1 to 1000, written to the host's header and to\n"
           "                      ObAudioCapture.ini beside the registered module for the run "
           "(10)\n"
           "  --seconds S         capture time, 1 to 86400 (10)\n"
           "  --drift-ppm PPM     the host's clock drift, -100000 to 100000 (0)\n"
           "  --rate HZ           the host's sample rate, 8000 to 192000 (48000)\n"
           "  --interval-ms MS    time between clicks, 20 to 10000 (250)\n"
           "  --host-block-ms MS  the host publishes in blocks of this much audio, 1 to 100 (1)\n"
           "  --clicks            also print every click heard: when, and its latency\n"
           "  --drift-correction N  iDriftCorrection in the module's settings for the run: 1\n"
           "                      the continuous drift correction, 0 the stepped copy (the\n"
           "                      file's own)\n"
           "Exit codes: 0 done, 1 bad command line, 2 line not registered, 3 the line refused the\n"
           "format, 4 graph or host failure.\n";
}

unsigned BufferFrames(const LatencyOptions& o) {
    // Multiplies before it divides, so that the fraction is cut off once, at the end: 44100 Hz and
    // 15 ms give 661500 / 1000 = 661 frames.
    return static_cast<unsigned>(static_cast<long long>(o.rate) * o.bufferMs / 1000);
}

bool ParseLatencyOptions(int argc, const char* const* argv, LatencyOptions& out,
                         std::string& error) {
    // One row per option that takes a value. min and max go to ParseDecimal, whole asks for an
    // integer as well, and expected is the wording for the message when either test fails.
    struct Numeric {
        std::string_view name;
        double min;
        double max;
        bool whole;
        const char* expected;
    };
    static constexpr Numeric kNumeric[] = {
        {"--line", 1, 4, true, "a line number from 1 to 4"},
        {"--buffer-ms", 1, 1000, true, "whole milliseconds from 1 to 1000"},
        {"--seconds", 1, 86400, false, "seconds from 1 to 86400"},
        {"--drift-ppm", -100000, 100000, false, "ppm from -100000 to 100000"},
        {"--rate", 8000, 192000, true, "a rate from 8000 to 192000 Hz"},
        {"--interval-ms", 20, 10000, false, "milliseconds from 20 to 10000"},
        {"--host-block-ms", 1, 100, false, "milliseconds from 1 to 100"},
        {"--drift-correction", 0, 1000, true, "a whole number 0 or more"},
    };
    // Starts from the defaults, so an option not given keeps its own; driftCorrection then stays
    // at -1. An option given twice takes its last value.
    LatencyOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a bad option later in the line still makes the call
            // fail.
            o.help = true;
            continue;
        }
        if (name == "--clicks") {
            o.listClicks = true;
            continue;
        }
        const Numeric* option = nullptr;
        for (const Numeric& n : kNumeric) {
            if (n.name == name) {
                option = &n;
            }
        }
        if (option == nullptr) {
            error = tools::UnknownOptionMessage(name);
            return false;
        }
        // An option that ends the line has no value; this keeps the ++i below within argv.
        if (i + 1 >= argc) {
            error = tools::MissingValueMessage(name);
            return false;
        }
        // Taken as the value whatever it looks like, so that in --drift-ppm -50 the -50 is not
        // read as an option.
        const std::string_view value = argv[++i];
        double v = 0;
        // For --line, 2.5 lies between 1 and 4, but its floor is 2, so it is refused. The casts to
        // int below therefore cut off no fraction.
        if (!tools::ParseDecimal(value, option->min, option->max, v) ||
            (option->whole && v != std::floor(v))) {
            error = tools::BadValueMessage(name, option->expected, value);
            return false;
        }
        if (name == "--line") {
            o.line = static_cast<int>(v);
        } else if (name == "--buffer-ms") {
            o.bufferMs = static_cast<int>(v);
        } else if (name == "--seconds") {
            o.seconds = v;
        } else if (name == "--drift-ppm") {
            o.driftPpm = v;
        } else if (name == "--rate") {
            o.rate = static_cast<int>(v);
        } else if (name == "--interval-ms") {
            o.intervalMs = v;
        } else if (name == "--drift-correction") {
            o.driftCorrection = static_cast<int>(v);
        } else {
            // --host-block-ms is the one option left here. A new row in kNumeric without a branch
            // of its own would end up in hostBlockMs.
            o.hostBlockMs = v;
        }
    }
    // Reached on success alone: when the result is false, out is as the caller left it.
    out = o;
    return true;
}

} // namespace ob::latency
