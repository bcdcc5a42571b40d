// obmeasure.exe: streams one line or several for a while through the fill cycle, each with a
// pin-like host of its own (no graph) on a thread of its own, against obhost.exe drifting by a
// given amount, and prints per line the delay, resyncs, silent buffers, the speed histogram, the
// lateness and schedule resets and the way of waiting, then the process's CPU time.
#include "stream/fill_cycle.h"
#include "tools/obmeasure/measure_options.h"
#include "tools/obmeasure/measure_summary.h"
#include "tools/obmeasure/window_figures.h"

#include "host_link/audio_header.h"
#include "obaudio/win/handle.h"

#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// 16-bit stereo at the asked rate and buffer duration, with the default delay limit.
ob::FormatEntry StreamFormat(const ob::tools::MeasureOptions& o) {
    // The product is taken in 64 bits and the division drops a partial frame: 48000 Hz and 10 ms
    // give 480 frames and 1920 bytes, while 44100 Hz and 5 ms give 220 frames, not 220.5. The
    // duration is in 100 ns units, 100000 for 10 ms.
    const uint32_t frames = static_cast<uint32_t>(static_cast<int64_t>(o.rate) * o.bufferMs / 1000);
    return ob::FormatEntry{static_cast<uint32_t>(o.rate),
                           2,
                           16,
                           static_cast<int64_t>(o.bufferMs) * 10000,
                           frames * 4,
                           100};
}

// What the pin would be: always running, never stopping, no reference clock (so the cycle runs
// on the performance counter, as the host does).
class MeasureHost : public ob::FillCycleHost {
public:
    MeasureHost(ob::LineIndex line, const ob::FormatEntry& format, bool log, int driftCorrection)
        : line_(line), format_(format), log_(log), driftCorrection_(driftCorrection) {}
    ob::FormatEntry CurrentFormat() override { return format_; }
    ob::LineIndex Line() override { return line_; }
    int32_t DebugLog() override { return log_ ? 1 : 0; }
    int32_t DriftCorrection() override { return driftCorrection_; }
    HRESULT FilterState(FILTER_STATE* state) override {
        *state = State_Running;
        return S_OK;
    }
    // Stream ends its loop by the cycle's time instead.
    bool StopRequested() override { return false; }
    // As the pin's request event: waits for due times end on it, and no request ever comes.
    HANDLE RequestEvent() override { return requests_.Get(); }
    // Leaves the argument unwritten; the result code alone carries the answer.
    HRESULT StreamTime(int64_t*) override { return VFW_E_NO_CLOCK; }

private:
    // Manual-reset and initially unsignalled; nothing in this class sets it.
    ob::win::OwnedHandle requests_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ob::LineIndex line_;
    ob::FormatEntry format_;
    bool log_;
    int32_t driftCorrection_;
};

std::string ExeFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // GetModuleFileNameA returns 0 on failure and the full buffer size when it truncates. Both
    // give an empty string here, which has no slash, so the folder becomes ".".
    std::string folder(path, n < MAX_PATH ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An asked path wins, then a host beside this program, then one in a sibling obhost folder. The
// last is not tested for existence, so when it is missing, LaunchHost's CreateProcessA reports it.
std::string HostPath(const ob::tools::MeasureOptions& o) {
    if (!o.hostPath.empty()) {
        return o.hostPath;
    }
    const std::string beside = ExeFolder() + "\\obhost.exe";
    return FileExists(beside) ? beside : ExeFolder() + "\\..\\obhost\\obhost.exe";
}

// Launches the host with its output discarded; it ends by itself a little after the run.
ob::win::OwnedHandle LaunchHost(const ob::tools::MeasureOptions& o, int line) {
    char drift[64];
    std::snprintf(drift, sizeof drift, "%.3f", o.driftPpm);
    // The path is quoted because it may contain spaces. The run time loses its fraction before the
    // 30 spare seconds are added: 12.9 becomes 42. The spare time covers the wait for the headers
    // and the start of further lines.
    std::string command = "\"" + HostPath(o) + "\" --line " + std::to_string(line) + " --rate " +
                          std::to_string(o.rate) + " --drift-ppm " + drift + " --seconds " +
                          std::to_string(static_cast<int>(o.seconds) + 30);
    if (o.toneHz > 0) {
        command += " --tone-hz " + std::to_string(o.toneHz);
    }
    // The NUL handle must be inheritable, and handle inheritance is switched on below, or the
    // child could not use it as its standard handles. This process closes its own copy on return;
    // the child keeps the inherited one.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const ob::win::OwnedHandle null(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null.Get();
    si.hStdOutput = null.Get();
    si.hStdError = null.Get();
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "obmeasure: cannot start %s (error %lu)\n", HostPath(o).c_str(),
                     GetLastError());
        return {};
    }
    // The process handle goes to the caller, which uses it to notice an early exit and to end the
    // host; the thread handle has no further use.
    CloseHandle(pi.hThread);
    return ob::win::OwnedHandle(pi.hProcess);
}

// Polls until the line's format header mapping can be opened, up to 1000 times with 10 ms sleeps,
// so for about ten seconds or somewhat more. A launched host that has already exited ends the wait
// early; a null process means that there is none to watch. The mapping is opened only as a test
// and closed again at once.
bool WaitForHeader(ob::LineIndex line, HANDLE process) {
    char name[ob::kMappingNameChars];
    ob::FormatHeaderMappingName(line, name);
    for (int i = 0; i < 1000; ++i) {
        const ob::win::OwnedHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name));
        if (mapping) {
            return true;
        }
        if (process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            return false;
        }
        Sleep(10);
    }
    return false;
}

// User and kernel time of all the process's threads together, so Run uses the difference of two
// readings. Each FILETIME is joined into a 64-bit count of 100 ns units, hence the division by
// 1e7.
double ProcessCpuSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return 0;
    }
    const auto units = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (units(kernel) + units(user)) / 1e7;
}

// One streamed line: its host process, its pin, its fill cycle and its figures.
struct LineRun {
    // The user's line numbers start at 1 while the pin takes the zero-based index. The summary's
    // second argument is the expected number of buffers: 60 s of 10-ms buffers give 6000.
    LineRun(const ob::tools::MeasureOptions& o, int userLine, const ob::FormatEntry& format)
        : line(userLine), pin(userLine - 1, format, o.log, o.driftCorrection),
          summary(o.settleS, static_cast<size_t>(o.seconds * 1000 / o.bufferMs)) {}

    int line;
    // Empty when no host was launched for the line; EndHosts then passes over it.
    ob::win::OwnedHandle host;
    MeasureHost pin;
    ob::FillCycle cycle;
    ob::tools::MeasureSummary summary;
    ob::WaitMode mode = ob::WaitMode::Closed;
    double waitsPerBuffer = 0;
    double polledShare = 0; // of the streaming time
    // With --tone, for the first line: the output's left channel and each buffer's notes.
    bool keepAudio = false;
    std::vector<int16_t> left;
    std::vector<ob::tools::BufferNote> notes;
    bool continuous = false;
    double lastRatio = 1;
    double lastTargetMs = 0;
};

// The streaming thread of one line, as the pin's worker would run it.
void Stream(LineRun& run, const ob::FormatEntry& format, double seconds) {
    // Comes before the first FillBuffer and is paired with OnThreadDestroy after the loop, on this
    // same thread.
    run.cycle.OnThreadCreate(run.pin);
    run.mode = run.cycle.PaceWaitMode();
    const double bufferMs = static_cast<double>(format.avgTimePerFrame) / 10000.0;
    std::vector<BYTE> buffer(format.bufferBytes);
    const uint32_t frames = format.bufferBytes / 4;
    if (run.keepAudio) {
        // All of it before the run, so that the streaming thread never allocates.
        const auto cycles = static_cast<size_t>(seconds * 1e7 / format.avgTimePerFrame) + 64;
        // The 64 extra buffers leave room for a run that overshoots: 10 s of 10-ms buffers reserve
        // 1064 notes and, at 480 frames each, 510720 samples.
        run.left.reserve(cycles * frames);
        run.notes.reserve(cycles);
    }
    run.continuous = run.cycle.ContinuousMode();
    // Carried from one cycle to the next so that w is compared only if the link held at the end of
    // the last cycle and the start of this one. Starting as false keeps the first buffer out of
    // the comparison.
    bool previousLinked = false;
    uint32_t previousW = 0;
    for (;;) {
        ob::SampleStamp stamp;
        run.cycle.FillBuffer(run.pin, buffer.data(), static_cast<long>(buffer.size()), stamp);
        const ob::CycleRecord& rec = run.cycle.LastCycle();
        // Seconds, from 100 ns units. The loop's end relies on this counting from about the start
        // of streaming: for 60 s, it stops after the first cycle whose now is at least 600000000.
        // That last buffer still enters the figures.
        const double t = rec.now / 1e7;
        run.summary.Add(ob::tools::CycleObservation{
            t, rec.linkedAtStart, rec.linkedAtEnd, rec.muon, rec.resynced, stamp.discontinuity,
            rec.percent, rec.delay, rec.dstSize, bufferMs,
            previousLinked && rec.linkedAtStart && rec.w == previousW, rec.lateness / 10000.0});
        previousLinked = rec.linkedAtEnd;
        previousW = rec.w;
        // Overwritten by each continuous cycle, so the report shows the last one. A target lag of
        // 960 frames at 48000 Hz is 20 ms.
        if (rec.continuous) {
            run.lastRatio = rec.ratio;
            run.lastTargetMs = rec.targetLagFrames * 1000.0 / format.sampleRate;
        }
        // Once the notes are full, a buffer is left out of both vectors, which keeps them in step:
        // each note stands for exactly `frames` samples of the left channel.
        if (run.keepAudio && run.notes.size() < run.notes.capacity()) {
            for (uint32_t i = 0; i < frames; ++i) {
                int16_t s;
                // Each frame has four bytes, with the left sample first. memcpy reads it from the
                // byte buffer without an alignment or aliasing assumption.
                std::memcpy(&s, buffer.data() + size_t{i} * 4, sizeof s);
                run.left.push_back(s);
            }
            // The delay is in bytes, so it is divided by the bytes per second: 3840 bytes at 48000
            // Hz are 20 ms.
            run.notes.push_back(ob::tools::BufferNote{
                t, rec.delay * 1000.0 / (format.sampleRate * 4.0), rec.muon, rec.resynced});
        }
        if (t >= seconds) {
            break;
        }
    }
    const ob::Pacer& pacing = run.cycle.Pacing();
    const double cycles = static_cast<double>(run.summary.Cycles());
    run.waitsPerBuffer = cycles > 0 ? static_cast<double>(pacing.WaitCount()) / cycles : 0;
    // Polled time is in 100 ns units and is set against the asked duration, not a measured one:
    // 3000000 units in a 60 s run give 0.005, printed as 0.50 %.
    run.polledShare = seconds > 0 ? pacing.PolledUnits() / 1e7 / seconds : 0;
    run.cycle.OnThreadDestroy();
}

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};

// The tone's windows of the first line: their figures, and each one's line when asked.
void ReportTone(const ob::tools::MeasureOptions& o, const ob::FormatEntry& format,
                const LineRun& run) {
    // The tone's frequency in cycles per output sample, shifted by the host's drift: 1000 Hz at
    // +100 ppm and 48000 Hz gives 1000.1 / 48000, about 0.020835.
    const double expected = o.toneHz * (1.0 + o.driftPpm / 1e6) / o.rate;
    const auto windows = ob::tools::MeasureWindows(run.left, run.notes, format.bufferBytes / 4,
                                                   static_cast<uint32_t>(o.rate / 100), expected);
    std::printf("tone: %d Hz, drift correction %s\n", o.toneHz,
                run.continuous ? "continuous" : "stepped");
    std::fputs(
        ob::tools::DriftReport(ob::tools::SummariseWindows(windows, o.settleS), o.settleS).c_str(),
        stdout);
    if (o.windowsPath.empty()) {
        return;
    }
    std::unique_ptr<FILE, FileCloser> file;
    // `file` owns only a file opened here. With "-" the output stays stdout, which must not be
    // closed because the program may still print to it.
    FILE* out = stdout;
    if (o.windowsPath != "-") {
        file.reset(std::fopen(o.windowsPath.c_str(), "w"));
        out = file.get();
    }
    if (out == nullptr) {
        std::fprintf(stderr, "obmeasure: cannot write %s\n", o.windowsPath.c_str());
        return;
    }
    for (const auto& w : windows) {
        std::fputs(ob::tools::WindowLine(w).c_str(), out);
    }
}

void EndHosts(std::vector<std::unique_ptr<LineRun>>& runs) {
    for (auto& run : runs) {
        if (run->host) {
            TerminateProcess(run->host.Get(), 0);
            // TerminateProcess returns before the process is gone, so each host gets up to five
            // seconds to end.
            WaitForSingleObject(run->host.Get(), 5000);
        }
    }
}

int Run(const ob::tools::MeasureOptions& o) {
    const ob::FormatEntry format = StreamFormat(o);
    std::vector<std::unique_ptr<LineRun>> runs;
    for (int line = o.line; line < o.line + o.lines; ++line) {
        runs.push_back(std::make_unique<LineRun>(o, line, format));
        LineRun& run = *runs.back();
        // Only the first line keeps its audio, the one ReportTone is given at the end.
        run.keepAudio = o.toneHz > 0 && line == o.line;
        if (o.launchHost) {
            run.host = LaunchHost(o, line);
            if (!run.host) {
                // Closing a process handle does not end the process, so hosts already started are
                // ended explicitly on each early return.
                EndHosts(runs);
                return 1;
            }
        }
        if (!WaitForHeader(line - 1, run.host.Get())) {
            std::fprintf(stderr, "obmeasure: no host publishes line %d\n", line);
            EndHosts(runs);
            return 1;
        }
    }

    const double cpuStart = ProcessCpuSeconds();
    LARGE_INTEGER frequency, wallStart, wallEnd;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&wallStart);
    {
        std::vector<std::thread> threads;
        for (auto& run : runs) {
            // The threads borrow the run, the format and the options by reference. This holds
            // because `runs` no longer changes size and every thread is joined before the block
            // ends.
            threads.emplace_back([&run, &format, &o] { Stream(*run, format, o.seconds); });
        }
        for (std::thread& t : threads) {
            t.join();
        }
    }
    QueryPerformanceCounter(&wallEnd);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    // Done after all threads have joined, so no line loses its host while it is still streaming.
    EndHosts(runs);
    const double wall = static_cast<double>(wallEnd.QuadPart - wallStart.QuadPart) /
                        static_cast<double>(frequency.QuadPart);
    for (const auto& run : runs) {
        std::printf("obmeasure: line %d, host drift %+.0f ppm, %.0f s at %d Hz, %d-ms buffers\n",
                    run->line, o.driftPpm, o.seconds, o.rate, o.bufferMs);
        std::printf("wait: %s, %.2f waits per buffer, clock read for %.2f %% of the time\n",
                    ob::WaitModeName(run->mode), run->waitsPerBuffer, 100 * run->polledShare);
        std::fputs(run->summary.Report(-1).c_str(), stdout);
        if (run->continuous) {
            std::printf("drift correction: continuous, ratio %.6f, target lag %.2f ms at the end\n",
                        run->lastRatio, run->lastTargetMs);
        } else {
            std::printf("drift correction: stepped\n");
        }
    }
    // CPU time over wall time: 1.5 s in 60 s is 2.5 %. With several streaming threads it can
    // exceed 100 %.
    std::printf("cpu: %.1f %% of one core%s\n", wall > 0 ? 100 * cpu / wall : 0.0,
                runs.size() > 1 ? " (all lines)" : "");
    if (o.toneHz > 0) {
        ReportTone(o, format, *runs.front());
    }
    return 0;
}

} // namespace

// Exit codes: 2 for arguments that do not parse, 1 when a host cannot be started or publishes no
// header, 0 for help or a finished run.
int main(int argc, char** argv) {
    ob::tools::MeasureOptions options;
    std::string error;
    if (!ob::tools::ParseMeasureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "obmeasure: %s\n%s", error.c_str(), ob::tools::MeasureUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(ob::tools::MeasureUsage(), stdout);
        return 0;
    }
    return Run(options);
}
