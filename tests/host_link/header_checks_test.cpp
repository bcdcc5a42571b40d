/*
 * Checks, on plain structs and integers, the rules by which a header is accepted at link time,
 * checked again in a reading cycle and compared with the ring that was linked. The tables mostly
 * take one good value, break it in a fresh copy and expect the matching verdict, so a failure
 * points to one rule. Rows that break two rules pin which one is reported. Other tests cover the
 * arithmetic: the smallest ring, the read position and tick counts that wrap.
 */
#include "host_link/header_checks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// 48000 Hz 16-bit stereo in 10 ms buffers: 1920 bytes, one and a half buffers are 2880.
const ob::FormatEntry kStream{48000, 2, 16, 100000, 1920, 100};

// The baseline must pass the whole link check against kStream, or the tables below would refuse
// for the wrong reason. Its numbers agree with each other: 2 channels of 16 bits give a block
// align of 4, and 48000 * 4 gives the byte rate of 192000, so the ring holds one second.
ob::LinkFields GoodFields() {
    ob::LinkFields f{};
    f.formatVersion = 230;
    f.ready = 1;
    f.ringSize = 192000;
    f.writePosition = 1000;
    f.format.nChannels = 2;
    f.format.nSamplesPerSec = 48000;
    f.format.nAvgBytesPerSec = 192000;
    f.format.nBlockAlign = 4;
    f.format.wBitsPerSample = 16;
    std::strcpy(f.dataMappingName, "ObAudioCaptureData(0)");
    return f;
}

TEST(LinkCheck, AcceptsAHeaderThatKeepsThePromises) {
    EXPECT_EQ(ob::CheckHeaderForLink(GoodFields(), kStream), ob::LinkStatus::Linked);
}

// Rows with two faults fix the precedence: version, then ready, then format, then the ring
// promises. Version 231 with ready 0 must give WrongVersion, not NotReady.
TEST(LinkCheck, RefusesInTheOrderOfTheChecks) {
    struct Case {
        const char* what;
        void (*breakIt)(ob::LinkFields&);
        ob::LinkStatus expected;
    };
    using S = ob::LinkStatus;
    // The last row's 2876 bytes are one 4-byte frame short of the 2880 minimum and still contain
    // write position 1000, so only the minimum can refuse it.
    const Case cases[] = {
        {"version 229", [](ob::LinkFields& f) { f.formatVersion = 229; }, S::WrongVersion},
        {"version 231", [](ob::LinkFields& f) { f.formatVersion = 231; }, S::WrongVersion},
        {"version before ready",
         [](ob::LinkFields& f) {
             f.formatVersion = 231;
             f.ready = 0;
         },
         S::WrongVersion},
        {"ready 0", [](ob::LinkFields& f) { f.ready = 0; }, S::NotReady},
        {"ready before format",
         [](ob::LinkFields& f) {
             f.ready = 0;
             f.format.nSamplesPerSec = 44100;
         },
         S::NotReady},
        {"rate", [](ob::LinkFields& f) { f.format.nSamplesPerSec = 44100; }, S::FormatMismatch},
        {"channels", [](ob::LinkFields& f) { f.format.nChannels = 1; }, S::FormatMismatch},
        {"bits", [](ob::LinkFields& f) { f.format.wBitsPerSample = 24; }, S::FormatMismatch},
        {"format before promises",
         [](ob::LinkFields& f) {
             f.format.nChannels = 1;
             f.ringSize = 0;
         },
         S::FormatMismatch},
        {"ring size 0", [](ob::LinkFields& f) { f.ringSize = 0; }, S::MalformedHeader},
        {"ring 2^31", [](ob::LinkFields& f) { f.ringSize = 0x80000000u; }, S::MalformedHeader},
        {"ring 2^32-1", [](ob::LinkFields& f) { f.ringSize = 0xFFFFFFFFu; }, S::MalformedHeader},
        {"block align 0", [](ob::LinkFields& f) { f.format.nBlockAlign = 0; }, S::MalformedHeader},
        {"byte rate 0", [](ob::LinkFields& f) { f.format.nAvgBytesPerSec = 0; },
         S::MalformedHeader},
        {"write at ring size", [](ob::LinkFields& f) { f.writePosition = f.ringSize; },
         S::MalformedHeader},
        {"write far outside", [](ob::LinkFields& f) { f.writePosition = 0xFFFFFFF0u; },
         S::MalformedHeader},
        {"name of 256 chars",
         [](ob::LinkFields& f) { std::memset(f.dataMappingName, 'x', sizeof f.dataMappingName); },
         S::MalformedHeader},
        {"ring below 1.5 buffers", [](ob::LinkFields& f) { f.ringSize = 2876; },
         S::MalformedHeader},
    };
    for (const Case& c : cases) {
        ob::LinkFields f = GoodFields();
        c.breakIt(f);
        EXPECT_EQ(ob::CheckHeaderForLink(f, kStream), c.expected) << c.what;
    }
}

// The phrase names the first broken promise, so obdoctor tells the host's developer which.
TEST(LinkCheck, BrokenRingPromiseNamesTheFirstOne) {
    EXPECT_EQ(ob::BrokenRingPromise(GoodFields(), kStream.bufferBytes), nullptr);
    struct Case {
        void (*breakIt)(ob::LinkFields&);
        const char* phrase;
    };
    const Case cases[] = {
        {[](ob::LinkFields& f) { std::memset(f.dataMappingName, 'x', sizeof f.dataMappingName); },
         "the data mapping name does not end within 255 characters"},
        {[](ob::LinkFields& f) {
             // Size 0 also puts write position 1000 outside the ring and the ring below its
             // minimum, and the next line adds a zero block align; the ring size must still be the
             // one named.
             f.ringSize = 0;
             f.format.nBlockAlign = 0;
         },
         "the ring size is outside 1 to 2147483647 bytes"},
        {[](ob::LinkFields& f) { f.format.nBlockAlign = 0; }, "the block align is 0"},
        {[](ob::LinkFields& f) { f.format.nAvgBytesPerSec = 0; }, "the byte rate is 0"},
        {[](ob::LinkFields& f) { f.writePosition = f.ringSize; },
         "the write position lies outside the ring"},
        {[](ob::LinkFields& f) { f.ringSize = 2876; },
         "the ring holds less than one and a half buffers"},
    };
    for (const Case& c : cases) {
        ob::LinkFields f = GoodFields();
        c.breakIt(f);
        const char* broken = ob::BrokenRingPromise(f, kStream.bufferBytes);
        ASSERT_NE(broken, nullptr) << c.phrase;
        EXPECT_STREQ(broken, c.phrase);
        // A header that gets a phrase must also be refused at link, so explanation and verdict
        // cannot drift apart.
        EXPECT_EQ(ob::CheckHeaderForLink(f, kStream), ob::LinkStatus::MalformedHeader) << c.phrase;
    }
}

TEST(LinkCheck, NameAndRingBoundsAreInclusiveWhereTheRulesAllow) {
    ob::LinkFields f = GoodFields();
    // 255 characters plus the NUL fill the 256-byte field exactly.
    std::memset(f.dataMappingName, 'x', 255);
    f.dataMappingName[255] = '\0';
    EXPECT_EQ(ob::DataMappingNameLength(f), 255);
    // 2880 is exactly 1920 + 960, and 2876 is the start of the last 4-byte frame in it, so both
    // sit on their limit.
    f.ringSize = 2880;
    f.writePosition = 2876;
    EXPECT_EQ(ob::CheckHeaderForLink(f, kStream), ob::LinkStatus::Linked);
    // 2147483647 is not a multiple of the block align 4: the link check bounds the size but does
    // not ask for whole frames.
    f.ringSize = 0x7FFFFFFFu;
    EXPECT_EQ(ob::CheckHeaderForLink(f, kStream), ob::LinkStatus::Linked);
}

// The half is rounded down to whole frames before it is added: 1764 bytes are 441 frames, half is
// 220 frames or 880 bytes, and 1764 + 880 = 2644.
TEST(MinimumRing, IsOneAndAHalfBuffersInWholeFrames) {
    EXPECT_EQ(ob::MinimumRingBytes(1920, 4), 2880u);
    EXPECT_EQ(ob::MinimumRingBytes(1764, 4), 2644u); // 441 frames: half is 220
    EXPECT_EQ(ob::MinimumRingBytes(440, 4), 660u);
    // The sum 6442450942 needs 64 bits; in 32 bits it would wrap to 2147483646, and a ring far
    // below the minimum would pass.
    EXPECT_EQ(ob::MinimumRingBytes(0xFFFFFFFFu, 1), 0xFFFFFFFFull + 0x7FFFFFFFull);
}

TEST(CycleCheck, BoundsEveryFieldByTheMappedRing) {
    // The values run ready, write position, ring size, block align, byte rate. The other arguments
    // below are the mapped bytes, the read position and the buffer size.
    const ob::CycleFields good{1, 4000, 192000, 4, 192000};
    EXPECT_TRUE(ob::CycleFieldsUsable(good, 192000, 100, 1920));
    struct Case {
        const char* what;
        ob::CycleFields f;
        uint32_t mapped;
        uint32_t readPosition;
    };
    const Case cases[] = {
        {"ring grew past the mapping", {1, 4000, 192004, 4, 192000}, 192000, 100},
        {"ring 0", {1, 0, 0, 4, 192000}, 192000, 0},
        {"block align 0", {1, 4000, 192000, 0, 192000}, 192000, 100},
        {"byte rate 0", {1, 4000, 192000, 4, 0}, 192000, 100},
        {"write outside", {1, 192000, 192000, 4, 192000}, 192000, 100},
        {"read outside a shrunk ring", {1, 400, 96000, 4, 192000}, 192000, 100000},
        {"ring shrank below 1.5 buffers", {1, 400, 2000, 4, 192000}, 192000, 100},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ob::CycleFieldsUsable(c.f, c.mapped, c.readPosition, 1920)) << c.what;
    }
    // A ring that shrank while staying inside the mapping is still safe to read.
    EXPECT_TRUE(ob::CycleFieldsUsable({1, 400, 96000, 4, 192000}, 192000, 1000, 1920));
}

TEST(CycleCheck, AnyChangeOfTheLinkedRingOrFormatIsAReplacedRing) {
    // RingReplaced weighs two reads of the header against the linked layout: a whole layout and
    // the fields of the current cycle. A difference in either one is enough.
    const ob::RingLayout linked = ob::RingLayoutOf(GoodFields());
    const ob::CycleFields cycle{1, 4000, 192000, 4, 192000};
    EXPECT_FALSE(ob::RingReplaced(linked, linked, cycle));
    // Bytes after the name's NUL are not part of it; the write position and ready flag are not
    // part of the layout.
    ob::RingLayout same = linked;
    same.dataMappingName[200] = 'x';
    EXPECT_FALSE(ob::RingReplaced(linked, same, {0, 8, 192000, 4, 192000}));

    struct Case {
        const char* what;
        void (*change)(ob::RingLayout&);
    };
    // The cycle fields stay as linked here, so the layout alone must reveal the change. The longer
    // name catches a compare that stops at the old length, and the one without NUL needs a compare
    // that stops at the field's end.
    const Case headerChanges[] = {
        {"name", [](ob::RingLayout& l) { std::strcpy(l.dataMappingName, "ObAudioCaptureOther"); }},
        {"name of the same start", [](ob::RingLayout& l) { std::strcat(l.dataMappingName, "#2"); }},
        {"name without NUL", [](ob::RingLayout& l) { std::memset(l.dataMappingName, 'x', 256); }},
        {"larger ring", [](ob::RingLayout& l) { l.ringSize = 384000; }},
        {"smaller ring", [](ob::RingLayout& l) { l.ringSize = 96000; }},
        {"channels", [](ob::RingLayout& l) { l.channels = 1; }},
        {"rate", [](ob::RingLayout& l) { l.sampleRate = 44100; }},
        {"bits", [](ob::RingLayout& l) { l.bitsPerSample = 24; }},
        {"block align", [](ob::RingLayout& l) { l.blockAlign = 8; }},
        {"byte rate", [](ob::RingLayout& l) { l.avgBytesPerSec = 176400; }},
    };
    for (const Case& c : headerChanges) {
        ob::RingLayout now = linked;
        c.change(now);
        EXPECT_TRUE(ob::RingReplaced(linked, now, cycle)) << c.what;
    }
    // The cycle's own reads are the values it would use: a change between the two reads counts.
    const ob::CycleFields cycleChanges[] = {
        {1, 4000, 96000, 4, 192000}, {1, 4000, 192000, 2, 192000}, {1, 4000, 192000, 4, 96000}};
    for (const ob::CycleFields& f : cycleChanges) {
        EXPECT_TRUE(ob::RingReplaced(linked, linked, f)) << f.ringSize << " " << f.blockAlign;
    }
}

// A position at or past the ring size goes to 0 and is not wrapped: 150000 in a ring of 96000
// gives 0, not 54000.
TEST(ReadPosition, OutsideASmallerRingStartsAgainAtZero) {
    EXPECT_EQ(ob::ReadPositionInsideRing(5000, 192000), 5000u);
    EXPECT_EQ(ob::ReadPositionInsideRing(191996, 192000), 191996u);
    EXPECT_EQ(ob::ReadPositionInsideRing(192000, 192000), 0u);
    EXPECT_EQ(ob::ReadPositionInsideRing(150000, 96000), 0u);
}

// A 32-bit millisecond count wraps after about 49.7 days, so a plain now >= deadline goes wrong
// near the wrap. In the last row 0x10 is 272 ticks past 0xFFFFFF00 although it is the smaller
// number.
TEST(Ticks, ComparisonsSurviveTheWrap) {
    struct Case {
        uint32_t now;
        uint32_t deadline;
        bool reached;
    };
    const Case cases[] = {
        {1000, 1200, false},
        {1199, 1200, false},
        {1200, 1200, true},
        {1201, 1200, true},
        // Deadline set just before the wrap, now just after it.
        {0xFFFFFFF0u, 0xFFFFFFF0u + 200, false}, // deadline wrapped to 0xB8
        {0x00000010u, 0xFFFFFFF0u + 200, false},
        {0x000000B8u, 0xFFFFFFF0u + 200, true},
        {0x00000010u, 0xFFFFFF00u, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ob::TickReached(c.now, c.deadline), c.reached) << c.now << " " << c.deadline;
    }
    // 4096 ticks up to the wrap and 4096 after it make 0x2000 = 8192.
    EXPECT_EQ(ob::TicksSince(0x00001000u, 0xFFFFF000u), 0x2000u);
    EXPECT_EQ(ob::TicksSince(5000, 0), 5000u);
}

TEST(LinkStatusText, NamesEveryReason) {
    using S = ob::LinkStatus;
    EXPECT_STREQ(ob::LinkStatusText(S::NoHeader), "no header");
    EXPECT_STREQ(ob::LinkStatusText(S::WrongVersion), "wrong version");
    EXPECT_STREQ(ob::LinkStatusText(S::NotReady), "not ready");
    EXPECT_STREQ(ob::LinkStatusText(S::FormatMismatch), "format mismatch");
    EXPECT_STREQ(ob::LinkStatusText(S::NoDataMapping), "no data mapping");
}

} // namespace
