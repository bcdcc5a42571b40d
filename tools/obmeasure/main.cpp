// obmeasure.exe: streams one line for a while through the fill cycle, with a pin-like host of its
// own (no graph), against obhost.exe drifting by a given amount, and prints the delay, resyncs,
// silent buffers, the speed histogram and the process's CPU time.
#include "stream/fill_cycle.h"
#include "tools/obmeasure/measure_options.h"
#include "tools/obmeasure/measure_summary.h"

#include "host_link/audio_header.h"
#include "obaudio/win/handle.h"

#include <windows.h>

#include <dshow.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr ob::FormatEntry kFormat{48000, 2, 16, 100000, 1920, 100};

// What the pin would be: always running, never stopping, no reference clock (so the cycle runs
// on the performance counter, as the host does).
class MeasureHost : public ob::FillCycleHost {
public:
    MeasureHost(ob::LineIndex line, bool log) : line_(line), log_(log) {}
    ob::FormatEntry CurrentFormat() override { return kFormat; }
    ob::LineIndex Line() override { return line_; }
    int32_t DebugLog() override { return log_ ? 1 : 0; }
    HRESULT FilterState(FILTER_STATE* state) override {
        *state = State_Running;
        return S_OK;
    }
    bool StopRequested() override { return false; }
    HRESULT StreamTime(int64_t*) override { return VFW_E_NO_CLOCK; }

private:
    ob::LineIndex line_;
    bool log_;
};

std::string ExeFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n < MAX_PATH ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string HostPath(const ob::tools::MeasureOptions& o) {
    if (!o.hostPath.empty()) {
        return o.hostPath;
    }
    const std::string beside = ExeFolder() + "\\obhost.exe";
    return FileExists(beside) ? beside : ExeFolder() + "\\..\\obhost\\obhost.exe";
}

// Launches the host with its output discarded; it ends by itself a little after the run.
ob::win::OwnedHandle LaunchHost(const ob::tools::MeasureOptions& o) {
    char drift[64];
    std::snprintf(drift, sizeof drift, "%.3f", o.driftPpm);
    std::string command = "\"" + HostPath(o) + "\" --line " + std::to_string(o.line) +
                          " --drift-ppm " + drift + " --seconds " +
                          std::to_string(static_cast<int>(o.seconds) + 30);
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
    CloseHandle(pi.hThread);
    return ob::win::OwnedHandle(pi.hProcess);
}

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

int Run(const ob::tools::MeasureOptions& o) {
    const ob::LineIndex line = o.line - 1;
    ob::win::OwnedHandle host;
    if (o.launchHost) {
        host = LaunchHost(o);
        if (!host) {
            return 1;
        }
    }
    if (!WaitForHeader(line, host.Get())) {
        std::fprintf(stderr, "obmeasure: no host publishes line %d\n", o.line);
        if (host) {
            TerminateProcess(host.Get(), 1);
        }
        return 1;
    }

    MeasureHost pin(line, o.log);
    ob::FillCycle cycle;
    cycle.OnThreadCreate(pin);
    const double bufferMs = static_cast<double>(kFormat.avgTimePerFrame) / 10000.0;
    ob::tools::MeasureSummary summary(o.settleS, static_cast<size_t>(o.seconds * 1000 / bufferMs));
    std::vector<BYTE> buffer(kFormat.bufferBytes);
    const double cpuStart = ProcessCpuSeconds();
    LARGE_INTEGER frequency, wallStart, wallEnd;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&wallStart);
    bool previousLinked = false;
    uint32_t previousW = 0;
    for (;;) {
        ob::SampleStamp stamp;
        cycle.FillBuffer(pin, buffer.data(), static_cast<long>(buffer.size()), stamp);
        const ob::CycleRecord& rec = cycle.LastCycle();
        const double t = rec.now / 1e7;
        summary.Add(ob::tools::CycleObservation{
            t, rec.linkedAtStart, rec.linkedAtEnd, rec.muon, rec.resynced, stamp.discontinuity,
            rec.percent, rec.delay, rec.dstSize, bufferMs,
            previousLinked && rec.linkedAtStart && rec.w == previousW});
        previousLinked = rec.linkedAtEnd;
        previousW = rec.w;
        if (t >= o.seconds) {
            break;
        }
    }
    QueryPerformanceCounter(&wallEnd);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    cycle.OnThreadDestroy();
    if (host) {
        TerminateProcess(host.Get(), 0);
        WaitForSingleObject(host.Get(), 5000);
    }
    const double wall = static_cast<double>(wallEnd.QuadPart - wallStart.QuadPart) /
                        static_cast<double>(frequency.QuadPart);
    std::printf("obmeasure: line %d, host drift %+.0f ppm, %.0f s at 48000 Hz, 10-ms buffers\n",
                o.line, o.driftPpm, o.seconds);
    std::fputs(summary.Report(wall > 0 ? cpu / wall : 0).c_str(), stdout);
    return 0;
}

} // namespace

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
