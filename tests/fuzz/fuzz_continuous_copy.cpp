// The continuous drift correction's linked cycle over a ring of exactly the mapped length, with
// arbitrary ring sizes, write positions, buffer lengths, rates, delay settings and lateness, for
// a few cycles in a row: the sanitizers report any read outside the ring or write outside the
// output, and the read position must stay inside the ring.
#include "stream/continuous_copy.h"
#include "tests/fuzz/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ob::fuzz::ByteReader in{data, size};
    const uint32_t ringSize = in.Take32() % 40000;
    const uint32_t prepared = in.Take32() % 8000;
    const uint32_t rate = in.Take32() % 200000;
    const uint32_t delayMs = in.Take32() % 2000;
    std::vector<uint8_t> ring(ringSize);
    for (uint32_t i = 0; i < ringSize; ++i) {
        ring[i] = static_cast<uint8_t>(i * 131);
    }
    const ob::RingView view{ring.empty() ? nullptr : ring.data(), ringSize, 4, rate * 4};
    ob::ContinuousCopy copy;
    if (!copy.Prepare(prepared)) {
        return 0;
    }
    uint32_t w = in.Take32();
    uint32_t r = ringSize == 0 ? 0 : in.Take32() % ringSize;
    double now = 0;
    for (int cycle = 0; cycle < 8 && in.size >= 12; ++cycle) {
        const uint32_t dst = in.Take32() % (prepared + 64);
        w += in.Take32() % (ringSize + 1);
        const uint32_t lateRaw = in.Take32();
        const double lateness = (lateRaw % 40000) / 1e6;
        now += 0.01 + lateness;
        std::vector<uint8_t> out(dst);
        const ob::ContinuousInput input{
            ringSize == 0 ? 0 : w % ringSize, r, rate * 4, rate, dst, delayMs, now, lateness,
            (lateRaw & 0x80000000u) != 0};
        const ob::ContinuousResult res = copy.Run(input, view, out.data());
        if (ringSize > 0 && res.readPosition >= ringSize) {
            std::abort();
        }
        r = res.readPosition;
    }
    return 0;
}
