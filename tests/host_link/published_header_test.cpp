// What a host writes into its header and what it keeps when it takes over a line.
#include "obaudio/published_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ob::AudioHeader;
using ob::host::PublishedFormat;

// One format and the frame size PublishableBlockAlign must give for it. Zero can stand for a
// refusal because a frame of no bytes is never publishable.
struct FormatCase {
    const char* name;
    PublishedFormat format;
    uint32_t blockAlign; // 0: refused
};

// Sets four fields only; the delay, the buffer duration and the ring name keep their
// PublishedFormat defaults, so a test that needs others sets them on the result.
PublishedFormat Format(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t ring) {
    PublishedFormat f;
    f.sampleRate = rate;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.ringBytes = ring;
    return f;
}

TEST(PublishedHeader, AcceptsOnlyFormatsReadersCanUse) {
    // The frame size is channels times whole bytes per sample: 6 channels of 24 bits give 18, and
    // 18000 bytes hold 1000 such frames. 192002 bytes leave 2 over with 4-byte frames. A ring of
    // 0x7FFFFFFF bytes passes with 1-byte frames, one byte more is refused. At 0x7FFFFFFF Hz,
    // 4-byte frames need 8589934588 bytes a second, above the 32-bit limit of 4294967295.
    const FormatCase cases[] = {
        {"default", PublishedFormat{}, 4},
        {"24-bit 6 channels", Format(96000, 6, 24, 18 * 1000), 18},
        {"largest ring", Format(48000, 1, 8, 0x7FFFFFFFu), 1},
        {"no rate", Format(0, 2, 16, 192000), 0},
        {"no channels", Format(48000, 0, 16, 192000), 0},
        {"no bits", Format(48000, 2, 0, 192000), 0},
        {"bits not in bytes", Format(48000, 2, 12, 192000), 0},
        {"ring below a frame", Format(48000, 2, 16, 3), 0},
        {"ring of no whole frames", Format(48000, 2, 16, 192002), 0},
        {"ring of 2^31 bytes", Format(48000, 2, 16, 0x80000000u), 0},
        {"byte rate beyond 32 bits", Format(0x7FFFFFFFu, 2, 16, 192000), 0},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(ob::host::PublishableBlockAlign(c.format), c.blockAlign) << c.name;
    }
}

// A name set in the format replaces the one built from the line. The claim name is made from the
// line alone, so a ring name of the host's own choice does not change it.
TEST(PublishedHeader, NamesTheRingAndTheClaimOfTheLine) {
    PublishedFormat f;
    EXPECT_EQ(ob::host::DataMappingNameFor(2, f), "ObAudioCaptureData(2)");
    f.dataMappingName = "MyRing";
    EXPECT_EQ(ob::host::DataMappingNameFor(2, f), "MyRing");
    char claim[ob::kMappingNameChars];
    ob::host::FormatHostClaimName(3, claim);
    EXPECT_STREQ(claim, "ObAudioCaptureHost(3)");
}

TEST(PublishedHeader, WritesTheHostsFieldsAndLeavesTheReadyFlagAndTheReadersFields) {
    PublishedFormat f = Format(44100, 2, 16, 176400);
    f.delayMs = 80;
    f.avgTimePerFrame = 200000;
    AudioHeader wanted = ob::host::PublishedHeader(f, 4, "Ring");
    wanted.writePosition = 1764;

    // A previous host's header with a reader linked: every byte set.
    alignas(8) uint8_t shared[ob::kAudioHeaderBytes];
    // The fill makes a skipped byte show: a host field that WriteHostFields leaves out still reads
    // 0xA5 and fails the comparison below.
    std::memset(shared, 0xA5, sizeof shared);
    ob::StoreShared32(shared, ob::header_offset::kReady, 1);
    ob::StoreShared32(shared, ob::header_offset::kReaderCount, 2);
    std::memcpy(shared + ob::header_offset::kClientName, "rec.exe", 8);
    // Taken before the write, as the only record of what the kept bytes held.
    std::vector<uint8_t> before(shared, shared + sizeof shared);

    ob::host::WriteHostFields(shared, wanted);
    const auto* expected = reinterpret_cast<const uint8_t*>(&wanted);
    // Each byte must come from exactly one side. Those from the ready flag up to the ring size,
    // and from the client name to the end, keep their old value; the others must equal the wanted
    // struct, padding included.
    for (size_t i = 0; i < sizeof shared; ++i) {
        const bool readers = (i >= ob::header_offset::kReady && i < ob::header_offset::kRingSize) ||
                             i >= ob::header_offset::kClientName;
        EXPECT_EQ(shared[i], readers ? before[i] : expected[i]) << "byte " << i;
    }
    // The loop shows only that bytes were copied. These reads tie the offsets to the values: 44100
    // frames of 4 bytes make 176400 bytes a second.
    EXPECT_EQ(ob::LoadShared32(shared, ob::header_offset::kWritePosition), 1764u);
    EXPECT_EQ(ob::LoadShared32(shared, ob::header_offset::kSamplesPerSec), 44100u);
    EXPECT_EQ(ob::LoadShared32(shared, ob::header_offset::kAvgBytesPerSec), 176400u);
    EXPECT_EQ(ob::LoadShared16(shared, ob::header_offset::kBlockAlign), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(shared + ob::header_offset::kDataMappingName),
                 "Ring");
}

TEST(PublishedHeader, ReadersStayLinkedOnlyWhileRingAndFormatStay) {
    const PublishedFormat f;
    const AudioHeader wanted = ob::host::PublishedHeader(f, 4, "ObAudioCaptureData(0)");
    struct Change {
        const char* name;
        void (*apply)(AudioHeader&);
        bool keeps;
    };
    // Each change turns a copy of the wanted header into the one a previous host left. What a
    // reader can follow while linked may differ; what it mapped or checked at link time may not.
    // Index 20 of the ring name is its closing parenthesis, so a difference in the last character
    // is enough.
    const Change changes[] = {
        {"nothing", [](AudioHeader&) {}, true},
        {"delay and buffer duration",
         [](AudioHeader& h) {
             h.delayMs = 50;
             h.avgTimePerFrame = 50000;
         },
         true},
        {"write position and ready flag",
         [](AudioHeader& h) {
             h.writePosition = 400;
             h.ready = 1;
         },
         true},
        {"ring size", [](AudioHeader& h) { h.ringSize = 96000; }, false},
        {"ring name", [](AudioHeader& h) { h.dataMappingName[20] = '1'; }, false},
        {"version", [](AudioHeader& h) { h.formatVersion = 229; }, false},
        {"rate",
         [](AudioHeader& h) {
             h.format.nSamplesPerSec = 44100;
             h.format.nAvgBytesPerSec = 176400;
         },
         false},
        {"byte rate only", [](AudioHeader& h) { h.format.nAvgBytesPerSec = 1; }, false},
        {"channels", [](AudioHeader& h) { h.format.nChannels = 1; }, false},
        {"bits", [](AudioHeader& h) { h.format.wBitsPerSample = 24; }, false},
        {"block align", [](AudioHeader& h) { h.format.nBlockAlign = 8; }, false},
        // A name with no NUL in its field is compared within the field, and differs.
        {"unterminated name",
         [](AudioHeader& h) { std::memset(h.dataMappingName, 'x', sizeof h.dataMappingName); },
         false},
    };
    for (const Change& c : changes) {
        AudioHeader previous = wanted;
        c.apply(previous);
        EXPECT_EQ(ob::host::KeepsReadersLinked(previous, wanted), c.keeps) << c.name;
    }
    // Only the name counts here, and its case matters: a lower-case first letter makes another
    // ring, while a ring size of 1 under the same name does not.
    AudioHeader renamed = wanted;
    renamed.dataMappingName[0] = 'o';
    EXPECT_FALSE(ob::host::NamesSameRing(renamed, wanted));
    renamed.ringSize = 1;
    renamed.dataMappingName[0] = 'O';
    EXPECT_TRUE(ob::host::NamesSameRing(renamed, wanted));
}

TEST(PublishedHeader, GoesOnFromAPreviousWritePositionOnlyInsideTheRingOnAFrame) {
    struct Case {
        uint32_t previous;
        uint32_t continued;
    };
    // 191996 is the last frame start in a ring of 192000 bytes with 4-byte frames. 192000 is
    // already outside, 0xFFFFFFFC is on a frame but far outside, and 1922 lies 2 bytes into a
    // frame; these three start again at 0.
    const Case cases[] = {{0, 0},      {1920, 1920},     {191996, 191996},
                          {192000, 0}, {0xFFFFFFFCu, 0}, {1922, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ob::host::ContinuedWritePosition(c.previous, 192000, 4), c.continued)
            << c.previous;
    }
    // With 6-byte frames the check has to use the remainder, since a bit mask works only for
    // powers of two.
    EXPECT_EQ(ob::host::ContinuedWritePosition(6, 600, 6), 6u);
    EXPECT_EQ(ob::host::ContinuedWritePosition(4, 600, 6), 0u);
}

TEST(PublishedHeader, ARingNameTheHostMayHaveGivenIsOneOfItsTries) {
    const std::string name = "ObAudioCaptureData(0)";
    struct Case {
        const char* ringName;
        bool mine;
    };
    // The first try is the bare name and later ones add a number from #2 to #16, so #1 is never
    // given. The suffix must match as RingNameTry writes it, with no leading zero and nothing
    // after the number.
    const Case cases[] = {
        {"ObAudioCaptureData(0)", true},     {"ObAudioCaptureData(0)#2", true},
        {"ObAudioCaptureData(0)#16", true},  {"ObAudioCaptureData(0)#1", false},
        {"ObAudioCaptureData(0)#17", false}, {"ObAudioCaptureData(0)#02", false},
        {"ObAudioCaptureData(0)#2x", false}, {"ObAudioCaptureData(0)x", false},
        {"ObAudioCaptureData(1)#2", false},  {"ObAudioCaptureData(", false},
    };
    for (const Case& c : cases) {
        char field[ob::kHeaderTextChars] = {};
        std::strcpy(field, c.ringName);
        EXPECT_EQ(ob::host::IsRingNameFor(field, name), c.mine) << c.ringName;
    }
    EXPECT_EQ(ob::host::RingNameTry(name, 1), name);
    EXPECT_EQ(ob::host::RingNameTry(name, 3), name + "#3");
    // A field without NUL is compared within the field, and is none of the names.
    char unterminated[ob::kHeaderTextChars];
    std::memset(unterminated, 'x', sizeof unterminated);
    EXPECT_FALSE(ob::host::IsRingNameFor(unterminated, std::string(300, 'x')));
    EXPECT_FALSE(ob::host::IsRingNameFor(unterminated, "xx"));
}

} // namespace
