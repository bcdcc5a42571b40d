// obhost.exe: publishes one line as a host application would, with a test signal and ways to
// misbehave (drift, freeze, ready flag off, another format version).
#include "obaudio/host_publisher.h"
#include "tools/obhost/host_options.h"
#include "tools/obhost/signal_generator.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

volatile LONG g_stop = 0;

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

int Run(const ob::tools::HostOptions& o) {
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
        return 1;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);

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
    std::printf("obhost: line %d published: %u Hz, %u channels, %u bits, ring %u bytes, "
                "version %d, %u-ms buffers\n",
                o.line, o.sampleRate, o.channels, o.bitsPerSample, format.ringBytes,
                o.formatVersion, o.bufferMs);
    std::fflush(stdout);
    line.SetReady(true);

    bool frozen = false;
    bool ready = true;
    int nextStatus = 1;
    while (InterlockedCompareExchange(&g_stop, 0, 0) == 0) {
        const double t = SecondsSince(start, frequency);
        if (o.seconds >= 0 && t >= o.seconds) {
            break;
        }
        if (ready && o.unreadyAfterS >= 0 && t >= o.unreadyAfterS) {
            line.SetReady(false);
            ready = false;
        }
        if (!frozen && o.freezeAfterS >= 0 && t >= o.freezeAfterS) {
            frozen = true;
        }
        if (!frozen) {
            const auto due = static_cast<uint64_t>(t * framesPerSecond);
            while (signal.FramesMade() < due) {
                const auto frames = static_cast<uint32_t>(
                    std::min<uint64_t>(chunkFrames, due - signal.FramesMade()));
                signal.Fill(chunk.data(), frames);
                line.Write(chunk.data(), frames * frameBytes);
            }
        }
        if (t >= nextStatus) {
            std::printf("obhost: t=%ds write=%u ready=%d frozen=%d readers=%d client=\"%s\"\n",
                        nextStatus, line.WritePosition(), ready ? 1 : 0, frozen ? 1 : 0,
                        line.ReaderCount(), line.ClientName().c_str());
            std::fflush(stdout);
            ++nextStatus;
        }
        Sleep(2);
    }
    line.Close();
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
        return 0;
    }
    return Run(options);
}
