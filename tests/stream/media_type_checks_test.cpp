// The pin's checks of callers' media types and format blocks, natively.
#include "stream/media_type_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ob {
namespace {

// A caller's type of 48000 Hz stereo 16-bit PCM, with its own 18-byte block.
struct Type {
    // The block starts as zeros and Set fills in just the channels, rate and bits. The format tag,
    // byte rate and block align stay 0, so the accepted cases also show that the check does not
    // depend on them.
    std::vector<uint8_t> block = std::vector<uint8_t>(18);
    MediaTypeFields fields{
        kMediaTypeAudio, kMediaSubtypePcm, kFormatWaveFormatEx, true, nullptr, 18};
    explicit Type(uint32_t rate = 48000, uint16_t channels = 2, uint16_t bits = 16) {
        fields.formatBlock = block.data();
        Set(rate, channels, bits);
    }
    Type(const Type&) = delete; // the fields point into this object
    // Writes at the byte offsets of the Windows wave format: channels at 2, rate at 4, bits at 14.
    // The bits end at byte 16, which is why a 16-byte block is enough for a connection and 15
    // bytes are not. Copying bytes avoids assuming any alignment of the vector.
    void Set(uint32_t rate, uint16_t channels, uint16_t bits) {
        const WaveFormatFields w = PcmWaveFields(rate, channels, bits);
        std::memcpy(&block[2], &w.channels, 2);
        std::memcpy(&block[4], &w.samplesPerSec, 4);
        std::memcpy(&block[14], &w.bitsPerSample, 2);
    }
};

TEST(MediaTypeChecks, ConnectionTypeTellsWhyItIsRefused) {
    const FormatTable table;
    const FormatEntry current = table.Current();
    struct Case {
        const char* name;
        void (*change)(Type&);
        TypeCheck expected;
    };
    // Each case departs from the accepted type in one respect, so the expected reason cannot come
    // from another check.
    const Case cases[] = {
        {"as offered", [](Type&) {}, TypeCheck::Accepted},
        {"not audio", [](Type& t) { t.fields.majorType = kMediaSubtypePcm; },
         TypeCheck::NotAudioPcm},
        {"not PCM", [](Type& t) { t.fields.subtype = ClassId{}; }, TypeCheck::NotAudioPcm},
        {"variable size", [](Type& t) { t.fields.fixedSizeSamples = false; },
         TypeCheck::VariableSize},
        {"no block", [](Type& t) { t.fields.formatBlock = nullptr; }, TypeCheck::NoFormatBlock},
        {"15 bytes", [](Type& t) { t.fields.formatBytes = 15; }, TypeCheck::ShortFormatBlock},
        {"16 bytes", [](Type& t) { t.fields.formatBytes = 16; }, TypeCheck::Accepted},
        // Only the first 16 bytes are read: the length alone is looked at.
        {"the largest wave format", [](Type& t) { t.fields.formatBytes = 18 + 0xFFFF; },
         TypeCheck::Accepted},
        {"2^31 bytes", [](Type& t) { t.fields.formatBytes = 0x80000000u; },
         TypeCheck::LongFormatBlock},
        {"other format type", [](Type& t) { t.fields.formatType = ClassId{}; },
         TypeCheck::Accepted},
        {"44100 Hz", [](Type& t) { t.Set(44100, 2, 16); }, TypeCheck::OtherFormat},
        {"no channels", [](Type& t) { t.Set(48000, 0, 16); }, TypeCheck::OtherFormat},
        {"7 bits", [](Type& t) { t.Set(48000, 2, 7); }, TypeCheck::OtherFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps one change from leaking into the next.
        Type t;
        c.change(t);
        EXPECT_EQ(CheckConnectionType(t.fields, current), c.expected);
    }
}

TEST(MediaTypeChecks, FormatRequestTakesOnlyTheRateOfAWaveBlock) {
    struct Case {
        const char* name;
        uint32_t rate;
        uint32_t formatBytes;
        bool stopped;
        FormatRequest expected;
        uint32_t rateAfter;
    };
    // The rate occupies bytes 4 to 7, so a block of 8 bytes can carry a request while one of 7
    // cuts the rate short. In the cases that are not taken, the rate stays at the default 48000.
    const Case cases[] = {
        {"44100 Hz", 44100, 18, true, FormatRequest::Changed, 44100},
        {"8-byte block", 44100, 8, true, FormatRequest::Changed, 44100},
        {"7-byte block", 44100, 7, true, FormatRequest::NoMatch, 48000},
        {"running", 44100, 18, false, FormatRequest::NotStopped, 48000},
        {"0 Hz", 0, 18, true, FormatRequest::RateRefused, 48000},
        {"0xFFFFFFFF Hz", 0xFFFFFFFF, 18, true, FormatRequest::RateRefused, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatTable table;
        // One channel and 8 bits differ from the table's 2 and 16, so taking them over by mistake
        // would show in the channel check below.
        Type t(c.rate, 1, 8); // channels and bits of a request are not taken
        t.fields.formatBytes = c.formatBytes;
        EXPECT_EQ(ApplyFormatRequest(table, t.fields, c.stopped), c.expected);
        EXPECT_EQ(table.Current().sampleRate, c.rateAfter);
        EXPECT_EQ(table.Current().channels, 2u);
    }
    // Under a host's format every request keeps it, running or not.
    const HostFormat host{22050, 1, 16, 200000, 80};
    FormatTable seeded(FilterSettings{}, host);
    // The request comes while not stopped, yet the answer is KeptHostFormat rather than
    // NotStopped: the host's format is considered first. The temporary Type lives until the end of
    // the full expression, so its block is still valid during the call.
    EXPECT_EQ(ApplyFormatRequest(seeded, Type(96000).fields, false), FormatRequest::KeptHostFormat);
    EXPECT_EQ(seeded.Current().sampleRate, 22050u);
}

TEST(MediaTypeChecks, CapsIndexAndRecord) {
    EXPECT_EQ(ClassifyCapsIndex(-1), CapsIndex::Negative);
    EXPECT_EQ(ClassifyCapsIndex(INT32_MIN), CapsIndex::Negative);
    EXPECT_EQ(ClassifyCapsIndex(0), CapsIndex::Row);
    // The last row is 6 and the first index past the end is 7; a change in the number of rows
    // moves both limits.
    EXPECT_EQ(ClassifyCapsIndex(6), CapsIndex::Row);
    EXPECT_EQ(ClassifyCapsIndex(7), CapsIndex::PastEnd);
    EXPECT_EQ(ClassifyCapsIndex(INT32_MAX), CapsIndex::PastEnd);

    const FormatTable table;
    const AudioCapsFields caps = CapsOfRow(table.Row(6));
    EXPECT_TRUE(SameClassId(caps.guid, kFormatWaveFormatEx));
    // Minimum and granularity both equal the row's own rate, so the record describes that one rate
    // and not a range.
    EXPECT_EQ(caps.minimumSampleFrequency, 192000u);
    EXPECT_EQ(caps.sampleFrequencyGranularity, 192000u);
    EXPECT_EQ(caps.maximumChannels, 2u);
    EXPECT_EQ(caps.bitsPerSampleGranularity, 16u);
}

TEST(MediaTypeChecks, WaveFieldsTruncateTo16Bits) {
    const WaveFormatFields w = PcmWaveFields(96000, 6, 24);
    EXPECT_EQ(w.formatTag, 1);
    // 6 channels of 3 bytes give 18 bytes per frame, and 96000 * 18 = 1728000 bytes per second.
    EXPECT_EQ(w.blockAlign, 18);
    EXPECT_EQ(w.avgBytesPerSec, 1728000u);
    EXPECT_EQ(w.cbSize, 0);
    // 0x10002 channels lose their upper half and become 2. The block align ends as 4 as well,
    // whether it is computed before or after the cut, since 0x20004 also keeps 4 in its low 16
    // bits.
    const WaveFormatFields wide = PcmWaveFields(48000, 0x10002, 16);
    EXPECT_EQ(wide.channels, 2);
    EXPECT_EQ(wide.blockAlign, 4);
}

} // namespace
} // namespace ob
