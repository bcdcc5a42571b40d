/*
 * Turns the arguments into routes and run settings, or into one error message, in a single pass
 * from left to right. Each --line appends a route, and the source, --loop and --rate options after
 * it act on the last route appended, so their order matters. The pass stops at the first bad
 * option with the error set. Checks that need complete routes, such as a missing source or a line
 * given twice, run once the pass is over.
 */
#include "tools/obroute/route_options.h"

#include "tools/common/option_values.h"

namespace ob::route {

namespace {

// A route names its source once; a second source or a value for no route is refused.
bool SetSource(RouteSpec& r, SourceKind kind, std::string_view value, std::string& error) {
    if (!r.source.empty()) {
        // r is still unchanged here, so the label shows the source already accepted, not the one
        // being refused.
        error = RouteLabel(r) + ": give one source per line (--capture, --loopback or --file)";
        return false;
    }
    // An empty source is how this function and CheckRoutes recognise a route that has none yet, so
    // an empty value must not be stored.
    if (value.empty()) {
        // The kind names double as option names without the dashes, which gives "--file needs a
        // file name"; renaming a kind would change this message too.
        error = std::string("--") + SourceKindName(kind) + " needs " +
                (kind == SourceKind::File ? "a file name" : "an endpoint name or default");
        return false;
    }
    r.kind = kind;
    r.source = std::string(value);
    return true;
}

// Gives the message for the first route at fault in command-line order, or an empty string when
// all can be used.
std::string CheckRoutes(const RouteOptions& o) {
    // Indexed by the line number itself, 1 to 4, with slot 0 left unused. The range check on
    // --line keeps the index inside, so raising that limit means enlarging this array.
    bool used[5] = {};
    for (const RouteSpec& r : o.routes) {
        // Tested first because the label in the later messages shows the kind and the source,
        // which mean nothing until a source is given.
        if (r.source.empty()) {
            return "line " + std::to_string(r.line) +
                   ": give its source with --capture NAME, --loopback NAME or --file PATH.wav";
        }
        if (r.loop && r.kind != SourceKind::File) {
            return RouteLabel(r) + ": --loop applies to --file only";
        }
        if (used[r.line]) {
            return "line " + std::to_string(r.line) + " is given twice: one source per line";
        }
        used[r.line] = true;
    }
    return {};
}

} // namespace

const char* SourceKindName(SourceKind kind) {
    switch (kind) {
    case SourceKind::Capture:
        return "capture";
    case SourceKind::Loopback:
        return "loopback";
    case SourceKind::File:
        return "file";
    }
    return "?";
}

std::string RouteLabel(const RouteSpec& r) {
    return "line " + std::to_string(r.line) + " (" + SourceKindName(r.kind) + " \"" + r.source +
           "\")";
}

// With an error set, the options hold just what was read up to that point and are not to be used.
ParsedRouteOptions ParseRouteOptions(const std::vector<std::string_view>& args) {
    ParsedRouteOptions p;
    RouteOptions& o = p.options;
    uint32_t defaultRate = 48000;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        std::string_view v;
        // Takes the next argument as the value of a and moves i past it, so that the loop does not
        // read it as an option. It is taken whatever it looks like: --events --stats names a file
        // "--stats".
        auto value = [&] {
            if (i + 1 >= args.size()) {
                p.error = tools::MissingValueMessage(a);
                return false;
            }
            v = args[++i];
            return true;
        };
        // Options of a route need the --line they belong to.
        auto route = [&]() -> RouteSpec* {
            if (o.routes.empty()) {
                p.error = std::string(a) + " belongs to a route: give --line N first";
                return nullptr;
            }
            // This pointer goes into the vector and is good only until the next push_back, so
            // callers use it within the same pass of the loop.
            return &o.routes.back();
        };
        if (a == "--help" || a == "-h" || a == "/?") {
            o.help = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--seconds") {
            if (!value()) {
                return p;
            }
            // The second test keeps out 0, which Run would take as no time limit; written as a
            // negation, it refuses NaN as well.
            if (!tools::ParseDecimal(v, 0.0, kMaxSeconds, o.seconds) || !(o.seconds > 0)) {
                p.error = tools::BadValueMessage(a, "a duration in seconds above 0", v);
                return p;
            }
        } else if (a == "--events") {
            if (!value()) {
                return p;
            }
            if (v.empty()) {
                p.error = "--events needs a file name";
                return p;
            }
            o.eventsPath = std::string(v);
        } else if (a == "--line") {
            int64_t n = 0;
            if (!value()) {
                return p;
            }
            if (!tools::ParseInteger(v, 1, 4, n)) {
                p.error = tools::BadValueMessage(a, "a line number from 1 to 4", v);
                return p;
            }
            RouteSpec r;
            r.line = static_cast<int>(n);
            r.rate = defaultRate;
            o.routes.push_back(r);
        } else if (a == "--capture" || a == "--loopback" || a == "--file") {
            const SourceKind kind = a == "--capture"    ? SourceKind::Capture
                                    : a == "--loopback" ? SourceKind::Loopback
                                                        : SourceKind::File;
            RouteSpec* r = route();
            // The route is looked up before the value is taken, and whichever step fails has
            // already set the error, so returning p is enough.
            if (r == nullptr || !value() || !SetSource(*r, kind, v, p.error)) {
                return p;
            }
        } else if (a == "--loop") {
            RouteSpec* r = route();
            if (r == nullptr) {
                return p;
            }
            r->loop = true;
        } else if (a == "--rate") {
            int64_t hz = 0;
            if (!value()) {
                return p;
            }
            if (!tools::ParseInteger(v, kMinRate, kMaxRate, hz)) {
                p.error =
                    tools::BadValueMessage(a,
                                           "a sample rate in Hz from " + std::to_string(kMinRate) +
                                               " to " + std::to_string(kMaxRate),
                                           v);
                return p;
            }
            if (o.routes.empty()) {
                defaultRate = static_cast<uint32_t>(hz);
            } else {
                o.routes.back().rate = static_cast<uint32_t>(hz);
            }
        } else {
            p.error = tools::UnknownOptionMessage(a) + " (see --help)";
            return p;
        }
    }
    if (o.help) {
        return p;
    }
    p.error = CheckRoutes(o);
    // --list needs no route, but routes given with it have passed the same checks, because Run
    // follows the report.
    if (p.error.empty() && !o.list && o.routes.empty()) {
        p.error = "nothing to route: give --line N with --capture, --loopback or --file, or --list "
                  "(see --help)";
    }
    return p;
}

// The default rate and the exit codes stand here as plain text, so a change to defaultRate or to
// main's ExitCode has to be repeated by hand.
const char* RouteUsage() {
    return "obroute: routes a microphone, what an output plays, or a WAV file into lines, as a\n"
           "host application; capture applications then hear it on \"Obrisk Audio Capture x64\"\n"
           "(line 1) or \"... (Line:N)\".\n"
           "\n"
           "  obroute --list\n"
           "  obroute --line N SOURCE [--rate HZ] [--line N SOURCE ...] [--seconds S] [--stats]\n"
           "\n"
           "SOURCE is one of\n"
           "  --capture NAME       a capture endpoint (microphone, line in, a monitor), by its\n"
           "                       name or a unique part of it, or default\n"
           "  --loopback NAME      what a render endpoint plays, by name or default\n"
           "  --file PATH.wav      a PCM or float WAV file, played in real time; --loop repeats "
           "it\n"
           "\n"
           "  --rate HZ            the line's rate (default 48000; before the first --line: every\n"
           "                       route's); the line carries 16-bit stereo\n"
           "  --seconds S          stop after S seconds; otherwise run until Ctrl+C\n"
           "  --stats              print each route's added latency and the CPU time at the end\n"
           "  --list               every capture and render endpoint, and each line's host\n"
           "  --events FILE        write each route's losses and returns into FILE, with the\n"
           "                       performance counter's time\n"
           "\n"
           "Exit codes: 0 done, 1 bad command line, 2 a route cannot start.\n";
}

} // namespace ob::route
