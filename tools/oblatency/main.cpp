// oblatency.exe: the end-to-end latency of a line. A host thread publishes clicks on the line and
// notes when each became visible to readers; a capture graph built as capture applications build
// it records the line, and the sample grabber's callback notes when each buffer arrived. Both use
// the performance counter of this one process. Prints the latency of the clicks (p50, p99, max),
// the resyncs and silent buffers the capture shows, and the CPU time of the streaming thread.
#include "obaudio/win/com_ptr.h"
#include "tools/obcapture/audio_devices.h"
#include "tools/obcapture/capture_graph.h"
#include "tools/obcapture/exit_code.h"
#include "tools/oblatency/capture_scan.h"
#include "tools/oblatency/click_host.h"
#include "tools/oblatency/cpu_clock.h"
#include "tools/oblatency/latency_figures.h"
#include "tools/oblatency/latency_options.h"
#include "tools/oblatency/latency_sink.h"
#include "tools/oblatency/module_settings.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ob::latency {
namespace {

using capture::Outcome;

volatile LONG g_stop = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
    InterlockedExchange(&g_stop, 1);
    return TRUE;
}

constexpr uint32_t kFrameBytes = 4; // the host publishes 16-bit stereo
// Room beyond the asked time for the graph's start and a slow machine.
constexpr double kSpareSeconds = 10;

// Sets the buffer duration in the registered module's settings file for the run; says how.
std::string SetModuleSettings(const LatencyOptions& o, SettingsOverride& settings) {
    std::string path;
    std::string why;
    if (!RegisteredSettingsPath(o.line - 1, path, why)) {
        return "not set (" + why + "); the host's header alone sets the buffer duration";
    }
    if (!settings.Apply(path, o.bufferMs, o.driftCorrection, why)) {
        return "not set (" + why + "); the host's header alone sets the buffer duration";
    }
    const std::string drift =
        o.driftCorrection >= 0 ? ", iDriftCorrection=" + std::to_string(o.driftCorrection) : "";
    return "iDefaultAllocatorMS=" + std::to_string(o.bufferMs) + drift + " in " + path +
           " for the run, and the host's header";
}

struct Capture {
    double ranS = 0;
    double streamCpuShare = -1;
    double processCpuShare = -1;
};

// How often the main thread takes what arrived, and the room the sink keeps for it: a second's
// worth of buffers beyond that, so that a slow take loses nothing.
constexpr DWORD kTakeEveryMs = 100;
constexpr double kRoomSeconds = 1.1;

void Scan(LatencySink& sink, ArrivedBatch& batch, CaptureScanner& scanner) {
    sink.Take(batch);
    for (const BufferArrival& a : batch.arrivals) {
        scanner.Add(batch.Samples(a), a.arrivalS);
    }
}

// Builds the graph, runs it for the asked time while scanning what arrives, and stops it.
Outcome Record(const LatencyOptions& o, const capture::AudioInputDevice& device, LatencySink& sink,
               ArrivedBatch& batch, CaptureScanner& scanner, Capture& out) {
    capture::CaptureGraph graph;
    if (Outcome r = graph.Open(device); !r.Ok()) {
        return r;
    }
    tools::PcmFormat format;
    if (Outcome r = graph.Connect(format); !r.Ok()) {
        return r;
    }
    if (format.sampleRate != static_cast<uint32_t>(o.rate) || format.channels != 2 ||
        format.bitsPerSample != 16) {
        return Outcome::Fail(
            capture::kExitFormatRefused,
            graph.Label() + " connected with " + std::to_string(format.sampleRate) + " Hz, " +
                std::to_string(format.channels) + " channels, " +
                std::to_string(format.bitsPerSample) + " bits, not the host's format");
    }
    const double cpuStart = ProcessCpuSeconds();
    if (Outcome r = graph.Run(&sink); !r.Ok()) {
        return r;
    }
    out.ranS = CounterSeconds();
    std::string graphError;
    while (CounterSeconds() - out.ranS < o.seconds &&
           InterlockedCompareExchange(&g_stop, 0, 0) == 0) {
        Sleep(kTakeEveryMs);
        Scan(sink, batch, scanner);
        graphError = graph.TakeGraphError();
        if (!graphError.empty()) {
            break;
        }
    }
    double streamCpu = 0;
    double streamWall = 0;
    if (sink.StreamCpu(streamCpu, streamWall) && streamWall > 0) {
        out.streamCpuShare = streamCpu / streamWall;
    }
    const double wall = CounterSeconds() - out.ranS;
    const double cpuEnd = ProcessCpuSeconds();
    if (cpuStart >= 0 && cpuEnd >= 0 && wall > 0) {
        out.processCpuShare = (cpuEnd - cpuStart) / wall;
    }
    graph.Stop();
    sink.Finish();
    Scan(sink, batch, scanner);
    if (!graphError.empty()) {
        return Outcome::Fail(capture::kExitGraphFailed, graphError);
    }
    return Outcome::Done();
}

int Fail(const Outcome& o) {
    std::fflush(stdout);
    std::fprintf(stderr, "oblatency: %s\n", o.message.c_str());
    return o.code;
}

int Run(const LatencyOptions& o) {
    win::ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.Result())) {
        return Fail(Outcome::Fail(capture::kExitGraphFailed, "COM does not start"));
    }
    std::vector<capture::AudioInputDevice> devices;
    if (FAILED(capture::ListAudioInputs(devices))) {
        return Fail(
            Outcome::Fail(capture::kExitGraphFailed, "cannot enumerate the audio input devices"));
    }
    const capture::AudioInputDevice* device = capture::FindByLine(devices, o.line);
    if (device == nullptr) {
        return Fail(Outcome::Fail(capture::kExitNotRegistered,
                                  "line " + std::to_string(o.line) +
                                      " is not registered as an audio input device (register "
                                      "the module with: regsvr32 ObAudioCapture64.ax)"));
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

    // The settings file and the host's header are in place before the graph creates the line,
    // which reads both when it is created.
    SettingsOverride settings;
    RunFigures f;
    f.line = o.line;
    f.bufferMs = o.bufferMs;
    f.sampleRate = static_cast<uint32_t>(o.rate);
    f.driftPpm = o.driftPpm;
    f.seconds = o.seconds;
    f.settingsNote = SetModuleSettings(o, settings);

    HostSetup setup;
    setup.line = o.line - 1;
    setup.sampleRate = static_cast<uint32_t>(o.rate);
    setup.bufferMs = o.bufferMs;
    setup.driftPpm = o.driftPpm;
    setup.blockMs = o.hostBlockMs;
    setup.seconds = o.seconds + kSpareSeconds;
    setup.plan = MakeClickPlan(setup.sampleRate, o.intervalMs);
    ClickHost host;
    if (const host::PublishError e = host.Start(setup); e != host::PublishError::None) {
        return Fail(Outcome::Fail(capture::kExitGraphFailed, "cannot publish line " +
                                                                 std::to_string(o.line) + ": " +
                                                                 host::PublishErrorText(e)));
    }

    // Room for a second and a little of buffers: they are taken ten times a second.
    const size_t roomBuffers = static_cast<size_t>(kRoomSeconds * 1000.0 / o.bufferMs) + 2;
    const size_t roomSamples = roomBuffers * BufferFrames(o) * 2;
    LatencySink sink(roomSamples, roomBuffers);
    ArrivedBatch batch = MakeBatch(roomSamples, roomBuffers);
    CaptureScanner scanner(f.sampleRate);
    Capture capture;
    const Outcome recorded = Record(o, *device, sink, batch, scanner, capture);
    host.Stop();
    if (!settings.Restore()) {
        std::fprintf(stderr, "oblatency: could not put the settings file back as it was\n");
    }
    if (!recorded.Ok()) {
        return Fail(recorded);
    }

    f.scan = scanner.Counts();
    f.match = MatchClicks(scanner.Clicks(), host.Publications());
    f.published = host.Publications().size();
    f.droppedBuffers = sink.Dropped();
    f.bufferBytes = sink.FirstLength();
    if (f.scan.firstSoundS >= 0) {
        f.soundAfterS = f.scan.firstSoundS - capture.ranS;
        f.soundSeconds = f.scan.lastArrivalS - f.scan.firstSoundS;
    }
    f.streamCpuShare = capture.streamCpuShare;
    f.hostCpuShare = host.CpuShare();
    f.processCpuShare = capture.processCpuShare;
    std::fputs(FormatRunReport(f).c_str(), stdout);
    if (o.listClicks) {
        std::fputs(FormatHeardClicks(f.match, f.scan.firstSoundS).c_str(), stdout);
    }

    const uint32_t expectedBytes = BufferFrames(o) * kFrameBytes;
    if (sink.FirstLength() != expectedBytes || sink.LengthsVary()) {
        return Fail(Outcome::Fail(capture::kExitGraphFailed,
                                  "the buffers were not all " + std::to_string(expectedBytes) +
                                      " bytes (" + std::to_string(o.bufferMs) +
                                      " ms): the line did not take the host's buffer duration"));
    }
    if (f.scan.firstSoundS < 0 || f.match.latenciesMs.empty()) {
        return Fail(Outcome::Fail(capture::kExitGraphFailed, "no click was heard"));
    }
    return capture::kExitDone;
}

} // namespace
} // namespace ob::latency

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ob::latency::LatencyOptions options;
    std::string error;
    if (!ob::latency::ParseLatencyOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "oblatency: %s\n%s", error.c_str(), ob::latency::LatencyUsage());
        return ob::capture::kExitUsage;
    }
    if (options.help) {
        std::fputs(ob::latency::LatencyUsage(), stdout);
        return ob::capture::kExitDone;
    }
    return ob::latency::Run(options);
}
