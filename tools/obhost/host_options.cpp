/*
 * Turns the command line into a HostOptions and works out the ring size from it. The parser fills
 * a local copy that starts with the defaults, checks each value's own range as it meets it, and
 * leaves checks between options to the end, so options may come in any order. The ring calculation
 * serves both as the parser's last check and as the source of the size the host publishes.
 */
#include "tools/obhost/host_options.h"

#include "tools/common/option_values.h"

#include <cstring>
#include <string_view>

namespace ob::tools {

namespace {

// The largest signed 32-bit value; it bounds both the --ring-bytes option and the computed length.
constexpr int64_t kMaxRingBytes = 0x7FFFFFFF;

} // namespace

const char* HostUsage() {
    return "usage: obhost --line N [--rate HZ] [--channels C] [--bits B]\n"
           "              [--ring-ms MS | --ring-bytes BYTES] [--signal sine|ramp]\n"
           "              [--drift-ppm PPM] [--freeze-after S] [--unready-after S]\n"
           "              [--version V] [--buffer-ms MS] [--seconds S] [--control]\n"
           "              [--events FILE] [--tone-hz HZ]\n"
           "  --line N          line 1 to 4 to publish (required)\n"
           "  --rate HZ         sample rate, 1000 to 384000 (48000)\n"
           "  --channels C      1 to 8 (2)\n"
           "  --bits B          8, 16, 24 or 32 (16)\n"
           "  --ring-ms MS      ring length in ms of audio, 1 to 60000 (1000)\n"
           "  --ring-bytes B    ring length in bytes, a whole number of frames\n"
           "  --signal KIND     sine or ramp (rises by one per frame) (sine)\n"
           "  --tone-hz HZ      the sine's frequency in whole hertz, below half the rate (440)\n"
           "  --drift-ppm PPM   clock drift, -100000 to 100000 (0)\n"
           "  --freeze-after S  stop the write position after S seconds, ready stays set\n"
           "  --unready-after S clear the ready flag after S seconds\n"
           "  --version V       format version written in the header (230)\n"
           "  --buffer-ms MS    buffer duration the header offers readers, 1 to 1000 (10)\n"
           "  --seconds S       end by itself after S seconds (run until Ctrl+C)\n"
           "  --control         read commands from standard input; its end ends the host\n"
           "  --events FILE     write each event with the performance counter's time in s\n";
}

uint32_t HostRingBytes(const HostOptions& o) {
    // Bytes in one frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
    const uint64_t blockAlign = uint64_t{o.channels} * o.bitsPerSample / 8;
    // Keeps the remainder below from dividing by zero when the channels or bits are 0.
    if (blockAlign == 0) {
        return 0;
    }
    // Dividing before multiplying by the frame size rounds down to whole frames: 44100 Hz for 15
    // ms is 661.5, so 661 frames, times 4 is 2644 bytes. 64 bits are needed, since 384000 * 60000
    // does not fit in 32.
    const uint64_t bytes =
        o.ringBytes != 0 ? o.ringBytes : uint64_t{o.sampleRate} * o.ringMs / 1000 * blockAlign;
    // Only an explicit byte count can leave part of a frame: 1001 bytes with 4-byte frames returns
    // 0.
    if (bytes == 0 || bytes > kMaxRingBytes || bytes % blockAlign != 0) {
        return 0;
    }
    return static_cast<uint32_t>(bytes);
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions& out, std::string& error) {
    // Copied to the caller only on success, so a failed parse leaves out as it was.
    HostOptions o;
    bool haveLine = false;
    // ringMs has a nonzero default, so its value cannot show whether the option was given.
    bool haveRingMs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Ends the parse with success at once: later arguments are not looked at and --line is not
        // required, but a mistake before it still fails.
        if (name == "--help" || name == "-h") {
            o.help = true;
            out = o;
            return true;
        }
        // The flag without a value must be handled before the next argument is taken as one.
        if (name == "--control") {
            o.control = true;
            continue;
        }
        // As the last argument, a name with leading dashes is reported as lacking its value, any
        // other word as an unknown option.
        if (i + 1 >= argc) {
            error = name.starts_with("--") ? MissingValueMessage(name) : UnknownOptionMessage(name);
            return false;
        }
        // Taken whatever it looks like: in "--line --rate" the value is "--rate", which is then
        // refused as a number. A repeated option overwrites the earlier value.
        const std::string_view value = argv[++i];
        // Returns false so that a branch can set the message and leave in one statement.
        const auto bad = [&](const char* what) {
            error = BadValueMessage(name, what, value);
            return false;
        };
        int64_t n = 0;
        double d = 0;
        if (name == "--line") {
            if (!ParseInteger(value, 1, 4, n)) {
                return bad("expected a line 1 to 4");
            }
            // Kept as the user counts; the host subtracts one when it publishes.
            o.line = static_cast<int>(n);
            haveLine = true;
        } else if (name == "--rate") {
            if (!ParseInteger(value, 1000, 384000, n)) {
                return bad("expected a sample rate 1000 to 384000");
            }
            o.sampleRate = static_cast<uint32_t>(n);
        } else if (name == "--channels") {
            if (!ParseInteger(value, 1, 8, n)) {
                return bad("expected 1 to 8 channels");
            }
            o.channels = static_cast<uint16_t>(n);
        } else if (name == "--bits") {
            // The remainder test leaves just 8, 16, 24 and 32; 12 lies in the range but is
            // refused.
            if (!ParseInteger(value, 8, 32, n) || n % 8 != 0) {
                return bad("expected 8, 16, 24 or 32 bits");
            }
            o.bitsPerSample = static_cast<uint16_t>(n);
        } else if (name == "--ring-ms") {
            if (!ParseInteger(value, 1, 60000, n)) {
                return bad("expected 1 to 60000 ms");
            }
            o.ringMs = static_cast<uint32_t>(n);
            haveRingMs = true;
        } else if (name == "--ring-bytes") {
            // The minimum of 1 keeps 0 free to mean that no byte count was given.
            if (!ParseInteger(value, 1, kMaxRingBytes, n)) {
                return bad("expected 1 to 2147483647 bytes");
            }
            o.ringBytes = static_cast<uint32_t>(n);
        } else if (name == "--signal") {
            if (value == "sine") {
                o.signal = SignalKind::Sine;
            } else if (value == "ramp") {
                o.signal = SignalKind::Ramp;
            } else {
                return bad("expected sine or ramp");
            }
        } else if (name == "--tone-hz") {
            if (!ParseInteger(value, 1, 192000, n)) {
                return bad("expected 1 to 192000 Hz");
            }
            o.toneHz = static_cast<uint32_t>(n);
        } else if (name == "--drift-ppm") {
            // At 100 ppm a 48000 Hz line is written at 48004.8 frames per second; the lower bound
            // still leaves nine tenths of the rate.
            if (!ParseDecimal(value, -100000, 100000, d)) {
                return bad("expected -100000 to 100000 ppm");
            }
            o.driftPpm = d;
        } else if (name == "--freeze-after") {
            // 0 is a real time, due on the writing loop's first pass. The default of -1, which
            // means never, cannot be typed.
            if (!ParseDecimal(value, 0, 1e6, d)) {
                return bad("expected seconds, 0 or more");
            }
            o.freezeAfterS = d;
        } else if (name == "--unready-after") {
            if (!ParseDecimal(value, 0, 1e6, d)) {
                return bad("expected seconds, 0 or more");
            }
            o.unreadyAfterS = d;
        } else if (name == "--version") {
            if (!ParseInteger(value, INT32_MIN, INT32_MAX, n)) {
                return bad("expected a 32-bit integer");
            }
            o.formatVersion = static_cast<int32_t>(n);
        } else if (name == "--buffer-ms") {
            if (!ParseInteger(value, 1, 1000, n)) {
                return bad("expected 1 to 1000 ms");
            }
            o.bufferMs = static_cast<uint32_t>(n);
        } else if (name == "--seconds") {
            if (!ParseDecimal(value, 0, 1e6, d)) {
                return bad("expected seconds, 0 or more");
            }
            o.seconds = d;
        } else if (name == "--events") {
            if (value.empty()) {
                return bad("expected a file name");
            }
            o.eventsPath = std::string(value);
        } else {
            error = UnknownOptionMessage(name);
            return false;
        }
    }
    if (!haveLine) {
        error = "--line is required";
        return false;
    }
    // Tested here and not in the branches, as either option may come first.
    if (o.ringBytes != 0 && haveRingMs) {
        error = "--ring-ms and --ring-bytes exclude each other";
        return false;
    }
    // Needs the final channels and bits, which may follow the ring option on the command line.
    if (HostRingBytes(o) == 0) {
        error = o.ringBytes != 0 ? "--ring-bytes: not a whole number of frames"
                                 : "--ring-ms: the ring holds no whole frame";
        return false;
    }
    out = o;
    return true;
}

} // namespace ob::tools
