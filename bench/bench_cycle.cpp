// One fill cycle's work without its waits: the decisions and the copy of one 10-ms buffer at
// 48 kHz from a linked ring, at each speed, against a plain memcpy of the same buffer.
#include "stream/cycle_math.h"
#include "stream/scratch_buffer.h"
#include "stream/stretch_copy.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRingBytes = 192000; // one second
constexpr uint32_t kDstSize = 1920;
constexpr uint32_t kBytesPerSec = 192000;
constexpr uint32_t kBytesPerMs = kBytesPerSec / 1000;

std::vector<uint8_t> MakeRing() {
    std::vector<uint8_t> ring(kRingBytes);
    for (uint32_t i = 0; i < kRingBytes; ++i) {
        ring[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return ring;
}

// The delay that selects each speed at 10-ms buffers and the 100-ms setting.
uint32_t DelayForPercent(int percent) {
    switch (percent) {
    case 99:
        return 15 * kBytesPerMs;
    case 101:
        return 40 * kBytesPerMs;
    case 102:
        return 60 * kBytesPerMs;
    default:
        return 25 * kBytesPerMs;
    }
}

void BM_Cycle(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0));
    const std::vector<uint8_t> ring = MakeRing();
    const ob::RingView view{ring.data(), kRingBytes, 4, kBytesPerSec};
    ob::ScratchBuffer scratch;
    std::vector<uint8_t> out(kDstSize);
    const ob::FormatEntry format{48000, 2, 16, 100000, kDstSize, 100};
    const uint32_t delay = DelayForPercent(percent);
    uint32_t r = 0;
    for (auto _ : state) {
        // The read position walks the whole ring, so wrapped blocks are measured in proportion.
        const uint32_t w = ob::AdvanceReadPosition(r, delay, kRingBytes);
        const ob::LinkedCycleDecision d = ob::DecideLinkedCycle(ob::LinkedCycleInput{
            w, r, kRingBytes, 4, kBytesPerSec, kDstSize, format.delayMs, ob::BufferMs(format)});
        if (d.percent != percent) {
            state.SkipWithError("wrong speed band");
            break;
        }
        const int32_t consumed =
            ob::StretchCopy(view, scratch, out.data(), kDstSize, d.copyFrom, d.srcSize);
        r = ob::AdvanceReadPosition(d.copyFrom, static_cast<uint32_t>(consumed), kRingBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDstSize);
}
BENCHMARK(BM_Cycle)->Arg(99)->Arg(100)->Arg(101)->Arg(102);

void BM_MemcpyBaseline(benchmark::State& state) {
    const std::vector<uint8_t> ring = MakeRing();
    std::vector<uint8_t> out(kDstSize);
    uint32_t r = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), ring.data() + r, kDstSize);
        r = (r + kDstSize) % (kRingBytes - kDstSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDstSize);
}
BENCHMARK(BM_MemcpyBaseline);

} // namespace

BENCHMARK_MAIN();
