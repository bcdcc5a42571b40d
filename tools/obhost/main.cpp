// obhost.exe: publishes one line as a host application would, with a test signal and ways to
// misbehave (drift, freeze, ready flag off, another format version), at set times or when told
// on standard input.
#include "obaudio/host_publisher.h"
#include "tools/obhost/command_input.h"
#include "tools/obhost/host_commands.h"
#include "tools/obhost/host_events.h"
#include "tools/obhost/host_options.h"
#include "tools/obhost/signal_generator.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

volatile LONG g_stop = 0;

// The writing loop sleeps 2 ms; a pass that comes this much later is written into the events.
constexpr double kLateGapS = 0.008;

BOOL WINAPI OnConsoleControl(DWORD) {
    InterlockedExchange(&g_stop, 1);
    return TRUE;
}

double SecondsSince(LARGE_INTEGER start, LARGE_INTEGER frequency) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// A format version change under way: the ready flag stays 0 until the readers have let go.
struct VersionChange {
    bool pending = false;
    int32_t version = 0;
    ULONGLONG startedMs = 0;
};

// The line and how it misbehaves at the moment.
class Host {
public:
    Host(const ob::tools::HostOptions& o, ob::host::HostPublisher& line,
         ob::tools::SignalGenerator& signal, ob::tools::HostEvents& events)
        : o_(o), line_(line), signal_(signal), events_(events) {}

    bool Frozen() const { return frozen_; }
    bool Ready() const { return ready_; }

    // The set times of --freeze-after and --unready-after, each once.
    void ApplyTimes(double t) {
        if (!unreadyDone_ && o_.unreadyAfterS >= 0 && t >= o_.unreadyAfterS) {
            unreadyDone_ = true;
            SetReady(false);
        }
        if (!freezeDone_ && o_.freezeAfterS >= 0 && t >= o_.freezeAfterS) {
            freezeDone_ = true;
            Freeze();
        }
    }

    // Carries out one command; false for quit. dueFrame: the frame the clock has reached.
    bool Apply(const ob::tools::HostCommand& c, uint64_t dueFrame) {
        using ob::tools::HostCommandKind;
        switch (c.kind) {
        case HostCommandKind::Freeze:
            Freeze();
            break;
        case HostCommandKind::Resume:
            if (frozen_) {
                signal_.Skip(dueFrame > signal_.FramesMade() ? dueFrame - signal_.FramesMade() : 0);
                frozen_ = false;
                events_.Write("resume frame=%llu", Frames());
            }
            break;
        case HostCommandKind::Unready:
            SetReady(false);
            break;
        case HostCommandKind::Ready:
            SetReady(true);
            break;
        case HostCommandKind::Version:
            // The version is a field readers check only when they link: as for any change of
            // the format, the flag goes to 0 first and the readers let go.
            versionChange_ = VersionChange{true, c.version, GetTickCount64()};
            line_.SetReady(false);
            events_.Write("version-begin value=%d", c.version);
            break;
        case HostCommandKind::Report: {
            ob::host::ReaderFields fields;
            const ob::host::SharedRead r = line_.ReadReaderFields(fields);
            if (r == ob::host::SharedRead::Done) {
                events_.Write("report readers=%d client=\"%s\"", fields.readerCount,
                              fields.clientName.c_str());
            } else {
                events_.Write("report error=\"%s\"", ob::host::SharedReadText(r));
            }
            break;
        }
        case HostCommandKind::Quit:
            return false;
        }
        return true;
    }

    // Finishes a version change once no reader is left, or once they had their time.
    void Progress() {
        if (!versionChange_.pending) {
            return;
        }
        const bool waited =
            GetTickCount64() - versionChange_.startedMs >= ob::host::kReadersLetGoWaitMs;
        if (!waited && line_.ReaderCount() != 0) {
            return;
        }
        ob::StoreShared32(line_.HeaderBytes(), ob::header_offset::kFormatVersion,
                          static_cast<uint32_t>(versionChange_.version));
        events_.Write("version value=%d", versionChange_.version);
        versionChange_.pending = false;
        line_.SetReady(ready_);
    }

private:
    unsigned long long Frames() const { return signal_.FramesMade(); }

    void Freeze() {
        if (!frozen_) {
            frozen_ = true;
            events_.Write("freeze frame=%llu", Frames());
        }
    }

    void SetReady(bool ready) {
        ready_ = ready;
        if (!versionChange_.pending) {
            line_.SetReady(ready);
        }
        events_.Write(ready ? "ready" : "unready");
    }

    const ob::tools::HostOptions& o_;
    ob::host::HostPublisher& line_;
    ob::tools::SignalGenerator& signal_;
    ob::tools::HostEvents& events_;
    bool frozen_ = false;
    bool ready_ = true;
    bool freezeDone_ = false;
    bool unreadyDone_ = false;
    VersionChange versionChange_;
};

// One status line a second; a reader that holds the header mutex is named, and writing goes on.
void PrintStatus(int second, const ob::host::HostPublisher& line, const Host& host) {
    std::printf("obhost: t=%ds write=%u ready=%d frozen=%d ", second, line.WritePosition(),
                host.Ready() ? 1 : 0, host.Frozen() ? 1 : 0);
    ob::host::ReaderFields fields;
    const ob::host::SharedRead r = line.ReadReaderFields(fields);
    if (r == ob::host::SharedRead::Done) {
        std::printf("readers=%d client=\"%s\"\n", fields.readerCount, fields.clientName.c_str());
    } else {
        std::printf("readers=? client=?: %s\n", ob::host::SharedReadText(r));
    }
    std::fflush(stdout);
}

// The commands that came in since the last call; false when the host is to end.
bool TakeCommands(ob::tools::CommandInput& input, Host& host, uint64_t dueFrame) {
    while (std::optional<std::string> text = input.Take()) {
        std::string error;
        const std::optional<ob::tools::HostCommand> c = ob::tools::ParseHostCommand(*text, error);
        if (!c) {
            if (!error.empty()) {
                std::fprintf(stderr, "obhost: %s\n", error.c_str());
            }
            continue;
        }
        if (!host.Apply(*c, dueFrame)) {
            return false;
        }
    }
    return !input.Ended();
}

int Run(const ob::tools::HostOptions& o) {
    ob::tools::HostEvents events;
    if (!events.Open(o.eventsPath)) {
        std::fprintf(stderr, "obhost: cannot create %s\n", o.eventsPath.c_str());
        return 1;
    }
    ob::host::PublishedFormat format;
    format.sampleRate = o.sampleRate;
    format.channels = o.channels;
    format.bitsPerSample = o.bitsPerSample;
    format.ringBytes = ob::tools::HostRingBytes(o);
    format.formatVersion = o.formatVersion;
    format.avgTimePerFrame = int64_t{o.bufferMs} * 10000; // 100-ns units

    ob::host::HostPublisher line;
    const ob::host::PublishError e = line.Publish(o.line - 1, format);
    if (e != ob::host::PublishError::None) {
        std::fprintf(stderr, "obhost: line %d: %s\n", o.line, ob::host::PublishErrorText(e));
        events.Write("refused reason=\"%s\"", ob::host::PublishErrorText(e));
        return 1;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    std::unique_ptr<ob::tools::CommandInput> input;
    if (o.control) {
        input = std::make_unique<ob::tools::CommandInput>();
    }

    ob::tools::SignalGenerator signal(o.signal, o.sampleRate, o.channels, o.bitsPerSample);
    const uint32_t frameBytes = signal.FrameBytes();
    // Write in pieces of at most a quarter of the ring, so readers always find it mostly filled.
    const uint32_t chunkFrames = std::max<uint32_t>(1, format.ringBytes / frameBytes / 4);
    std::vector<uint8_t> chunk(size_t{chunkFrames} * frameBytes);
    const double framesPerSecond = o.sampleRate * (1.0 + o.driftPpm / 1e6);

    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    std::printf("obhost: line %d published: %u Hz, %u channels, %u bits, ring %u bytes (%s), "
                "version %d, %u-ms buffers\n",
                o.line, o.sampleRate, o.channels, o.bitsPerSample, format.ringBytes,
                line.RingName().c_str(), o.formatVersion, o.bufferMs);
    std::fflush(stdout);
    // Frame n is due start + n / fps seconds after the counter's origin.
    events.Write("published line=%d start=%.7f fps=%.6f ring=%u version=%d", o.line,
                 static_cast<double>(start.QuadPart) / static_cast<double>(frequency.QuadPart),
                 framesPerSecond, format.ringBytes, o.formatVersion);
    line.SetReady(true);

    Host host(o, line, signal, events);
    int nextStatus = 1;
    double previousT = 0;
    while (InterlockedCompareExchange(&g_stop, 0, 0) == 0) {
        const double t = SecondsSince(start, frequency);
        if (o.seconds >= 0 && t >= o.seconds) {
            break;
        }
        if (t - previousT >= kLateGapS) {
            // The loop itself was held up: what fell due meanwhile is written late, and a
            // reader close behind may find too little in between.
            events.Write("late gap_ms=%.1f", (t - previousT) * 1000);
        }
        previousT = t;
        const auto due = static_cast<uint64_t>(t * framesPerSecond);
        if (input && !TakeCommands(*input, host, due)) {
            break;
        }
        host.ApplyTimes(t);
        host.Progress();
        if (!host.Frozen()) {
            while (signal.FramesMade() < due) {
                const auto frames = static_cast<uint32_t>(
                    std::min<uint64_t>(chunkFrames, due - signal.FramesMade()));
                signal.Fill(chunk.data(), frames);
                line.Write(chunk.data(), frames * frameBytes);
            }
        }
        if (t >= nextStatus) {
            PrintStatus(nextStatus, line, host);
            ++nextStatus;
        }
        Sleep(2);
    }
    line.Close();
    events.Write("closed frames=%llu", static_cast<unsigned long long>(signal.FramesMade()));
    std::printf("obhost: line %d closed after %llu frames\n", o.line,
                static_cast<unsigned long long>(signal.FramesMade()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ob::tools::HostOptions options;
    std::string error;
    if (!ob::tools::ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "obhost: %s\n%s", error.c_str(), ob::tools::HostUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(ob::tools::HostUsage(), stdout);
        std::fputs(ob::tools::HostCommandsHelp(), stdout);
        return 0;
    }
    return Run(options);
}
