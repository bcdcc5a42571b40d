/*
 * Checks the judgement of one host from facts already gathered: its header fields, a later reading
 * of the ready flag and write position, its readers, its ring and the line's stream format.
 * GoodHost supplies a consistent set that passes, and each table row changes a copy of it and
 * states the verdict, fact and advice expected. Everything comes in through HostFacts, so no host
 * has to run. The last test covers the distance between two write positions in a ring.
 */
#include "tools/obdoctor/host_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ob::doctor {
namespace {

// A host of line 1 at 48000 Hz, 16-bit stereo, with a one-second ring, that wrote 9600 bytes
// during the watch, read by obcapture.exe; the line streams 10 ms buffers.
HostFacts GoodHost() {
    HostFacts f;
    f.line = 1;
    f.lineRegistered = true;
    f.published = true;
    f.fields.formatVersion = 230;
    f.fields.ready = 1;
    f.fields.ringSize = 192000;
    // With the later position of 5600 the writer has wrapped: 4000 bytes to the end of the
    // 192000-byte ring and 5600 after it make 9600.
    f.fields.writePosition = 188000;
    f.fields.format = {1, 2, 48000, 192000, 4, 16, 0};
    std::strcpy(f.fields.dataMappingName, "ObAudioCaptureData(0)");
    f.laterReady = 1;
    f.laterWritePosition = 5600;
    f.readerCount = 1;
    f.clientName = "obcapture.exe";
    f.ring = RingState::Present;
    f.ringName = "ObAudioCaptureData(0)";
    // The 1920 bytes are 480 frames of 4 bytes, 10 ms at 48000 Hz. Rate, channels and bits must
    // agree with the header's format for the host to pass.
    f.stream = {48000, 2, 16, 100000, 1920, 100};
    return f;
}

TEST(JudgeHost, PublishingHostIsOk) {
    const CheckLine l = JudgeHost(GoodHost());
    EXPECT_EQ(l.name, "host 1");
    EXPECT_EQ(l.verdict, Verdict::Ok);
    EXPECT_EQ(l.fact, "header version 230, ready, 48000 Hz, 2 ch, 16 bit, ring 192000 bytes "
                      "(1000 ms), the write position moves (9600 bytes in 200 ms); readers 1, "
                      "client \"obcapture.exe\"");
}

TEST(JudgeHost, EachFaultHasItsVerdictFactAndAdvice) {
    struct Case {
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(HostFacts&);
        Verdict verdict;
        const char* fact;
        const char* advice;
    };
    const Case cases[] = {
        {[](HostFacts& f) { f.published = false; }, Verdict::Warn,
         "no host publishes line 1: the line records silence", "start the host application"},
        {[](HostFacts& f) {
             // Silence from a line nobody added is no problem, so this second change turns the
             // warning into Ok.
             f.published = false;
             f.lineRegistered = false;
         },
         Verdict::Ok, "no host publishes line 1 (the line is not added)", ""},
        {[](HostFacts& f) { f.laterWritePosition = f.fields.writePosition; }, Verdict::Fail,
         "the write position stands at 188000 for 200 ms; readers 1, client \"obcapture.exe\": "
         "the host has stopped writing",
         "restart the host application"},
        {[](HostFacts& f) { f.fields.formatVersion = 229; }, Verdict::Fail,
         "header version 229, ready, 48000 Hz, 2 ch, 16 bit, ring 192000 bytes (1000 ms), the "
         "write position moves",
         "header version 230"},
        {[](HostFacts& f) { f.fields.ready = 0; }, Verdict::Warn, "header version 230, not ready, ",
         "its ready flag is 0"},
        {[](HostFacts& f) { f.laterReady = 0; }, Verdict::Warn, ": the line records silence",
         "its ready flag is 0"},
        {[](HostFacts& f) { f.fields.ringSize = 2000; }, Verdict::Fail,
         ": the write position lies outside the ring", "tell its developer"},
        {[](HostFacts& f) {
             // A 2000-byte ring alone would leave the position of 188000 outside it. Moving both
             // positions inside leaves the small ring as the only fault: 2000 of 192000 bytes per
             // second is about 10 ms.
             f.fields.ringSize = 2000;
             f.fields.writePosition = 0;
             f.laterWritePosition = 400;
         },
         Verdict::Fail, "ring 2000 bytes (10 ms), the write position moves (400 bytes",
         "tell its developer"},
        {[](HostFacts& f) { f.fields.format.nAvgBytesPerSec = 0; }, Verdict::Fail,
         "ring 192000 bytes, the write position moves", "tell its developer"},
        {[](HostFacts& f) { f.stream.sampleRate = 44100; }, Verdict::Fail,
         ": the line cannot stream this format", "48000 Hz, 2 ch, 16 bit"},
        {[](HostFacts& f) { f.ring = RingState::Missing; }, Verdict::Fail,
         ": the ring \"ObAudioCaptureData(0)\" does not exist", "restart the host"},
        {[](HostFacts& f) { f.ring = RingState::Short; }, Verdict::Fail,
         "is shorter than the header says", "restart the host"},
        {[](HostFacts& f) { f.lineRegistered = false; }, Verdict::Warn,
         ": line 1 is not added, so no application can record it",
         "add line 1 on the filter's property page"},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh good host, so changes do not add up.
        HostFacts f = GoodHost();
        c.change(f);
        const CheckLine l = JudgeHost(f);
        EXPECT_EQ(l.verdict, c.verdict) << l.fact;
        EXPECT_NE(l.fact.find(c.fact), std::string::npos) << l.fact;
        EXPECT_NE(l.advice.find(c.advice), std::string::npos) << l.advice;
    }
}

TEST(WriteAdvance, CountsForwardAroundTheRing) {
    EXPECT_EQ(WriteAdvance(100, 900, 1000), 800u);
    // 100 bytes to the end of the ring and 100 from its start.
    EXPECT_EQ(WriteAdvance(900, 100, 1000), 200u);
    // Equal positions count as no movement, so a writer that went exactly once around looks the
    // same as one that stands.
    EXPECT_EQ(WriteAdvance(5, 5, 1000), 0u);
    // Near the top of the 32-bit range, where a position plus the ring size would overflow.
    EXPECT_EQ(WriteAdvance(0xFFFFFFF0u, 0xFFFFFFF8u, 0xFFFFFFFFu), 8u);
    // Valid positions run from 0 to 999 here, so 1000 lies outside and gives 0.
    EXPECT_EQ(WriteAdvance(1000, 5, 1000), 0u);
    // A ring of size 0 also gives 0, with no division by its size.
    EXPECT_EQ(WriteAdvance(0, 0, 0), 0u);
}

} // namespace
} // namespace ob::doctor
