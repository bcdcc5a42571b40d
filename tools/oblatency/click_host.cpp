/*
 * Publishes a line and feeds it from one thread paced by the performance counter. Start prepares
 * the line and the notes before the thread exists, and Stop joins the thread before it closes the
 * line, so publications_ and cpuShare_ need no lock as long as they are read after Stop. The
 * thread works out from the elapsed time how many frames are due, writes what is lacking, notes
 * the clicks in it and sleeps until the next block.
 */
#include "tools/oblatency/click_host.h"

#include "stream/pace_timer.h"
#include "tools/oblatency/cpu_clock.h"

#include <algorithm>
#include <cmath>

namespace ob::latency {
namespace {

constexpr uint32_t kFrameBytes = 4; // 16-bit stereo
constexpr uint32_t kRingMs = 1000;  // far longer than any reader keeps behind the writer

} // namespace

host::PublishError ClickHost::Start(const HostSetup& setup) {
    // Ends an earlier run first, so that setup_ and publications_ change while no thread uses
    // them.
    Stop();
    setup_ = setup;
    host::PublishedFormat format;
    format.sampleRate = setup.sampleRate;
    format.ringBytes = setup.sampleRate * kRingMs / 1000 * kFrameBytes;
    format.avgTimePerFrame = int64_t{setup.bufferMs} * 10000;
    const host::PublishError e = line_.Publish(setup.line, format);
    if (e != host::PublishError::None) {
        return e;
    }
    publications_.clear();
    // 10 s at 48000 Hz with 12000 frames between clicks reserves 40 + 64 entries, so that noting a
    // click need not allocate during the run.
    publications_.reserve(
        static_cast<size_t>(setup.seconds * setup.sampleRate / setup.plan.intervalFrames) + 64);
    stop_ = false;
    line_.SetReady(true);
    thread_ = std::thread([this] { Write(); });
    return e;
}

void ClickHost::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    line_.Close();
}

void ClickHost::Write() {
    PaceTimer timer;
    timer.Open(SystemTimerCalls());
    const double framesPerSecond = setup_.sampleRate * (1.0 + setup_.driftPpm / 1e6);
    const double blockS = setup_.blockMs / 1000.0;
    // Pieces of at most a quarter of the ring, so that a late wake-up never overruns a reader.
    const uint32_t chunkFrames = line_.RingBytes() / kFrameBytes / 4;
    std::vector<int16_t> chunk(size_t{chunkFrames} * 2);
    const double cpuStart = ThreadCpuSeconds(GetCurrentThread());
    const double start = CounterSeconds();
    uint64_t made = 0;
    while (!stop_) {
        const double t = CounterSeconds() - start;
        const double blocks = std::floor(t / blockS);
        // Counted from the start each time, so late wake-ups and rounding do not add up: at 100
        // ppm and 1 ms blocks, 10.0005 s is 10000 blocks, about 480048 frames.
        const auto due = static_cast<uint64_t>(blocks * blockS * framesPerSecond);
        while (made < due) {
            const auto frames = static_cast<uint32_t>(std::min<uint64_t>(chunkFrames, due - made));
            FillSignal(setup_.plan, made, frames, chunk.data());
            line_.Write(chunk.data(), frames * kFrameBytes);
            // The write position has passed these frames: readers can see the clicks in them.
            const double visible = CounterSeconds();
            // Successive pieces meet without overlap, so each click is noted once and click i
            // lands at position i, as MatchClicks requires.
            for (uint64_t i = setup_.plan.FirstClickFrom(made);
                 setup_.plan.StartFrame(i) < made + frames; ++i) {
                publications_.push_back(Publication{i, visible});
            }
            made += frames;
        }
        const double untilNext = (blocks + 1) * blockS - (CounterSeconds() - start);
        timer.Wait(std::max(0.0, untilNext) * 1e7, nullptr);
    }
    const double wall = CounterSeconds() - start;
    const double cpuEnd = ThreadCpuSeconds(GetCurrentThread());
    cpuShare_ = wall > 0 && cpuStart >= 0 && cpuEnd >= 0 ? (cpuEnd - cpuStart) / wall : -1;
    timer.Close();
}

} // namespace ob::latency
