// StretchCopy per 10-ms buffer at each speed, in one piece and across the ring end, with a
// memcpy of the same output bytes timed in the same run as the baseline.
#include "stream/stretch_copy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kFrameBytes = 4;

struct Setup {
    std::vector<uint8_t> ring;
    std::vector<uint8_t> out;
    ob::RingView view;
    uint32_t dstSize;
    uint32_t srcSize;
    uint32_t readPos;
};

Setup MakeSetup(uint32_t rate, int percent, bool wrapped) {
    Setup s;
    const uint32_t frames = rate / 100; // 10 ms
    s.dstSize = frames * kFrameBytes;
    s.srcSize = s.dstSize + kFrameBytes * static_cast<uint32_t>((percent - 100) *
                                                                static_cast<int>(frames) / 100);
    const uint32_t ringSize = rate * kFrameBytes / 5; // 200 ms
    s.ring.resize(ringSize);
    std::mt19937 gen(42);
    for (auto& b : s.ring) {
        b = static_cast<uint8_t>(gen());
    }
    s.out.resize(s.dstSize);
    s.view = ob::RingView{s.ring.data(), ringSize, kFrameBytes, rate * kFrameBytes};
    // Wrapped: half the block before the ring end, half after it.
    s.readPos = wrapped ? ringSize - (s.srcSize / 2 / kFrameBytes) * kFrameBytes : 0;
    return s;
}

// memcpy of the output's bytes, timed by the same clock as the copy it is compared with.
double MemcpyNsPerBuffer(Setup& s) {
    constexpr int kRounds = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(s.out.data(), s.ring.data() + (i & 1) * kFrameBytes, s.dstSize);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / kRounds;
}

void BM_StretchCopy(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const auto percent = static_cast<int>(state.range(1));
    const bool wrapped = state.range(2) != 0;
    Setup s = MakeSetup(rate, percent, wrapped);
    ob::ScratchBuffer scratch;
    // The one-time scratch allocation happens before the timed loop, as in a stream.
    ob::StretchCopy(s.view, scratch, s.out.data(), s.dstSize, s.readPos, s.srcSize);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ob::StretchCopy(s.view, scratch, s.out.data(), s.dstSize, s.readPos, s.srcSize));
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double ns = took.count() / static_cast<double>(state.iterations());
    const double memcpyNs = MemcpyNsPerBuffer(s);
    state.counters["ns_per_buffer"] = ns;
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["x_memcpy"] = ns / memcpyNs;
    state.SetLabel(std::to_string(rate) + " Hz " + std::to_string(percent) + "% " +
                   (wrapped ? "wrapped" : "in one piece"));
}

void BM_Memcpy(benchmark::State& state) {
    Setup s = MakeSetup(static_cast<uint32_t>(state.range(0)), 100, false);
    for (auto _ : state) {
        std::memcpy(s.out.data(), s.ring.data(), s.dstSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.dstSize);
    state.SetLabel(std::to_string(s.dstSize) + " bytes");
}

void StretchArgs(benchmark::internal::Benchmark* b) {
    for (int64_t rate : {48000, 192000}) {
        for (int64_t percent : {100, 99, 101, 102}) {
            for (int64_t wrapped : {0, 1}) {
                b->Args({rate, percent, wrapped});
            }
        }
    }
}

BENCHMARK(BM_StretchCopy)->Apply(StretchArgs)->ArgNames({"rate", "percent", "wrapped"});
BENCHMARK(BM_Memcpy)->Arg(48000)->Arg(192000)->ArgName("rate");

} // namespace

BENCHMARK_MAIN();
