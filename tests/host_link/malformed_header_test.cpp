// Headers that break the host's promises: the reader refuses or lets go, never reads outside the
// views it mapped and never divides by a field it has not checked.
#include "host_link/line_link.h"
#include "obaudio/host_publisher.h"
#include "stream/scratch_buffer.h"
#include "stream/stretch_copy.h"
#include "tests/host_link/host_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using ob::LinkStatus;
using ob::test::HeaderObserver;
namespace o = ob::header_offset;

constexpr ob::LineIndex kLine = 3;
const ob::FormatEntry kStream{48000, 2, 16, 100000, 1920, 100};

class MalformedHeader : public ::testing::Test {
public: // the case table breaks the header through the fixture
    void SetUp() override {
        ASSERT_EQ(host_.Publish(kLine, ob::host::PublishedFormat{}), ob::host::PublishError::None);
        host_.SetReady(true);
    }
    void Set32(size_t offset, uint32_t value) {
        ob::StoreShared32(host_.HeaderBytes(), offset, value);
    }
    void Set16(size_t offset, uint16_t value) {
        std::memcpy(host_.HeaderBytes() + offset, &value, 2);
    }
    ob::host::HostPublisher host_;
};

TEST_F(MalformedHeader, IsRefusedWithNothingLeftOpen) {
    struct Case {
        const char* what;
        void (*breakIt)(MalformedHeader&);
        LinkStatus status;
    };
    const Case cases[] = {
        {"ring size 0", [](MalformedHeader& t) { t.Set32(o::kRingSize, 0); },
         LinkStatus::MalformedHeader},
        {"ring size 2^31", [](MalformedHeader& t) { t.Set32(o::kRingSize, 0x80000000u); },
         LinkStatus::MalformedHeader},
        {"ring longer than the data mapping",
         [](MalformedHeader& t) { t.Set32(o::kRingSize, 192000u * 4); }, LinkStatus::NoDataMapping},
        {"block align 0", [](MalformedHeader& t) { t.Set16(o::kBlockAlign, 0); },
         LinkStatus::MalformedHeader},
        {"byte rate 0", [](MalformedHeader& t) { t.Set32(o::kAvgBytesPerSec, 0); },
         LinkStatus::MalformedHeader},
        {"write position at the ring size",
         [](MalformedHeader& t) { t.Set32(o::kWritePosition, 192000); },
         LinkStatus::MalformedHeader},
        {"data mapping name without NUL",
         [](MalformedHeader& t) {
             std::memset(t.host_.HeaderBytes() + o::kDataMappingName, 'x', ob::kHeaderTextChars);
         },
         LinkStatus::MalformedHeader},
        {"data mapping name of another object",
         [](MalformedHeader& t) {
             std::strcpy(reinterpret_cast<char*>(t.host_.HeaderBytes() + o::kDataMappingName),
                         "ObAudioCaptureNoSuchRing");
         },
         LinkStatus::NoDataMapping},
        {"ring below one and a half buffers",
         [](MalformedHeader& t) { t.Set32(o::kRingSize, 2876); }, LinkStatus::MalformedHeader},
    };
    std::vector<uint8_t> pristine(host_.HeaderBytes(), host_.HeaderBytes() + ob::kAudioHeaderBytes);
    HeaderObserver header(kLine);
    const DWORD handlesBefore = ob::test::SettledHandleCount();
    for (const Case& c : cases) {
        std::memcpy(host_.HeaderBytes(), pristine.data(), pristine.size());
        c.breakIt(*this);
        ob::LineLink link;
        EXPECT_FALSE(link.TryLink(kLine, kStream)) << c.what;
        EXPECT_EQ(link.Status(), c.status) << c.what;
        link.Unlink();
        EXPECT_EQ(header.ReaderCount(), 0) << c.what;
        EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore) << c.what;
    }
}

// A ring size that grows while the ready flag stays set: the cycle's check catches it and every
// ring access stays within the length mapped at link time.
TEST_F(MalformedHeader, ARingThatGrowsWhileReadyIsNeverReadPastTheMapping) {
    ob::LineLink link;
    ASSERT_TRUE(link.TryLink(kLine, kStream));
    ASSERT_TRUE(link.Linked());
    const uint32_t mapped = link.RingLength();
    EXPECT_EQ(mapped, 192000u);

    Set32(o::kRingSize, 192000u * 8);
    Set32(o::kWritePosition, 192000u * 7);
    const ob::CycleFields f = link.ReadCycleFields();
    EXPECT_EQ(f.ringSize, 192000u * 8);
    EXPECT_FALSE(ob::CycleFieldsUsable(f, link.RingLength(), link.ReadPosition(), 1920));
    EXPECT_EQ(link.RingLength(), mapped);

    // Even a copy asked for at the edge of the mapping stays inside it.
    ob::ScratchBuffer scratch;
    std::vector<uint8_t> out(1956);
    const ob::RingView ring{link.Ring(), link.RingLength(), f.blockAlign, f.avgBytesPerSec};
    EXPECT_EQ(ob::StretchCopy(ring, scratch, out.data(), 1920, mapped - 4, 1956), 1956);

    // Letting go and linking again maps the new size, which the data mapping does not hold.
    link.Unlink();
    EXPECT_FALSE(link.TryLink(kLine, kStream) && link.Linked());
    EXPECT_EQ(link.Status(), LinkStatus::NoDataMapping);
    link.Unlink();
}

TEST_F(MalformedHeader, AReadPositionOutsideASmallerRingIsBroughtInside) {
    ob::LineLink link;
    ASSERT_TRUE(link.TryLink(kLine, kStream));
    link.SetReadPosition(150000);
    link.Unlink();
    // The host publishes again with a smaller ring.
    host_.Close();
    ob::host::PublishedFormat small;
    small.ringBytes = 96000;
    ASSERT_EQ(host_.Publish(kLine, small), ob::host::PublishError::None);
    host_.SetReady(true);
    ASSERT_TRUE(link.TryLink(kLine, kStream));
    ASSERT_TRUE(link.Linked());
    EXPECT_EQ(link.RingLength(), 96000u);
    EXPECT_EQ(link.ReadPosition(), 0u);
    // A position that still fits is kept.
    link.SetReadPosition(4000);
    link.Unlink();
    ASSERT_TRUE(link.TryLink(kLine, kStream));
    EXPECT_EQ(link.ReadPosition(), 4000u);
}

TEST_F(MalformedHeader, ProbeTakesTheHeaderFieldsAsTheyAre) {
    Set32(o::kSamplesPerSec, 0);
    Set32(o::kReady, 0);
    const std::optional<ob::HostFormat> f = ob::ProbeHostFormat(kLine);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->sampleRate, 0u);
    Set32(o::kFormatVersion, 229);
    EXPECT_FALSE(ob::ProbeHostFormat(kLine).has_value());
}

// A host thread that ended while holding the header mutex leaves it abandoned: the reader takes
// it as acquired and links.
TEST_F(MalformedHeader, AnAbandonedHeaderMutexIsTakenAsAcquired) {
    char name[ob::kMutexNameChars];
    ob::FormatMutexName("ObAudioCaptureHeader(3)", name);
    std::thread holder([&] {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        WaitForSingleObject(mutex, INFINITE);
        CloseHandle(mutex); // ends without ReleaseMutex
    });
    holder.join();
    ob::LineLink link;
    ASSERT_TRUE(link.TryLink(kLine, kStream));
    ASSERT_TRUE(link.Linked());
    EXPECT_EQ(host_.ReaderCount(), 1);
    link.Unlink();
    EXPECT_EQ(host_.ReaderCount(), 0);
}

} // namespace
