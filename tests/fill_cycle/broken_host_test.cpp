// A host in the test's own process that breaks its promises about the ring while a stream is
// linked: the cycle lets go, writes only silence inside the sample, and links again once the
// header is sound.
#include "host_link/audio_header.h"
#include "obaudio/host_publisher.h"
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace ob {
namespace {

using test::SampleBuffer;
using test::TestHost;

constexpr LineIndex kLine = 1;
// The step between due times: cycles run at 0, 100000, 200000 and so on.
constexpr int64_t kA = 100000;

class BrokenHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The format is published before the host is marked ready, so a stream that sees the ready
        // flag finds a complete header.
        ASSERT_EQ(publisher.Publish(kLine, host::PublishedFormat{}), host::PublishError::None);
        publisher.SetReady(true);
        host.line = kLine;
        host.hasClock = true;
        ASSERT_EQ(cycle.OnThreadCreate(host), S_OK);
    }
    void TearDown() override { cycle.OnThreadDestroy(); }

    // Writes one buffer of nonzero audio, then runs one cycle at its due time.
    const CycleRecord& Cycle() {
        // Nonzero bytes make copied audio distinguishable from the silence the tests look for.
        const std::vector<uint8_t> audio(1920, 0x5A);
        publisher.Write(audio.data(), static_cast<uint32_t>(audio.size()));
        host.streamTime = due;
        due += kA;
        EXPECT_EQ(sample.Fill(cycle, host), S_OK);
        return cycle.LastCycle();
    }
    void Store16(size_t offset, uint16_t value) {
        std::memcpy(publisher.HeaderBytes() + offset, &value, sizeof value);
    }

    host::HostPublisher publisher;
    TestHost host;
    FillCycle cycle;
    SampleBuffer sample{1920};
    int64_t due = 0;
};

TEST_F(BrokenHostTest, UnusableRingFieldsWhileLinkedAreLetGoAndRelinked) {
    // The lambdas capture h by reference, so the table can be built while h is still null. It must
    // be set before the first apply().
    uint8_t* h = nullptr;
    struct Breakage {
        const char* what;
        std::function<void()> apply;
    };
    // Each row spoils one field. 192000 is the first position past a ring of that size, whose last
    // valid one is 191999, and 2000 falls short of one and a half 1920-byte buffers, which is
    // 2880.
    const Breakage breakages[] = {
        {"ring size 0", [&] { StoreShared32(h, header_offset::kRingSize, 0); }},
        {"ring size beyond the mapped ring",
         [&] { StoreShared32(h, header_offset::kRingSize, 192000 + 4096); }},
        {"write position outside the ring",
         [&] { StoreShared32(h, header_offset::kWritePosition, 192000); }},
        {"block align 0", [&] { Store16(header_offset::kBlockAlign, 0); }},
        {"byte rate 0", [&] { StoreShared32(h, header_offset::kAvgBytesPerSec, 0); }},
        {"ring shorter than one and a half buffers",
         [&] { StoreShared32(h, header_offset::kRingSize, 2000); }},
    };
    h = publisher.HeaderBytes();
    // Gives the cycle time to link before the first breakage; the assertion below makes sure it
    // did.
    for (int i = 0; i < 3; ++i) {
        Cycle();
    }
    ASSERT_TRUE(cycle.LastCycle().linkedAtEnd);

    for (const Breakage& b : breakages) {
        SCOPED_TRACE(b.what);
        // A sound stretch first: linked and copying.
        for (int i = 0; i < 3; ++i) {
            Cycle();
        }
        ASSERT_TRUE(cycle.LastCycle().linkedAtEnd);
        ASSERT_TRUE(cycle.LastCycle().copied);

        // Position and header are saved while still sound, after the last ordinary write.
        const uint32_t w = publisher.WritePosition();
        std::vector<uint8_t> saved(publisher.HeaderBytes(),
                                   publisher.HeaderBytes() + kAudioHeaderBytes);
        b.apply();
        // Done by hand and not through Cycle(), which would first have the publisher write into
        // the ring with its header damaged.
        host.streamTime = due;
        due += kA;
        ASSERT_EQ(sample.Fill(cycle, host), S_OK);
        const CycleRecord& rec = cycle.LastCycle();
        // The cycle that meets the damage must let go itself: linked when it starts, unlinked when
        // it ends, with a full-length buffer of silence in between.
        EXPECT_TRUE(rec.linkedAtStart);
        EXPECT_FALSE(rec.linkedAtEnd);
        EXPECT_FALSE(rec.copied);
        EXPECT_TRUE(sample.Zero(1920));
        EXPECT_TRUE(sample.GuardIntact());
        EXPECT_EQ(sample.stamp.actualLength, 1920);

        // The host mends its header: the next cycle links at once and copies again.
        std::memcpy(publisher.HeaderBytes() + header_offset::kRingSize, &saved[20], 8);
        // saved is indexed from the start of the header, so the literal indexes here and above
        // must agree with kRingSize and kFormat.
        std::memcpy(publisher.HeaderBytes() + header_offset::kFormat, &saved[308], 18);
        StoreShared32(h, header_offset::kWritePosition, w);
        int relinkedAfter = 0;
        // Up to three tries are made so that a late link is reported as 2 or 3, and a link that
        // never returns as 0, where 1 is expected.
        for (int i = 1; i <= 3 && relinkedAfter == 0; ++i) {
            if (Cycle().linkedAtEnd) {
                relinkedAfter = i;
            }
        }
        EXPECT_EQ(relinkedAfter, 1);
    }
}

TEST_F(BrokenHostTest, ABufferSmallerThanTheFormatNeverReadsTheRingOrWritesPastIt) {
    for (int i = 0; i < 3; ++i) {
        Cycle();
    }
    ASSERT_TRUE(cycle.LastCycle().copied);
    // Taken after the last copying cycle, as the reference for the final check.
    const uint32_t r = cycle.Link().ReadPosition();

    // 1000 bytes cannot hold the 1920 written for one cycle.
    SampleBuffer small(1000);
    const std::vector<uint8_t> audio(1920, 0x5A);
    publisher.Write(audio.data(), static_cast<uint32_t>(audio.size()));
    host.streamTime = due;
    due += kA;
    ASSERT_EQ(small.Fill(cycle, host), S_OK);
    // Unlike a damaged header, a short buffer does not cost the link; the cycle only skips the
    // copy and delivers 1000 bytes of silence.
    EXPECT_TRUE(cycle.LastCycle().linkedAtEnd);
    EXPECT_FALSE(cycle.LastCycle().copied);
    EXPECT_EQ(small.stamp.actualLength, 1000);
    EXPECT_TRUE(small.Zero(1000));
    EXPECT_TRUE(small.GuardIntact());
    // An unmoved read position shows that the skipped cycle consumed nothing from the ring,
    // although new audio was waiting.
    EXPECT_EQ(cycle.Link().ReadPosition(), r);
}

} // namespace
} // namespace ob
