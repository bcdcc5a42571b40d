// The line link against real Wine mappings and mutexes, with the host in a second process.
#include "host_link/line_link.h"
#include "tests/host_link/host_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using ob::LinkStatus;
using ob::test::FakeTicks;
using ob::test::HeaderObserver;
using ob::test::HostProcess;

// The stream format obhost publishes by default: 48000 Hz 16-bit stereo, 10 ms buffers.
const ob::FormatEntry kStream{48000, 2, 16, 100000, 1920, 100};

TEST(LineLink, TwoReadersCountTwoAndFollowTheClientNameRules) {
    HostProcess host(1, "");
    ASSERT_TRUE(host.WaitUntil(true));
    HeaderObserver header(1);
    ASSERT_TRUE(header.Open());

    ob::LineLink first;
    ob::LineLink second;
    ASSERT_TRUE(first.TryLink(1, kStream));
    ASSERT_TRUE(first.Linked());
    EXPECT_EQ(header.ReaderCount(), 1);
    first.StampClientName();
    EXPECT_TRUE(first.ClientNameWritten());
    EXPECT_EQ(header.ClientName(), ob::test::OwnExeName());

    ASSERT_TRUE(second.TryLink(1, kStream));
    EXPECT_EQ(header.ReaderCount(), 2);
    second.StampClientName(); // the name is taken: the second reader leaves it alone
    EXPECT_FALSE(second.ClientNameWritten());

    first.Unlink();
    EXPECT_EQ(header.ReaderCount(), 1);
    EXPECT_EQ(header.ClientName(), "");
    second.StampClientName(); // its next cycle
    EXPECT_TRUE(second.ClientNameWritten());
    EXPECT_EQ(header.ClientName(), ob::test::OwnExeName());

    // A reader in another process counts too, and writes its own name once ours is gone.
    ob::test::ToolProcess monitor("obmonitor", "--line 2 --seconds 30");
    ASSERT_TRUE(monitor.Started());
    ASSERT_TRUE(ob::test::WaitFor([&] { return header.ReaderCount() == 2; }));
    Sleep(50);
    EXPECT_EQ(header.ClientName(), ob::test::OwnExeName());
    second.Unlink();
    EXPECT_TRUE(ob::test::WaitFor([&] { return header.ClientName() == "obmonitor.exe"; }));
    EXPECT_EQ(header.ReaderCount(), 1);
}

TEST(LineLink, UnlinkLeavesAReaderCountOfZeroAtZeroAndOthersNamesAlone) {
    HostProcess host(0, "");
    ASSERT_TRUE(host.WaitUntil(true));
    HeaderObserver header(0);
    ob::LineLink reader;
    ASSERT_TRUE(reader.TryLink(0, kStream));
    // Someone else's name in the header; then the host resets the count behind our back.
    std::strcpy(reinterpret_cast<char*>(header.Bytes() + ob::header_offset::kClientName),
                "rec.exe");
    reader.StampClientName();
    header.SetReaderCount(0);
    reader.Unlink();
    EXPECT_EQ(header.ReaderCount(), 0);
    EXPECT_EQ(header.ClientName(), "rec.exe");
}

// The handle counts below would not catch a leak if the count did not see these handles.
TEST(HandleCount, SeesTheHandlesOfAnOpenMapping) {
    HostProcess host(2, "");
    ASSERT_TRUE(host.WaitUntil(true));
    const DWORD before = ob::test::SettledHandleCount();
    ASSERT_GT(before, 0u);
    ob::SharedMapping header;
    ASSERT_TRUE(header.Open("ObAudioCaptureHeader(2)", ob::kAudioHeaderBytes));
    EXPECT_EQ(ob::test::OpenHandleCount(), before + 2); // mapping and mutex
    header.Close();
    EXPECT_EQ(ob::test::OpenHandleCount(), before);
}

struct RefusedCase {
    const char* name;
    const char* hostOptions; // nullptr: no host at all
    bool ready;
    LinkStatus status;
    bool probeFinds;
};

class RefusedHeader : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedHeader, IsRetriedNoSoonerThan200msAndLeavesNoHandleOpen) {
    const RefusedCase& c = GetParam();
    std::unique_ptr<HostProcess> host;
    if (c.hostOptions != nullptr) {
        host = std::make_unique<HostProcess>(2, c.hostOptions);
        ASSERT_TRUE(host->WaitUntil(c.ready));
    }
    FakeTicks ticks{1000};
    ob::LineLink link;
    link.SetTickSource(ticks.Source());

    const DWORD handlesBefore = ob::test::SettledHandleCount();
    EXPECT_FALSE(link.TryLink(2, kStream));
    EXPECT_EQ(link.Status(), c.status);
    link.Unlink();
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);
    EXPECT_EQ(link.Attempts(), 1u);

    ticks.now = 1199;
    EXPECT_TRUE(link.TryLink(2, kStream)); // not due: no attempt, nothing opened
    EXPECT_FALSE(link.Linked());
    EXPECT_EQ(link.Attempts(), 1u);
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);

    ticks.now = 1200;
    EXPECT_FALSE(link.TryLink(2, kStream));
    EXPECT_EQ(link.Attempts(), 2u);
    link.Unlink();
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);

    const std::optional<ob::HostFormat> probed = ob::ProbeHostFormat(2);
    EXPECT_EQ(probed.has_value(), c.probeFinds);
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusedHeader,
    ::testing::Values(
        RefusedCase{"NoHost", nullptr, false, LinkStatus::NoHeader, false},
        RefusedCase{"Version229", "--version 229", true, LinkStatus::WrongVersion, false},
        RefusedCase{"Version231", "--version 231", true, LinkStatus::WrongVersion, false},
        RefusedCase{"NotReady", "--unready-after 0", false, LinkStatus::NotReady, true},
        RefusedCase{"Rate44100", "--rate 44100", true, LinkStatus::FormatMismatch, true},
        RefusedCase{"Mono", "--channels 1", true, LinkStatus::FormatMismatch, true}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(LineLink, ProbeReadsTheHostFormatAndLeavesNoHandleOpen) {
    HostProcess host(3, "--rate 44100 --channels 1 --unready-after 0");
    ASSERT_TRUE(host.WaitUntil(false));
    const DWORD handlesBefore = ob::test::SettledHandleCount();
    const std::optional<ob::HostFormat> f = ob::ProbeHostFormat(3);
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->sampleRate, 44100u);
    EXPECT_EQ(f->channels, 1);
    EXPECT_EQ(f->bitsPerSample, 16);
    EXPECT_EQ(f->avgTimePerFrame, 100000);
    EXPECT_EQ(f->delayMs, 100u);
    EXPECT_FALSE(ob::ProbeHostFormat(2).has_value()); // no host on line 3
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);
}

// The freeze and retry timers, driven across the wrap of the tick counter.
TEST(LineLink, AFrozenHostIsLetGoAfter5000msAndNotRetriedFor5000ms) {
    HostProcess host(0, "");
    ASSERT_TRUE(host.WaitUntil(true));
    HeaderObserver header(0);
    const DWORD handlesBefore = ob::test::SettledHandleCount();

    const uint32_t t0 = 0xFFFFF000u; // the counter wraps 4096 ms after the link
    FakeTicks ticks{t0};
    ob::LineLink link;
    link.SetTickSource(ticks.Source());
    ASSERT_TRUE(link.TryLink(0, kStream));
    ASSERT_TRUE(link.Linked());
    link.StampClientName();

    // The baseline is write position 0 at the link: a position that moves resets the watch.
    ticks.now = t0 + 3000;
    link.CheckFreeze(0);
    ticks.now = t0 + 4000;
    link.CheckFreeze(1920);
    ticks.now = t0 + 8999;
    link.CheckFreeze(1920);
    EXPECT_TRUE(link.Linked());
    ticks.now = t0 + 9000;
    link.CheckFreeze(1920);
    EXPECT_FALSE(link.Linked());
    EXPECT_EQ(link.Status(), LinkStatus::Frozen);
    EXPECT_EQ(header.ReaderCount(), 0);
    EXPECT_EQ(header.ClientName(), "");
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);

    const uint32_t attempts = link.Attempts();
    ticks.now = t0 + 9000 + 4999;
    EXPECT_TRUE(link.TryLink(0, kStream));
    EXPECT_FALSE(link.Linked());
    EXPECT_EQ(link.Attempts(), attempts);
    ticks.now = t0 + 9000 + 5000;
    EXPECT_TRUE(link.TryLink(0, kStream));
    EXPECT_TRUE(link.Linked());
    EXPECT_EQ(link.Attempts(), attempts + 1);

    // A host whose write position stays 0 from the link on is frozen as well.
    const uint32_t t1 = ticks.now;
    ticks.now = t1 + 4999;
    link.CheckFreeze(0);
    EXPECT_TRUE(link.Linked());
    ticks.now = t1 + 5000;
    link.CheckFreeze(0);
    EXPECT_FALSE(link.Linked());
}

TEST(LineLink, ADeadlineLongPastNeverHoldsOffAnAttempt) {
    HostProcess host(0, "");
    ASSERT_TRUE(host.WaitUntil(true));
    FakeTicks ticks{1000};
    ob::LineLink link;
    link.SetTickSource(ticks.Source());
    ASSERT_TRUE(link.TryLink(0, {44100, 2, 16, 100000, 1764, 100}) == false);
    link.Unlink();
    ticks.now = 1200;
    ASSERT_TRUE(link.TryLink(0, kStream));
    ASSERT_TRUE(link.Linked());
    // Linked for more than 2^31 ms, then let go (a ready flag of 0): the next cycle attempts.
    ticks.now = 1200 + 0x80000010u;
    link.Unlink();
    EXPECT_TRUE(link.AttemptDue());
    EXPECT_TRUE(link.TryLink(0, kStream));
    EXPECT_TRUE(link.Linked());
}

TEST(LineLink, AStartingStreamAttemptsAtOnceWhateverTheTickCount) {
    FakeTicks ticks{0x90000000u};
    ob::LineLink link;
    link.SetTickSource(ticks.Source());
    EXPECT_TRUE(link.AttemptDue());
    EXPECT_FALSE(link.TryLink(3, kStream));
    EXPECT_EQ(link.Attempts(), 1u);
    link.Unlink();
}

} // namespace
