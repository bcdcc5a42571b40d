#pragma once
// Reads a fuzzer's input as 32-bit values in the machine's byte order; past the end it reads
// zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ob::fuzz {

struct ByteReader {
    const uint8_t* data;
    size_t size;

    uint32_t Take32() {
        uint32_t v = 0;
        const size_t n = size < 4 ? size : 4;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

} // namespace ob::fuzz
