// A stream paused over a host's restart: while it did not run, the host ended and another one
// published the line with another ring or format. When it runs again it lets go at once and plays
// the new ring, or silence for a format it cannot stream; never the rest of the old ring, never
// the new audio as if it were in the old format. A host that keeps the ring and the format keeps
// the paused stream linked.
#include "host_link/audio_header.h"
#include "obaudio/host_publisher.h"
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace ob {
namespace {

using test::SampleBuffer;
using test::TestHost;

constexpr LineIndex kLine = 1;
constexpr int64_t kA = 100000;
constexpr uint8_t kOldAudio = 0x7A;
constexpr uint8_t kNewAudio = 0x3C;

class RestartFixture {
protected:
    void Start() {
        ASSERT_EQ(old_.Publish(kLine, host::PublishedFormat{}), host::PublishError::None);
        old_.SetReady(true);
        host_.line = kLine;
        host_.hasClock = true;
        ASSERT_EQ(cycle_.OnThreadCreate(host_), S_OK);
        for (int i = 0; i < 5; ++i) {
            Cycle(old_, kOldAudio);
        }
        ASSERT_TRUE(cycle_.LastCycle().copied);
        ASSERT_TRUE(Holds(kOldAudio));
    }
    void Stop() { cycle_.OnThreadDestroy(); }

    // Writes one buffer through writer when it publishes, then runs one cycle at its due time.
    const CycleRecord& Cycle(host::HostPublisher& writer, uint8_t audio) {
        if (writer.Published()) {
            const std::vector<uint8_t> bytes(1920, audio);
            writer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        host_.streamTime = due_;
        due_ += kA;
        EXPECT_EQ(sample_.Fill(cycle_, host_), S_OK);
        return cycle_.LastCycle();
    }
    // Whether every byte of the buffer is value.
    bool Holds(uint8_t value) const {
        return std::all_of(sample_.bytes.begin(), sample_.bytes.begin() + 1920,
                           [value](uint8_t b) { return b == value; });
    }
    bool Contains(uint8_t value) const {
        return std::find(sample_.bytes.begin(), sample_.bytes.begin() + 1920, value) !=
               sample_.bytes.begin() + 1920;
    }
    // The ring the header names.
    static std::string RingName(const host::HostPublisher& p) {
        return reinterpret_cast<const char*>(p.HeaderBytes() + header_offset::kDataMappingName);
    }

    host::HostPublisher old_;
    host::HostPublisher next_;
    TestHost host_;
    FillCycle cycle_;
    SampleBuffer sample_{1920};
    int64_t due_ = 0;
};

struct ChangeCase {
    const char* name;
    host::PublishedFormat format;
    bool streams; // the stream's 48000 Hz 16-bit stereo can play it
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

host::PublishedFormat Changed(void (*change)(host::PublishedFormat&)) {
    host::PublishedFormat f;
    change(f);
    return f;
}

class PausedOverARestart : public RestartFixture, public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

TEST_P(PausedOverARestart, LetsGoAtOnceAndPlaysOnlyWhatTheNewHostWrote) {
    const ChangeCase& c = GetParam();
    // The stream is paused: no cycle runs while the host ends and the next one publishes. The
    // paused stream still holds the old ring, which must not keep the new host from its own.
    old_.Close();
    ASSERT_EQ(next_.Publish(kLine, c.format), host::PublishError::None);
    next_.SetReady(true);
    EXPECT_EQ(RingName(next_), next_.RingName());
    if (c.format.dataMappingName.empty()) {
        EXPECT_EQ(next_.RingName(), "ObAudioCaptureData(1)#2")
            << "the paused stream holds the first";
    }
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> bytes(1920, kNewAudio);
        ASSERT_TRUE(next_.Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }

    const CycleRecord& first = Cycle(next_, kNewAudio);
    EXPECT_TRUE(first.linkedAtStart);
    EXPECT_FALSE(first.linkedAtEnd) << "the stream read on in the replaced ring";
    EXPECT_EQ(cycle_.Link().Status(), LinkStatus::Replaced);
    EXPECT_TRUE(Holds(0));

    int firstCopy = -1;
    for (int i = 1; i <= 30; ++i) {
        const CycleRecord& rec = Cycle(next_, kNewAudio);
        ASSERT_FALSE(Contains(kOldAudio)) << "cycle " << i << " played the old ring";
        if (!c.streams) {
            ASSERT_FALSE(rec.linkedAtEnd) << "cycle " << i;
            ASSERT_TRUE(Holds(0)) << "cycle " << i << " played audio of another format";
            continue;
        }
        if (rec.copied) {
            ASSERT_TRUE(Holds(kNewAudio)) << "cycle " << i;
            firstCopy = firstCopy < 0 ? i : firstCopy;
        }
    }
    if (c.streams) {
        EXPECT_EQ(firstCopy, 1) << "the next attempt maps the new ring at once";
        EXPECT_EQ(cycle_.Link().RingLength(), c.format.ringBytes);
        EXPECT_EQ(next_.ReaderCount(), 1);
    } else {
        EXPECT_EQ(cycle_.Link().Status(), LinkStatus::FormatMismatch);
        EXPECT_EQ(next_.ReaderCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , PausedOverARestart,
    ::testing::Values(
        ChangeCase{"RingOfAnotherName",
                   Changed([](host::PublishedFormat& f) { f.dataMappingName = "ObReplacedRing"; }),
                   true},
        ChangeCase{"LargerRingOfTheSameName",
                   Changed([](host::PublishedFormat& f) { f.ringBytes = 384000; }), true},
        ChangeCase{"SmallerRingOfTheSameName",
                   Changed([](host::PublishedFormat& f) { f.ringBytes = 96000; }), true},
        ChangeCase{"Rate44100", Changed([](host::PublishedFormat& f) { f.sampleRate = 44100; }),
                   false},
        ChangeCase{"Mono", Changed([](host::PublishedFormat& f) { f.channels = 1; }), false},
        ChangeCase{"EightBits", Changed([](host::PublishedFormat& f) { f.bitsPerSample = 8; }),
                   false},
        ChangeCase{"TwentyFourBits", Changed([](host::PublishedFormat& f) {
                       f.bitsPerSample = 24;
                       f.ringBytes = 288000;
                   }),
                   false}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

class PausedOverASameRingRestart : public RestartFixture, public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

TEST_F(PausedOverASameRingRestart, StaysLinkedAndReadsOnInTheKeptRing) {
    const uint32_t attempts = cycle_.Link().Attempts();
    old_.Close();
    ASSERT_EQ(next_.Publish(kLine, host::PublishedFormat{}), host::PublishError::None);
    EXPECT_EQ(RingName(next_), "ObAudioCaptureData(1)");
    EXPECT_EQ(next_.ReaderCount(), 1);
    next_.SetReady(true);
    // What the old host wrote and the stream had not read yet is still to come, then the new
    // host's audio, without a let-go in between.
    bool heardNew = false;
    for (int i = 0; i < 10; ++i) {
        const CycleRecord& rec = Cycle(next_, kNewAudio);
        ASSERT_TRUE(rec.linkedAtEnd) << "cycle " << i;
        heardNew = heardNew || (rec.copied && Holds(kNewAudio));
    }
    EXPECT_TRUE(heardNew);
    EXPECT_EQ(cycle_.Link().Attempts(), attempts);
}

// A ring that took another name because a paused stream held the first is the host's own: the
// next host with the same format keeps it, and the stream linked to it stays linked.
TEST_F(PausedOverASameRingRestart, ARingThatTookAnotherNameIsKeptByTheNextHost) {
    host::PublishedFormat larger;
    larger.ringBytes = 384000;
    old_.Close();
    ASSERT_EQ(next_.Publish(kLine, larger), host::PublishError::None);
    ASSERT_EQ(next_.RingName(), "ObAudioCaptureData(1)#2");
    next_.SetReady(true);
    for (int i = 0; i < 5; ++i) {
        Cycle(next_, kNewAudio);
    }
    ASSERT_TRUE(cycle_.LastCycle().copied);
    const uint32_t attempts = cycle_.Link().Attempts();

    next_.Close();
    host::HostPublisher third;
    ASSERT_EQ(third.Publish(kLine, larger), host::PublishError::None);
    EXPECT_EQ(third.RingName(), "ObAudioCaptureData(1)#2");
    EXPECT_EQ(third.ReaderCount(), 1);
    third.SetReady(true);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Cycle(third, kNewAudio).linkedAtEnd) << "cycle " << i;
    }
    EXPECT_TRUE(cycle_.LastCycle().copied);
    EXPECT_EQ(cycle_.Link().Attempts(), attempts);
}

} // namespace
} // namespace ob
