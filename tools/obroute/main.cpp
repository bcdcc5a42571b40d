// obroute.exe: a host that routes real audio into lines: a capture endpoint, what a render
// endpoint plays, or a WAV file, each into a line of its own.
#include "obaudio/win/com_ptr.h"
#include "tools/obroute/console_stop.h"
#include "tools/obroute/console_text.h"
#include "tools/obroute/endpoint_route.h"
#include "tools/obroute/file_route.h"
#include "tools/obroute/list_report.h"
#include "tools/obroute/route_options.h"
#include "tools/obroute/route_stats.h"
#include "tools/obroute/text_conversion.h"
#include "tools/common/process_figures.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Scripts see these numbers and RouteUsage spells them out, so both places have to agree.
enum ExitCode { kDone = 0, kBadCommandLine = 1, kCannotStart = 2 };

// The command line as UTF-8: file paths and endpoint names may be in any script.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    // CommandLineToArgvW returns one block holding the pointers and the strings, so a single
    // LocalFree releases it all.
    struct LocalFreer {
        void operator()(LPWSTR* p) const { LocalFree(p); }
    };
    int count = 0;
    const std::unique_ptr<LPWSTR, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    // Starts at 1 to leave out the program name. A null array, when the split failed, gives an
    // empty list, which the parser then refuses as nothing to route.
    for (int i = 1; wide && i < count; ++i) {
        args.push_back(ob::route::Utf8FromWide(wide.get()[i]));
    }
    return args;
}

// Capture and loopback share EndpointRoute and differ only by the kind in spec; stop is the one
// event handed to every route.
std::unique_ptr<ob::route::LineRoute> MakeRoute(const ob::route::RouteSpec& spec, HANDLE stop) {
    if (spec.kind == ob::route::SourceKind::File) {
        return std::make_unique<ob::route::FileRoute>(spec, stop);
    }
    return std::make_unique<ob::route::EndpointRoute>(spec, stop);
}

int Run(const ob::route::RouteOptions& o) {
    using namespace ob::route;
    if (!OpenEvents(o.eventsPath)) {
        Complain("cannot create " + o.eventsPath);
        return kCannotStart;
    }
    const HANDLE stop = InstallConsoleStop();
    if (stop == nullptr) {
        Complain("cannot create the stop event");
        return kCannotStart;
    }
    std::vector<std::unique_ptr<LineRoute>> routes;
    for (const RouteSpec& spec : o.routes) {
        routes.push_back(MakeRoute(spec, stop));
        routes.back()->KeepStats(o.stats);
        std::string error;
        if (!routes.back()->Start(error)) {
            // The failed route leaves the list first, so the loop below joins only routes that did
            // start. One failure ends the whole run: if the third of three fails, the first two
            // are stopped and joined before the return.
            routes.pop_back();
            Complain(RouteLabel(spec) + ": " + error);
            SetEvent(stop);
            for (auto& r : routes) {
                r->Join();
            }
            ConsoleStopDone();
            return kCannotStart;
        }
    }
    Event("routing");
    Say(o.seconds > 0 ? "routing for " + std::to_string(o.seconds) + " s"
                      : std::string("routing; Ctrl+C stops"));
    const ULONGLONG startMs = GetTickCount64();
    const double cpuStart = ob::tools::ProcessCpuSeconds();
    // Ends at the stop event, at --seconds, or when every route has ended (files played once).
    constexpr DWORD kCheckMs = 100;
    for (;;) {
        DWORD slice = kCheckMs;
        if (o.seconds > 0) {
            const double leftMs =
                o.seconds * 1000.0 - static_cast<double>(GetTickCount64() - startMs);
            if (leftMs <= 0) {
                break;
            }
            // The last wait covers just the time left, rounded up: with 30.4 ms to go it is 31 ms.
            // Without the + 1, a rest below 1 ms would become 0 and the loop would spin.
            slice = leftMs < kCheckMs ? static_cast<DWORD>(leftMs) + 1 : kCheckMs;
        }
        if (WaitForSingleObject(stop, slice) == WAIT_OBJECT_0) {
            break;
        }
        bool anyRunning = false;
        for (auto& r : routes) {
            // A wait of 0 ms only polls: WAIT_TIMEOUT means that the thread has not ended yet.
            anyRunning |= WaitForSingleObject(r->Thread(), 0) == WAIT_TIMEOUT;
        }
        if (!anyRunning) {
            break;
        }
    }
    // The time limit leaves the loop with no stop signalled, so the event is set before the joins;
    // a looping file would otherwise have no cause to end.
    SetEvent(stop);
    for (auto& r : routes) {
        r->Join();
    }
    // Taken after the joins, so winding down counts, while startMs and cpuStart were taken after
    // the last start, so starting up does not.
    const double wallS = static_cast<double>(GetTickCount64() - startMs) / 1000.0;
    Event("stopped");
    Say("stopped; every line's ready flag is cleared");
    if (o.stats) {
        for (auto& r : routes) {
            std::fputs(r->StatsText().c_str(), stdout);
            Say("  CPU of its thread: " + FormatCpuShare(r->CpuSeconds(), wallS));
        }
        Say("CPU of the whole process (with the system's audio threads in it): " +
            FormatCpuShare(ob::tools::ProcessCpuSeconds() - cpuStart, wallS));
    }
    // Comes last on both ways out that follow the stop event's creation, after the joins and the
    // messages.
    ConsoleStopDone();
    return kDone;
}

} // namespace

int main() {
    // Messages carry UTF-8 names and paths, so the code page is set before anything is printed.
    SetConsoleOutputCP(CP_UTF8);
    const std::vector<std::string> args = Arguments();
    // The views point into args, which has to outlive the parsing; the options keep copies.
    const std::vector<std::string_view> views(args.begin(), args.end());
    const ob::route::ParsedRouteOptions p = ob::route::ParseRouteOptions(views);
    if (!p.error.empty()) {
        ob::route::Complain(p.error);
        return kBadCommandLine;
    }
    if (p.options.help) {
        std::fputs(ob::route::RouteUsage(), stdout);
        return kDone;
    }
    ob::win::ComInit com;
    if (p.options.list) {
        bool ok = false;
        std::fputs(ob::route::ListReport(ok).c_str(), stdout);
        // --list alone ends here. With routes beside it the report comes first and routing
        // follows, unless the listing failed.
        if (!ok || p.options.routes.empty()) {
            return ok ? kDone : kCannotStart;
        }
    }
    return Run(p.options);
}
