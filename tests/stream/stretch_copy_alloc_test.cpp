// The stretch copy allocates nothing in a cycle but the scratch buffer's one block: every heap
// allocation of this test program is counted.
#include "stream/stretch_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Constant-initialized, so it is ready before any static constructor in the program allocates.
std::atomic<int> g_allocations{0};

void* Counted(std::size_t bytes) {
    ++g_allocations;
    // malloc(0) may return null, which the operators would take for a failure, so at least one
    // byte is requested.
    return std::malloc(bytes == 0 ? 1 : bytes);
}
} // namespace

void* operator new(std::size_t bytes) {
    if (void* p = Counted(bytes)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
    // Forwards to the single-object form, so an array allocation is counted once.
    return operator new(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return Counted(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return Counted(bytes);
}
// Every replaced new draws from malloc, so every form of delete has to release with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

TEST(StretchCopy, AllocatesOnlyTheScratchBufferOnce) {
    std::vector<uint8_t> ring(4096, 7);
    std::vector<uint8_t> out(2000);
    const ob::RingView view{ring.data(), 4096, 4, 192000};
    ob::ScratchBuffer scratch;
    struct Call {
        // The equal-length calls, such as 1920 at 3000, are plain copies even across the ring's
        // end. The fifth call is the first to interpolate over it: 3000 + 1956 exceeds 4096.
        uint32_t readPos, srcSize;
    } const calls[] = {{0, 1920},    {3000, 1920}, {0, 1956},    {100, 1904},
                       {3000, 1956}, {3500, 1904}, {4000, 1936}, {9999, 7000}};
    // Read after the vectors are built, so their own allocations stay out of the difference.
    const int before = g_allocations;
    for (int round = 0; round < 10; ++round) {
        for (const auto& c : calls) {
            ob::StretchCopy(view, scratch, out.data(), 1920, c.readPos, c.srcSize);
        }
    }
    EXPECT_EQ(g_allocations - before, 1); // the scratch buffer, at the first wrapped block
    EXPECT_TRUE(scratch.Allocated());
}

} // namespace
