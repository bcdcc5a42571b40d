// The continuous drift correction's resampler per 10-ms buffer beside the stepped copy at 101 %
// and a memcpy of the same output bytes, all timed in the same run: the cost the continuous mode
// adds to a line.
#include "stream/continuous_copy.h"
#include "stream/sinc_resampler.h"
#include "stream/stretch_copy.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kFrameBytes = 4;

struct Ring {
    explicit Ring(uint32_t rate) : bytes(size_t{rate} * kFrameBytes) {
        for (uint32_t n = 0; n < rate; ++n) {
            const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(n * 0.1)));
            std::memcpy(&bytes[size_t{n} * kFrameBytes], &v, 2);
            std::memcpy(&bytes[size_t{n} * kFrameBytes + 2], &v, 2);
        }
        view = ob::RingView{bytes.data(), static_cast<uint32_t>(bytes.size()), kFrameBytes,
                            rate * kFrameBytes};
    }
    std::vector<uint8_t> bytes;
    ob::RingView view;
};

void BM_Memcpy(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const Ring ring(rate);
    std::vector<uint8_t> out(rate / 100 * kFrameBytes);
    uint32_t i = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), ring.bytes.data() + (++i & 7) * kFrameBytes, out.size());
        benchmark::ClobberMemory();
    }
}

void BM_StretchCopy101(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const Ring ring(rate);
    const uint32_t frames = rate / 100;
    const uint32_t dst = frames * kFrameBytes;
    const uint32_t src = dst + kFrameBytes * (frames / 100);
    std::vector<uint8_t> out(dst);
    ob::ScratchBuffer scratch;
    uint32_t pos = 0;
    for (auto _ : state) {
        ob::StretchCopy(ring.view, scratch, out.data(), dst, pos, src);
        pos = (pos + src) % ring.view.size;
        benchmark::ClobberMemory();
    }
}

// The resampler at a ratio gliding by a part per million per buffer, as the loop moves it.
void BM_SincResampler(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const Ring ring(rate);
    const uint32_t frames = rate / 100;
    std::vector<uint8_t> out(frames * kFrameBytes);
    ob::SincResampler rs;
    rs.Prepare(frames, ob::kMaxRatioDeviation);
    uint32_t pos = 0;
    double ratio = 1.0005;
    for (auto _ : state) {
        const double next = ratio + ((pos & 64) ? 1e-6 : -1e-6);
        const uint32_t used = rs.Render(ring.view, pos, out.data(), frames, ratio, next);
        ratio = next;
        pos = (pos + used * kFrameBytes) % ring.view.size;
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_Memcpy)->Arg(48000)->Arg(192000);
BENCHMARK(BM_StretchCopy101)->Arg(48000)->Arg(192000);
BENCHMARK(BM_SincResampler)->Arg(48000)->Arg(192000);
BENCHMARK_MAIN();
