// StretchCopy over a ring of exactly the mapped length, with arbitrary ring sizes, block aligns,
// read positions and lengths: the sanitizers report any read outside the ring or write outside
// the output. The copy through the scratch buffer and the one read straight from the ring must
// also agree byte for byte.
#include "stream/stretch_copy.h"
#include "tests/fuzz/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Lengths mostly near the ring's, sometimes anything up to a few rings long.
uint32_t Length(uint32_t raw, uint32_t ringSize) {
    const uint32_t limit = (raw & 0x80000000u) ? 4 * ringSize + 64 : ringSize + 8;
    return raw % (limit + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ob::fuzz::ByteReader in{data, size};
    const uint32_t ringSize = in.Take32() % 20000;
    const uint32_t alignRaw = in.Take32();
    const uint32_t blockAlign = (alignRaw & 3) ? 4 : alignRaw >> 8;
    const uint32_t avgBytesPerSec = in.Take32() % (1u << 20);
    const uint32_t readPosRaw = in.Take32();
    const uint32_t readPos = (readPosRaw & 1) ? readPosRaw : readPosRaw % (ringSize + 1);
    const uint32_t srcSize = Length(in.Take32(), ringSize);
    const uint32_t dstSize = Length(in.Take32(), ringSize);
    const uint32_t scratchRaw = in.Take32();

    // Exactly ringSize bytes on the heap: one byte further is a finding.
    std::vector<uint8_t> ring(ringSize);
    for (uint32_t i = 0; i < ringSize; ++i) {
        ring[i] = in.size > 0 ? in.data[i % in.size] : static_cast<uint8_t>(i * 131);
    }
    const ob::RingView view{ring.empty() ? nullptr : ring.data(), ringSize, blockAlign,
                            avgBytesPerSec};

    ob::ScratchBuffer scratch;
    if (scratchRaw & 1) {
        scratch.Allocate((scratchRaw >> 1) % (2 * ringSize + 16)); // a smaller or larger scratch
    }
    ob::ScratchBuffer none;
    none.Allocate(0); // as if the allocation had failed

    std::vector<uint8_t> a(dstSize, 0x5A);
    std::vector<uint8_t> b(dstSize, 0x5A);
    const int32_t ra = ob::StretchCopy(view, scratch, a.data(), dstSize, readPos, srcSize);
    const int32_t rb = ob::StretchCopy(view, none, b.data(), dstSize, readPos, srcSize);
    if (ra != static_cast<int32_t>(srcSize) || rb != ra || a != b) {
        std::abort();
    }
    if (scratch.Allocated() && scratch.Size() > ob::kMaxScratchBytes) {
        std::abort();
    }
    return 0;
}
