/*
 * Parses the monitor's three options, each with a value, and the help flag into a local struct
 * that is copied to the caller on success. The line is the one option that must be given. Help
 * ends parsing at once, so it works without a line.
 */
#include "tools/obmonitor/monitor_options.h"

#include "tools/common/option_values.h"

#include <string_view>

namespace ob::tools {

const char* MonitorUsage() {
    return "usage: obmonitor --line N [--seconds S] [--wav FILE]\n"
           "  --line N     line 1 to 4 to monitor (required)\n"
           "  --seconds S  end after S seconds (run until Ctrl+C)\n"
           "  --wav FILE   record what is read into a WAV file\n"
           "Exit code 0 when linked at the end, 1 when not, 2 for a bad command line.\n";
}

bool ParseMonitorOptions(int argc, const char* const* argv, MonitorOptions& out,
                         std::string& error) {
    MonitorOptions o;
    bool haveLine = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            o.help = true;
            // Copied here because this return skips the final assignment. Arguments after the help
            // flag are not looked at, but a bad one before it has already failed.
            out = o;
            return true;
        }
        // The last branch below takes whatever is left as --wav, so a name added here needs its
        // own branch or its value would become the WAV path.
        const bool known = name == "--line" || name == "--seconds" || name == "--wav";
        if (!known) {
            error = UnknownOptionMessage(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = MissingValueMessage(name);
            return false;
        }
        // Taken as the value even if it looks like an option.
        const std::string_view value = argv[++i];
        int64_t n = 0;
        if (name == "--line") {
            if (!ParseInteger(value, 1, 4, n)) {
                error = BadValueMessage(name, "expected a line 1 to 4", value);
                return false;
            }
            o.line = static_cast<int>(n);
            haveLine = true;
        } else if (name == "--seconds") {
            if (!ParseDecimal(value, 0, 1e6, o.seconds)) {
                error = BadValueMessage(name, "expected seconds, 0 or more", value);
                return false;
            }
        } else {
            if (value.empty()) {
                error = "--wav: expected a file name";
                return false;
            }
            o.wavPath = value;
        }
    }
    // Checked after the loop because --line may stand anywhere; the flag tells a given line from
    // the struct's initial value.
    if (!haveLine) {
        error = "--line is required";
        return false;
    }
    out = o;
    return true;
}

} // namespace ob::tools
