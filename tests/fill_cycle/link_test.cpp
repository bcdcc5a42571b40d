// The fill cycle against a host publishing a ramp in another process, on the CPU clock: silence
// while no host runs, a prompt link, the ramp without gaps, and letting go and relinking when the
// host clears its ready flag or freezes.
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <memory>
#include <string>

namespace ob {
namespace {

using test::PublisherProcess;
using test::SampleBuffer;
using test::TestHost;

constexpr LineIndex kLine = 2;
constexpr uint32_t kFrames = 480;

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.line = kLine;
        // Link timers run on a tick source the test can move on, so freeze waits take no time.
        cycle->SetLinkTickSource([this] { return timeGetTime() + tickOffset.load(); });
        ASSERT_EQ(cycle->OnThreadCreate(host), S_OK);
    }
    void TearDown() override {
        if (cycle) {
            cycle->OnThreadDestroy();
        }
    }

    const CycleRecord& Cycle() {
        EXPECT_EQ(sample.Fill(*cycle, host), S_OK);
        return cycle->LastCycle();
    }
    // Runs cycles until the stream is linked at a cycle's end; the number of cycles, or -1.
    int CyclesUntilLinked(int limit) {
        for (int i = 1; i <= limit; ++i) {
            if (Cycle().linkedAtEnd) {
                return i;
            }
        }
        return -1;
    }
    // Runs cycles until the stream lets go; the record of that cycle.
    bool RunUntilLetGo(int limit, CycleRecord& letGo) {
        for (int i = 0; i < limit; ++i) {
            const CycleRecord& rec = Cycle();
            if (rec.linkedAtStart && !rec.linkedAtEnd) {
                letGo = rec;
                return true;
            }
        }
        return false;
    }

    // Whether output frame i lies next to the ramp's step from 32767 to -32768: interpolating
    // across that step gives values between, which are no fault of the copy.
    bool NearSignedWrap(uint32_t i) const {
        bool high = false;
        bool low = false;
        const uint32_t first = i >= 3 ? i - 3 : 0;
        const uint32_t last = i + 2 < kFrames ? i + 2 : kFrames - 1;
        for (uint32_t j = first; j <= last; ++j) {
            high = high || (sample.Left(j) >= 0x7FF0 && sample.Left(j) <= 0x7FFF);
            low = low || (sample.Left(j) >= 0x8000 && sample.Left(j) <= 0x800F);
        }
        return high && low;
    }

    // Checks that `cycles` linked cycles bring the ramp without gaps: inside a buffer each frame
    // rises by one at 100 percent and by 0 to 2 when stretched; across buffers the next buffer
    // starts one frame after the last one ended, except after a jump of the read position.
    void ExpectRampWithoutGaps(int cycles) {
        bool havePrevious = false;
        uint16_t previousLast = 0;
        int copied = 0;
        for (int c = 0; c < cycles; ++c) {
            const CycleRecord& rec = Cycle();
            ASSERT_TRUE(rec.linkedAtEnd) << "cycle " << c;
            if (!rec.copied) {
                EXPECT_TRUE(rec.muon) << "cycle " << c;
                EXPECT_TRUE(sample.Zero(1920));
                havePrevious = false;
                continue;
            }
            ++copied;
            for (uint32_t i = 0; i < kFrames; ++i) {
                ASSERT_EQ(sample.Left(i), sample.Right(i)) << "cycle " << c << " frame " << i;
            }
            for (uint32_t i = 1; i < kFrames; ++i) {
                const auto rise = static_cast<uint16_t>(sample.Left(i) - sample.Left(i - 1));
                if (rec.percent == 100) {
                    ASSERT_EQ(rise, 1) << "cycle " << c << " frame " << i;
                } else if (!NearSignedWrap(i)) {
                    ASSERT_LE(rise, 2) << "cycle " << c << " frame " << i << " " << rec.percent;
                }
            }
            // The last frame is the last source frame: the buffer spans src_size bytes exactly.
            EXPECT_EQ(static_cast<uint16_t>(sample.Left(kFrames - 1) - sample.Left(0)),
                      rec.srcSize / 4 - 1)
                << "cycle " << c;
            if (havePrevious && !rec.resynced) {
                EXPECT_EQ(static_cast<uint16_t>(sample.Left(0) - previousLast), 1)
                    << "gap before cycle " << c;
            }
            previousLast = sample.Left(kFrames - 1);
            havePrevious = true;
        }
        EXPECT_GT(copied, cycles * 9 / 10);
    }

    std::atomic<uint32_t> tickOffset{0};
    TestHost host;
    std::unique_ptr<FillCycle> cycle = std::make_unique<FillCycle>();
    SampleBuffer sample{1920};
};

TEST_F(LinkTest, SilenceWithoutHostThenAPromptLinkAndTheRampWithoutGaps) {
    // No host: 30 cycles (300 ms) of silence, attempts no more often than every 200 ms.
    for (int i = 0; i < 30; ++i) {
        const CycleRecord& rec = Cycle();
        ASSERT_FALSE(rec.linkedAtEnd);
        EXPECT_TRUE(sample.Zero(1920));
        EXPECT_EQ(sample.stamp.actualLength, 1920);
        EXPECT_EQ(rec.w, 0u);
        EXPECT_EQ(rec.delay, 0u);
        EXPECT_EQ(rec.percent, 100);
        EXPECT_EQ(rec.srcSize, 0u);
    }
    EXPECT_LE(cycle->Link().Attempts(), 3u);
    EXPECT_GE(cycle->Link().Attempts(), 2u);

    PublisherProcess publisher(kLine, "ObFillCycleTestLink");
    ASSERT_TRUE(publisher.WaitPublished());
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    ASSERT_GT(CyclesUntilLinked(100), 0);
    QueryPerformanceCounter(&t1);
    const double ms =
        1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
    EXPECT_LE(ms, 300.0) << "the retry timer is 200 ms";
    EXPECT_EQ(test::ReaderCount(kLine), 1);

    ExpectRampWithoutGaps(150);
    int32_t readers = 0;
    std::string client;
    ASSERT_TRUE(cycle->Link().ReadSharedFields(readers, client));
    EXPECT_EQ(client, "fill_cycle_tests.exe");

    EXPECT_EQ(cycle->OnThreadDestroy(), S_OK);
    EXPECT_FALSE(cycle->Link().Linked());
    EXPECT_EQ(test::ReaderCount(kLine), 0);
}

TEST_F(LinkTest, AHostClearingItsReadyFlagIsLetGoAndRelinked) {
    PublisherProcess publisher(kLine, "ObFillCycleTestReady");
    ASSERT_TRUE(publisher.WaitPublished());
    ASSERT_GT(CyclesUntilLinked(40), 0);
    ExpectRampWithoutGaps(20);

    publisher.SetUnready(true);
    CycleRecord letGo;
    ASSERT_TRUE(RunUntilLetGo(50, letGo));
    EXPECT_NE(letGo.w, 0u);
    EXPECT_EQ(letGo.delay, 0u);
    EXPECT_EQ(letGo.srcSize, 0u);
    EXPECT_EQ(letGo.percent, 100);
    EXPECT_TRUE(sample.Zero(1920));
    EXPECT_EQ(cycle->Link().ReadPosition(), 0u);
    EXPECT_EQ(test::ReaderCount(kLine), 0);
    for (int i = 0; i < 25; ++i) {
        ASSERT_FALSE(Cycle().linkedAtEnd);
        EXPECT_TRUE(sample.Zero(1920));
    }

    publisher.SetUnready(false);
    ASSERT_GT(CyclesUntilLinked(40), 0);
    // From read position 0 the first linked cycle finds a long lag and jumps behind the writer.
    ExpectRampWithoutGaps(60);
    EXPECT_EQ(test::ReaderCount(kLine), 1);

    // The stream's destruction lets go as well.
    cycle.reset();
    EXPECT_EQ(test::ReaderCount(kLine), 0);
}

TEST_F(LinkTest, AFrozenHostIsLetGoHeldOffAndRelinked) {
    PublisherProcess publisher(kLine, "ObFillCycleTestFreeze");
    ASSERT_TRUE(publisher.WaitPublished());
    ASSERT_GT(CyclesUntilLinked(40), 0);
    ExpectRampWithoutGaps(20);

    publisher.SetFrozen(true);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Cycle().linkedAtEnd);
    }
    tickOffset += 5000;
    CycleRecord letGo;
    ASSERT_TRUE(RunUntilLetGo(5, letGo));
    EXPECT_EQ(cycle->Link().Status(), LinkStatus::Frozen);
    EXPECT_EQ(test::ReaderCount(kLine), 0);

    // The host moves again, but no attempt comes for 5000 ms.
    publisher.SetFrozen(false);
    const uint32_t attempts = cycle->Link().Attempts();
    for (int i = 0; i < 30; ++i) {
        ASSERT_FALSE(Cycle().linkedAtEnd);
        EXPECT_TRUE(sample.Zero(1920));
    }
    EXPECT_EQ(cycle->Link().Attempts(), attempts);
    tickOffset += 5000;
    ASSERT_EQ(CyclesUntilLinked(3), 1);
    ExpectRampWithoutGaps(40);
}

} // namespace
} // namespace ob
