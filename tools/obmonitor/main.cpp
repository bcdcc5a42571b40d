// obmonitor.exe: links to a line through the reader's own link code, says every second whether
// it is linked (or why not), and can record what it reads into a WAV file.
#include "host_link/line_link.h"
#include "stream/scratch_buffer.h"
#include "stream/stretch_copy.h"
#include "tools/common/wav_writer.h"
#include "tools/obmonitor/monitor_options.h"
#include "tools/obmonitor/monitor_plan.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Matches the 10 ms of audio that FormatFor puts into a buffer, so one buffer a cycle keeps pace
// with the host.
constexpr uint32_t kCycleMs = 10;
constexpr uint32_t kFirstCycleDelayLimitMs = 100;

// Shared between the console handler, which Windows runs on a thread of its own, and the loop in
// Run; both sides use interlocked calls.
volatile LONG g_stop = 0;

BOOL WINAPI OnConsoleControl(DWORD) {
    InterlockedExchange(&g_stop, 1);
    // TRUE tells Windows that the event is handled, so Ctrl+C does not end the process at once and
    // Run can still close the recording.
    return TRUE;
}

// The monitor's stream format: the host's, in 10 ms buffers; 48000 Hz 16-bit stereo when no
// usable header was found yet (the attempt then tells why).
ob::FormatEntry FormatFor(const std::optional<ob::HostFormat>& host) {
    // The 1920 bytes are 10 ms of the default format: 480 frames of 4 bytes.
    ob::FormatEntry f{48000, 2, 16, 100000, 1920, kFirstCycleDelayLimitMs};
    if (host) {
        f.sampleRate = host->sampleRate;
        f.channels = host->channels;
        f.bitsPerSample = host->bitsPerSample;
        const uint32_t blockAlign = f.channels * f.bitsPerSample / 8;
        // A hundredth of a second in whole frames, at least one: 44100 Hz, 2 channels and 24 bits
        // give 441 frames of 6 bytes, 2646 in all.
        f.bufferBytes = std::max<uint32_t>(1, f.sampleRate / 100) * blockAlign;
    }
    return f;
}

// What the last cycles found, kept so that PrintStatus can show it between cycles. `usable` turns
// false on a malformed header and stays so until a cycle passes the check.
struct MonitorState {
    uint32_t delayMs = 0;
    uint32_t writePosition = 0;
    uint32_t ringSize = 0;
    uint32_t resyncs = 0;
    bool usable = true;
};

// Run keeps the time and calls Cycle every 10 ms; Cycle links when needed, checks the header and
// hands good fields to Copy, which reads the ring and feeds the recording. All of this happens on
// one thread, so the members need no lock.
class Monitor {
public:
    // The user counts lines from 1, the link code from 0.
    explicit Monitor(const ob::tools::MonitorOptions& o) : options_(o), line_(o.line - 1) {}

    // Returns the exit code: 0 when still linked at the end, 1 when not.
    int Run() {
        LARGE_INTEGER frequency;
        LARGE_INTEGER start;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        const auto elapsedMs = [&] {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
                   static_cast<double>(frequency.QuadPart);
        };
        double due = 0;
        int nextStatus = 1;
        while (InterlockedCompareExchange(&g_stop, 0, 0) == 0) {
            const double t = elapsedMs();
            // A negative number of seconds means no time limit. This test comes before the status
            // line, so with --seconds 5 the loop prints seconds 1 to 4 and the call after it
            // prints the fifth.
            if (options_.seconds >= 0 && t >= options_.seconds * 1000.0) {
                break;
            }
            if (t < due) {
                Sleep(1);
                continue;
            }
            // The due time advances by fixed steps, not from the current time, so a late wake-up
            // adds no lasting delay. If the loop wakes at 35 ms with 10 ms due, it runs three
            // cycles without sleeping, until 40 ms is due.
            due += kCycleMs;
            Cycle();
            if (t >= nextStatus * 1000.0) {
                PrintStatus(nextStatus++);
            }
        }
        // The link state is taken and the last status printed before Unlink, which would otherwise
        // make both say "not linked".
        const bool linked = link_.Linked();
        PrintStatus(nextStatus);
        link_.Unlink();
        if (wav_.IsOpen()) {
            const uint64_t bytes = wav_.DataBytes();
            // Close stands first in the condition so that it is called even when an earlier write
            // has failed.
            if (!wav_.Close() || wavWriteFailed_) {
                std::fprintf(stderr, "obmonitor: writing %s failed\n", options_.wavPath.c_str());
            }
            std::printf("obmonitor: recorded %llu bytes into %s\n",
                        static_cast<unsigned long long>(bytes), options_.wavPath.c_str());
        }
        return linked ? 0 : 1;
    }

private:
    // One step of the monitor. A cycle that succeeds in linking goes straight on to read, and one
    // that does not returns without writing, so time without a link leaves no gap in the
    // recording.
    void Cycle() {
        if (!link_.Linked()) {
            // Follow the host's format until recording has fixed it.
            if (!wav_.IsOpen() && link_.AttemptDue()) {
                // An open WAV file has one format in its header, so from then on relinking is
                // tried with that format and not with whatever the host now offers.
                host_ = ob::ProbeHostFormat(line_);
                format_ = FormatFor(host_);
            }
            if (!link_.TryLink(line_, format_)) {
                link_.Unlink();
            }
            if (!link_.Linked()) {
                return;
            }
            // The read position may be far behind after a new link, so Copy uses its tighter delay
            // limit once.
            firstCycle_ = true;
            // The file stays open across lost links and later audio is appended. If it cannot be
            // created, monitoring goes on and the next successful link tries again.
            if (!options_.wavPath.empty() && !wav_.IsOpen() &&
                !wav_.Open(options_.wavPath,
                           {format_.sampleRate, static_cast<uint16_t>(format_.channels),
                            static_cast<uint16_t>(format_.bitsPerSample)})) {
                std::fprintf(stderr, "obmonitor: cannot create %s\n", options_.wavPath.c_str());
            }
        }
        // One snapshot serves the checks and the copy, so the copy works with the very values that
        // were checked.
        const ob::CycleFields f = link_.ReadCycleFields();
        state_.writePosition = f.writePosition;
        state_.ringSize = f.ringSize;
        if (f.ready == 0) {
            link_.SetReadPosition(0);
            link_.Unlink();
        } else if (link_.RingReplaced(f)) {
            // This test comes before the usability check, so a replaced ring is not reported as a
            // malformed header.
            link_.LetGoOfReplacedRing();
        } else if (!ob::CycleFieldsUsable(f, link_.RingLength(), link_.ReadPosition(),
                                          format_.bufferBytes)) {
            state_.usable = false;
            link_.Unlink();
        } else {
            state_.usable = true;
            Copy(f);
            link_.StampClientName();
        }
        link_.CheckFreeze(f.writePosition);
    }

    void Copy(const ob::CycleFields& f) {
        // In the first cycle the limit is 100 ms of audio, 19200 bytes at 192000 bytes per second;
        // later it is half the ring. The product is formed in 64 bits because a high byte rate
        // times 100 can exceed 32.
        const uint32_t limitBytes =
            firstCycle_
                ? static_cast<uint32_t>(uint64_t{kFirstCycleDelayLimitMs} * f.avgBytesPerSec / 1000)
                : f.ringSize / 2;
        firstCycle_ = false;
        const ob::tools::MonitorPlan plan =
            ob::tools::PlanMonitorCycle(f, link_.ReadPosition(), format_.bufferBytes, limitBytes);
        state_.delayMs = plan.delayMs;
        state_.resyncs += plan.resync ? 1 : 0;
        // Positions run modulo the header's ring size, which the check kept within the mapping.
        const ob::RingView ring{link_.Ring(), f.ringSize, f.blockAlign, f.avgBytesPerSec};
        buffer_.resize(format_.bufferBytes);
        uint32_t r = plan.readPosition;
        for (uint32_t i = 0; i < plan.buffers; ++i) {
            const int32_t used = ob::StretchCopy(ring, scratch_, buffer_.data(),
                                                 format_.bufferBytes, r, format_.bufferBytes);
            // The position moves by what the copy used and wraps at the ring's end: 18240 plus
            // 1920 in a ring of 19200 gives 960. The 64-bit sum cannot overflow before the modulo.
            r = static_cast<uint32_t>((uint64_t{r} + static_cast<uint32_t>(used)) % f.ringSize);
            // A refused buffer (a failed write, or past the format's 4 GiB) makes the
            // recording's end report a failure; the link goes on.
            if (wav_.IsOpen() && !wav_.Write({buffer_.data(), format_.bufferBytes})) {
                wavWriteFailed_ = true;
            }
        }
        // Stored once, after the whole plan; with no buffers planned this still carries over a
        // position that the plan has moved.
        link_.SetReadPosition(r);
    }

    // `second` is the running number of the status line, not a fresh clock reading. Ring, write
    // position and delay are those of the last cycle that set them.
    void PrintStatus(int second) {
        if (!link_.Linked()) {
            const char* why = ob::LinkStatusText(link_.Status());
            if (!state_.usable) {
                why = "malformed header";
            }
            std::printf("obmonitor: t=%ds line %d not linked: %s\n", second, options_.line, why);
        } else {
            int32_t readers = 0;
            std::string client;
            link_.ReadSharedFields(readers, client);
            std::printf("obmonitor: t=%ds line %d linked %u Hz %u ch %u bit ring=%u write=%u "
                        "delay=%ums readers=%d client=\"%s\" resyncs=%u\n",
                        second, options_.line, format_.sampleRate, format_.channels,
                        format_.bitsPerSample, state_.ringSize, state_.writePosition,
                        state_.delayMs, readers, client.c_str(), state_.resyncs);
        }
        // Output to a pipe or file is buffered in blocks; flushing makes each line appear when it
        // is printed.
        std::fflush(stdout);
    }

    ob::tools::MonitorOptions options_;
    ob::LineIndex line_;
    ob::LineLink link_;
    std::optional<ob::HostFormat> host_;
    ob::FormatEntry format_ = FormatFor(std::nullopt);
    // The scratch space and the output buffer live as long as the monitor, so their memory can be
    // reused from cycle to cycle.
    ob::ScratchBuffer scratch_;
    std::vector<uint8_t> buffer_;
    ob::tools::WavWriter wav_;
    bool wavWriteFailed_ = false;
    MonitorState state_;
    bool firstCycle_ = true;
};

} // namespace

int main(int argc, char** argv) {
    ob::tools::MonitorOptions options;
    std::string error;
    if (!ob::tools::ParseMonitorOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "obmonitor: %s\n%s", error.c_str(), ob::tools::MonitorUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(ob::tools::MonitorUsage(), stdout);
        return 0;
    }
    // Installed before the loop starts, so an early Ctrl+C also ends through Run and its closing
    // steps.
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    Monitor monitor(options);
    return monitor.Run();
}
