// obcapture: a capture client that finds, configures and records audio input devices the way
// capture applications do, through the system's device enumerator and filter graph.
#include "obaudio/line_table.h"
#include "obaudio/module_file.h"
#include "obaudio/win/com_ptr.h"
#include "tools/common/counter_seconds.h"
#include "tools/common/process_figures.h"
#include "tools/obcapture/audio_devices.h"
#include "tools/obcapture/capture_graph.h"
#include "tools/obcapture/capture_options.h"
#include "tools/obcapture/grabber_sink.h"
#include "tools/obcapture/recording_text.h"
#include "tools/obcapture/stream_formats.h"
#include "tools/obcapture/timeline_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ob::capture {
namespace {

// Prints a failure and hands back its exit code, so callers can end with the returned value.
// Success prints nothing. The flush puts earlier stdout text ahead of the error.
int Report(const Outcome& o) {
    if (!o.Ok()) {
        std::fflush(stdout);
        std::fprintf(stderr, "obcapture: %s\n", o.message.c_str());
    }
    return o.code;
}

// The line must be from 1 to kLineCount, since it becomes a zero-based table index without a
// check.
std::string LineName(int line) {
    return AnsiName(kLineTable[line - 1].friendlyName);
}

Outcome NotRegistered(int line, const std::vector<AudioInputDevice>& devices) {
    std::string registered;
    for (const AudioInputDevice& d : devices) {
        if (d.line != 0) {
            registered += (registered.empty() ? "" : ", ") + std::to_string(d.line);
        }
    }
    std::string text = "line " + std::to_string(line) + " (\"" + LineName(line) +
                       "\") is not registered as an audio input device";
    text += registered.empty() ? "; no line is registered" : "; registered lines: " + registered;
    text += line == 1 ? std::string(". Register the module with: regsvr32 ") + kModuleFileName
                      : ". Add it from the filter's property page (lines 2 to 4)";
    return Outcome::Fail(kExitNotRegistered, text);
}

Outcome Enumerate(std::vector<AudioInputDevice>& devices) {
    const HRESULT hr = ListAudioInputs(devices);
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot enumerate the audio input devices: " +
                                                   DescribeHresult(static_cast<uint32_t>(hr)));
    }
    return Outcome::Done();
}

// The device the options name: by line number or by friendly name.
Outcome Choose(const CaptureOptions& o, const std::vector<AudioInputDevice>& devices,
               const AudioInputDevice*& chosen) {
    // A line number takes precedence over a name. The chosen pointer refers to an element of
    // devices, so that vector must stay alive and unchanged while the pointer is used.
    if (o.line != 0) {
        chosen = FindByLine(devices, o.line);
        return chosen != nullptr ? Outcome::Done() : NotRegistered(o.line, devices);
    }
    chosen = FindByAnsiName(devices, o.device);
    if (chosen == nullptr) {
        return Outcome::Fail(kExitNotRegistered, "no audio input device is named \"" + o.device +
                                                     "\" (obcapture --list shows the names)");
    }
    return Outcome::Done();
}

int RunList() {
    std::vector<AudioInputDevice> devices;
    if (Outcome o = Enumerate(devices); !o.Ok()) {
        return Report(o);
    }
    std::printf("Audio input devices: %zu\n", devices.size());
    // Indexed by line - 1. Devices whose line is 0 are printed without a number and leave the
    // flags alone, so what stays false is the list of missing lines.
    bool registered[kLineCount] = {};
    for (const AudioInputDevice& d : devices) {
        if (d.line != 0) {
            registered[d.line - 1] = true;
            std::printf("  line %d  %s\n", d.line, AnsiName(d.friendlyName).c_str());
        } else {
            std::printf("          %s\n", AnsiName(d.friendlyName).c_str());
        }
    }
    std::string missing;
    for (int i = 0; i < kLineCount; ++i) {
        if (!registered[i]) {
            missing += (missing.empty() ? "" : ", ") + std::to_string(i + 1);
        }
    }
    if (!missing.empty()) {
        std::printf("Lines not registered: %s\n", missing.c_str());
    }
    return kExitDone;
}

int RunFormats(const CaptureOptions& o) {
    std::vector<AudioInputDevice> devices;
    if (Outcome r = Enumerate(devices); !r.Ok()) {
        return Report(r);
    }
    // These point into devices, which is not changed after this.
    std::vector<const AudioInputDevice*> targets;
    if (o.line != 0 || !o.device.empty()) {
        const AudioInputDevice* chosen = nullptr;
        if (Outcome r = Choose(o, devices, chosen); !r.Ok()) {
            return Report(r);
        }
        targets.push_back(chosen);
    } else {
        for (const AudioInputDevice& d : devices) {
            if (d.line != 0) {
                targets.push_back(&d);
            }
        }
        if (targets.empty()) {
            return Report(NotRegistered(1, devices));
        }
    }
    // A device that fails does not end the listing: its error is printed, the loop goes on, and
    // the last failure becomes the exit code.
    int code = kExitDone;
    for (const AudioInputDevice* d : targets) {
        // A new graph for each device, destroyed before the next one is opened.
        CaptureGraph graph;
        std::printf("%s\n", DeviceLabel(*d).c_str());
        if (Outcome r = graph.Open(*d); !r.Ok()) {
            code = Report(r);
            continue;
        }
        if (graph.StreamConfig() == nullptr) {
            std::printf("  (its capture pin has no IAMStreamConfig)\n");
            continue;
        }
        std::string text;
        const HRESULT hr = DescribeStreamCaps(graph.StreamConfig(), "  ", text);
        if (FAILED(hr)) {
            code = Report(
                Outcome::Fail(kExitGraphFailed, "GetNumberOfCapabilities failed: " +
                                                    DescribeHresult(static_cast<uint32_t>(hr))));
            continue;
        }
        std::fputs(text.c_str(), stdout);
    }
    return code;
}

// Asks the device for the rate before anything is connected.
Outcome ApplyRate(CaptureGraph& graph, uint32_t rate) {
    if (graph.StreamConfig() == nullptr) {
        return Outcome::Fail(kExitFormatRefused, graph.Label() + " offers no IAMStreamConfig, so " +
                                                     std::to_string(rate) + " Hz cannot be set");
    }
    tools::PcmFormat granted;
    const HRESULT hr = RequestRate(graph.StreamConfig(), rate, granted);
    if (FAILED(hr)) {
        return Outcome::Fail(kExitFormatRefused, graph.Label() + " refused " +
                                                     std::to_string(rate) + " Hz: SetFormat " +
                                                     DescribeHresult(static_cast<uint32_t>(hr)));
    }
    // A different rate is not a failure. If 96000 Hz is asked for and the device stays at 48000
    // Hz, the note is printed and the recording goes on in the format that Connect reports.
    if (granted.sampleRate != rate) {
        // A line whose host already ran when it was created keeps the host's format.
        std::printf("note: %s kept %s instead of %u Hz\n", graph.Label().c_str(),
                    DescribeFormat(granted).c_str(), rate);
    }
    return Outcome::Done();
}

// Waits for the event up to timeoutMs while dispatching this thread's messages: in a
// single-threaded apartment, COM and the graph manager talk to this thread through them.
bool WaitPumping(HANDLE event, DWORD timeoutMs) {
    // Elapsed time is an unsigned difference, so it stays right when the tick count wraps to 0.
    // Messages can wake the loop many times, and each new wait gets just the time that is left.
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            // A last look without waiting, so an event set while messages were being dispatched
            // still counts at the deadline.
            return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        }
        const DWORD r =
            MsgWaitForMultipleObjects(1, &event, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            return true;
        }
        // With one handle, WAIT_OBJECT_0 + 1 means that a message has arrived. Other results end
        // the wait.
        if (r != WAIT_OBJECT_0 + 1) {
            return false; // timeout or failure
        }
        MSG msg;
        // The queue is emptied before the next wait, because MsgWaitForMultipleObjects does not
        // wake for messages that an earlier look has already seen and left there.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// How often the timeline gets the process's handle count and private bytes.
constexpr DWORD kFiguresEveryMs = 5000;

// The process's own figures into the timeline, counted from inside.
void WriteFigures(TimelineFile& timeline) {
    timeline.Stats(tools::CounterSeconds(), tools::OwnHandleCount(),
                   tools::PrivateBytesOf(GetCurrentProcess()));
}

// Runs a recording from device choice to closed files. The order matters: the rate is set before
// connecting, the connection yields the format, and the format is needed for the WAV header, the
// byte target and the sink. The outcome is returned unprinted for the caller to report.
Outcome Record(const CaptureOptions& o) {
    std::vector<AudioInputDevice> devices;
    if (Outcome r = Enumerate(devices); !r.Ok()) {
        return r;
    }
    const AudioInputDevice* device = nullptr;
    if (Outcome r = Choose(o, devices, device); !r.Ok()) {
        return r;
    }
    // Declared before the graph: the graph's grabber holds the sink until it is destroyed.
    tools::WavWriter writer;
    TimelineFile timeline;
    // Optional because the sink needs the target size and the format, which are known only after
    // the graph is connected, yet it must be declared ahead of the graph.
    std::optional<GrabberSink> sink;
    CaptureGraph graph;
    if (Outcome r = graph.Open(*device); !r.Ok()) {
        return r;
    }
    if (o.rate != 0) {
        if (Outcome r = ApplyRate(graph, o.rate); !r.Ok()) {
            return r;
        }
    }
    tools::PcmFormat format;
    if (Outcome r = graph.Connect(format); !r.Ok()) {
        return r;
    }
    if (!writer.Open(o.out, format)) {
        return Outcome::Fail(kExitFileFailed, "cannot create " + o.out);
    }
    if (!o.timeline.empty() && !timeline.Open(o.timeline)) {
        // The WAV file already exists by now, so it is closed and removed; the close comes first
        // because Windows does not normally delete a file that is open.
        writer.Close();
        std::remove(o.out.c_str());
        return Outcome::Fail(kExitFileFailed, "cannot create " + o.timeline);
    }
    const uint32_t target = TargetBytes(o.seconds, format);
    // The peak calculation reads 16-bit samples, so levels are switched on for that depth alone.
    // Without an open timeline the sink gets null and takes no arrival times.
    sink.emplace(writer, target, format.bitsPerSample == 16,
                 timeline.IsOpen() ? &timeline : nullptr);
    std::printf("Recording %.1f s from %s: %s -> %s\n", o.seconds, graph.Label().c_str(),
                DescribeFormat(format).c_str(), o.out.c_str());
    if (Outcome r = graph.Run(&*sink); !r.Ok()) {
        writer.Close();
        std::remove(o.out.c_str()); // nothing was recorded: leave no empty file behind
        return r;
    }
    // A live source delivers in real time: allow a few seconds for the start and for a slow
    // machine, then call it a failure.
    const double bytesPerSecond = format.BytesPerSecond();
    const DWORD started = GetTickCount();
    // The recording time plus 10 seconds: 10 s of audio gives 20000 ms. The longest recording,
    // 3600 s, gives 3610000 ms, well within a DWORD.
    const DWORD limitMs = static_cast<DWORD>(o.seconds * 1000.0) + 10000;
    SinkProgress p;
    std::string graphError;
    // Starting at the current time makes the first figures due at once, in the first pass of the
    // loop.
    DWORD figuresAt = started;
    for (;;) {
        // Tests whether the due time has passed, even across a wrap of the tick count. At 200 ms
        // with the next figures due at 5000, the difference wraps to a value above 0x80000000 and
        // nothing is written; at 5100 it is 100 and they are.
        if (timeline.IsOpen() && GetTickCount() - figuresAt < 0x80000000u) {
            WriteFigures(timeline);
            // Advances from the due time and not from now, so a late pass does not shift the later
            // ones.
            figuresAt += kFiguresEveryMs;
        }
        // Waits in slices of 200 ms, which sets how often the progress line, the graph's errors
        // and the time limit are looked at.
        const bool done = WaitPumping(sink->DoneEvent(), 200);
        p = sink->Progress();
        std::fprintf(
            stderr, "\r%s",
            FormatProgress(p.bytes / bytesPerSecond, o.seconds, p.bytes, p.peakDbfs).c_str());
        graphError = graph.TakeGraphError();
        // The target reached, a failed write, a graph error or the time limit all leave the loop
        // here; the checks after it tell them apart.
        if (done || !graphError.empty() || GetTickCount() - started > limitMs) {
            break;
        }
    }
    std::fprintf(stderr, "\n");
    // The graph stops first, then Finish takes the sink's lock, so a buffer being written is
    // completed and later ones are dropped. After that the writer can be closed without the
    // streaming thread using it.
    graph.Stop();
    sink->Finish();
    // Read again because buffers may have arrived between the last pass and the stop.
    p = sink->Progress();
    const bool closed = writer.Close();
    // Checked before the byte count: a failed write also leaves the recording short, and would
    // otherwise be blamed on the graph.
    if (p.writeFailed || !closed) {
        return Outcome::Fail(kExitFileFailed, "writing " + o.out + " failed (disk full?)");
    }
    if (timeline.IsOpen()) {
        // A closing set of figures, so the timeline also shows the process after the graph has
        // stopped.
        WriteFigures(timeline);
        if (!timeline.Close()) {
            return Outcome::Fail(kExitFileFailed, "writing " + o.timeline + " failed (disk full?)");
        }
    }
    // A short recording counts as a failure, but the WAV file is kept with what arrived. The
    // message joins the graph's error, or a general text, with the seconds recorded and the file
    // name.
    if (p.bytes < target) {
        char got[64];
        std::snprintf(got, sizeof got, ": %.2f of %.2f s recorded into ", p.bytes / bytesPerSecond,
                      o.seconds);
        return Outcome::Fail(
            kExitGraphFailed,
            (graphError.empty() ? std::string("the graph delivered too little") : graphError) +
                got + o.out);
    }
    std::printf("Wrote %s: %u bytes of audio in %u buffers\n", o.out.c_str(), p.bytes, p.buffers);
    return Outcome::Done();
}

// Command line errors and help are dealt with before COM starts, so both work without it.
int Main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "obcapture: %s\n", parsed.error.c_str());
        return kExitUsage;
    }
    const CaptureOptions& o = parsed.options;
    if (o.mode == Mode::Help) {
        std::fputs(UsageText().c_str(), stdout);
        return kExitDone;
    }
    // Stays in scope until the chosen mode has returned, so the graphs and devices used there are
    // gone before it is destroyed.
    win::ComInit com(o.sta ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    if (FAILED(com.Result())) {
        return Report(Outcome::Fail(kExitGraphFailed, "COM does not start"));
    }
    switch (o.mode) {
    case Mode::List:
        return RunList();
    case Mode::Formats:
        return RunFormats(o);
    // Help has already returned, so this is Record. Its outcome is reported here, while the other
    // two modes print their own errors and return an exit code.
    default:
        return Report(Record(o));
    }
}

} // namespace
} // namespace ob::capture

int main(int argc, char** argv) {
    // Must come before the first output. Unbuffered, stdout text keeps its order relative to the
    // progress on stderr when both go to the same place.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return ob::capture::Main(argc, argv);
}
