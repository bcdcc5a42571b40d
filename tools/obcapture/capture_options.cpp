/*
 * Turns the command line into options and one mode, or into an error text. ParseOptions walks the
 * arguments once, storing values and noting which kinds of option appeared, and returns at the
 * first bad one. Checks between options and the choice of mode wait until the loop has ended, so
 * the order of options does not matter. A caller has to look at the error first, because the
 * options may be half filled when it is set. UsageText describes the same options for printing.
 */
#include "tools/obcapture/capture_options.h"

#include <charconv>

#include "tools/common/option_values.h"

namespace ob::capture {
namespace {

// Accepts decimal digits only, and the whole text must be used up: "48000" passes, while "48000Hz"
// stops before the end and "-1" or a value beyond 32 bits gives an error code. The output may
// already be changed when the trailing text is refused.
bool ParseUnsigned(std::string_view text, uint32_t& out) {
    if (text.empty()) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

} // namespace

ParsedOptions ParseOptions(const std::vector<std::string_view>& args) {
    ParsedOptions r;
    CaptureOptions& o = r.options;
    bool list = false;
    bool formats = false;
    bool help = false;
    bool recordOption = false; // --rate, --seconds or --out given
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Takes the next argument whatever it looks like, so "--out --list" records into a file
        // named "--list". Advancing i here keeps the loop from reading the value as an option; a
        // is a copy and still names the option in messages.
        auto value = [&](std::string_view& v) {
            if (i + 1 >= args.size()) {
                r.error = std::string(a) + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string_view v;
        // A file to record into: a value that is not empty.
        auto fileName = [&](std::string& into) {
            if (!value(v)) {
                return false;
            }
            if (v.empty()) {
                r.error = std::string(a) + " needs a file name";
                return false;
            }
            into = std::string(v);
            // --timeline comes through here as well as --out, so either one without a device leads
            // to the request to choose one.
            recordOption = true;
            return true;
        };
        if (a == "--help" || a == "-h" || a == "/?") {
            help = true;
        } else if (a == "--sta") {
            o.sta = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--formats") {
            formats = true;
        } else if (a == "--line") {
            uint32_t n = 0;
            if (!value(v)) {
                return r;
            }
            // The range test also keeps 0 out, which stands for "no line given" in the checks
            // after the loop.
            if (!ParseUnsigned(v, n) || n < 1 || n > 4) {
                r.error = "--line takes a line number from 1 to 4, not \"" + std::string(v) + "\"";
                return r;
            }
            o.line = static_cast<int>(n);
        } else if (a == "--device") {
            if (!value(v)) {
                return r;
            }
            if (v.empty()) {
                r.error = "--device needs a friendly name";
                return r;
            }
            o.device = std::string(v);
        } else if (a == "--rate") {
            if (!value(v)) {
                return r;
            }
            // Parsed straight into the options, so a refused rate can remain there next to the
            // error.
            if (!ParseUnsigned(v, o.rate) || o.rate == 0 || o.rate > kMaxRate) {
                r.error = "--rate takes a sample rate in Hz from 1 to " + std::to_string(kMaxRate) +
                          ", not \"" + std::string(v) + "\"";
                return r;
            }
            recordOption = true;
        } else if (a == "--seconds") {
            if (!value(v)) {
                return r;
            }
            // The range passed in starts at 0, so the second test is what excludes 0 itself;
            // written as a negation, it would refuse NaN too.
            if (!tools::ParseDecimal(v, 0.0, kMaxSeconds, o.seconds) || !(o.seconds > 0.0)) {
                r.error = "--seconds takes a duration above 0 and up to 3600, not \"" +
                          std::string(v) + "\"";
                return r;
            }
            recordOption = true;
        } else if (a == "--out") {
            if (!fileName(o.out)) {
                return r;
            }
        } else if (a == "--timeline") {
            if (!fileName(o.timeline)) {
                return r;
            }
        } else {
            r.error = "unknown option \"" + std::string(a) + "\" (see --help)";
            return r;
        }
    }
    if (o.line != 0 && !o.device.empty()) {
        r.error = "give either --line or --device, not both";
        return r;
    }
    // Runs before help is considered, so --help together with both of these still gives the error.
    if (list && formats) {
        r.error = "give either --list or --formats, not both";
        return r;
    }
    if (help) {
        o.mode = Mode::Help;
    } else if (list) {
        o.mode = Mode::List;
    } else if (formats) {
        o.mode = Mode::Formats;
    } else if (o.line != 0 || !o.device.empty()) {
        o.mode = Mode::Record;
    } else if (recordOption) {
        r.error = "choose what to record with --line N or --device \"friendly name\"";
    } else {
        // Reached with no arguments at all, or with --sta alone.
        o.mode = Mode::Help;
    }
    return r;
}

// The line range, option names and exit codes are written out by hand here, so a change to the
// parser or to the exit codes needs the same change in this text.
std::string UsageText() {
    return "obcapture: records from an audio capture device as capture applications do.\n"
           "\n"
           "  obcapture --list                       every audio input device (lines marked)\n"
           "  obcapture --formats [--line N | --device NAME]\n"
           "                                         the formats each line offers\n"
           "  obcapture --line N | --device NAME [--rate HZ] [--seconds S] [--out FILE.wav]\n"
           "                                         records S seconds (default 10) into\n"
           "                                         FILE.wav (default capture.wav)\n"
           "\n"
           "  --line N        line 1 to 4 (\"Obrisk Audio Capture x64\", \"... (Line:2)\", ...)\n"
           "  --device NAME   any audio input device, by its exact friendly name\n"
           "  --rate HZ       sample rate to ask for before connecting (IAMStreamConfig)\n"
           "  --sta           use a single-threaded COM apartment (as window applications\n"
           "                  do; the wait pumps messages) instead of the multithreaded one\n"
           "  --timeline FILE write each buffer's arrival time, and every 5 s the process's\n"
           "                  handle count and private bytes, into FILE (text)\n"
           "\n"
           "Exit codes: 0 done, 1 bad command line, 2 device not registered, 3 format\n"
           "refused, 4 graph failed, 5 output file failed.\n";
}

} // namespace ob::capture
