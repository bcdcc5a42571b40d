// The publisher's claim of a line against real hosts and readers in other processes: a running
// host keeps its line untouched; the line of a host that ended is taken over at once.
#include "host_link/line_link.h"
#include "obaudio/host_publisher.h"
#include "tests/host_link/host_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ob::host::HostPublisher;
using ob::host::PublishedFormat;
using ob::host::PublishError;
using ob::test::HeaderObserver;
using ob::test::HostProcess;
using ob::test::WaitFor;

constexpr ob::LineIndex kLine = 1;
const ob::FormatEntry kStream{48000, 2, 16, 100000, 1920, 100};

using HeaderBytes = std::array<uint8_t, ob::kAudioHeaderBytes>;

// The header as it is, the moving write position set to 0.
HeaderBytes Snapshot(HeaderObserver& header) {
    HeaderBytes bytes;
    std::memcpy(bytes.data(), header.Bytes(), bytes.size());
    std::memset(bytes.data() + ob::header_offset::kWritePosition, 0, 4);
    return bytes;
}

TEST(HostPublisher, ARunningHostKeepsItsLineAndHeaderUntouched) {
    HostProcess host(kLine, "");
    ASSERT_TRUE(host.WaitUntil(true));
    ob::test::ToolProcess monitor("obmonitor", "--line 2 --seconds 60");
    HeaderObserver header(kLine);
    ASSERT_TRUE(header.Open());
    ASSERT_TRUE(WaitFor(
        [&] { return header.ReaderCount() == 1 && header.ClientName() == "obmonitor.exe"; }));
    const HeaderBytes before = Snapshot(header);

    std::string output;
    EXPECT_EQ(ob::test::RunTool("obhost", "--line 2 --seconds 5", output), 1);
    EXPECT_NE(output.find("obhost: line 2: line already published by another host that is still "
                          "running"),
              std::string::npos)
        << output;

    const DWORD handlesBefore = ob::test::SettledHandleCount();
    {
        HostPublisher second;
        EXPECT_EQ(second.Publish(kLine, PublishedFormat{}), PublishError::AlreadyPublished);
        EXPECT_FALSE(second.Published());
    }
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);

    EXPECT_EQ(Snapshot(header), before);
    const uint32_t w = ob::LoadShared32(header.Bytes(), ob::header_offset::kWritePosition);
    EXPECT_TRUE(WaitFor([&] {
        return ob::LoadShared32(header.Bytes(), ob::header_offset::kWritePosition) != w;
    })) << "the running host stopped writing";
}

struct EndCase {
    const char* name;
    const char* hostOptions;
    bool kill; // else the host ends by itself and closes the line
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class HostThatEnded : public ::testing::TestWithParam<EndCase> {};

// A reader still linked to the ended host's header and ring reads on from the new host, with its
// reader count, client name and read position kept.
TEST_P(HostThatEnded, IsTakenOverAtOnceWithItsRingAndReaders) {
    HostProcess host(kLine, GetParam().hostOptions);
    ASSERT_TRUE(host.WaitUntil(true));
    ob::test::FakeTicks ticks; // no freeze watch in this test
    ob::LineLink reader;
    reader.SetTickSource(ticks.Source());
    ASSERT_TRUE(reader.TryLink(kLine, kStream));
    ASSERT_TRUE(reader.Linked());
    reader.StampClientName();
    if (GetParam().kill) {
        ASSERT_TRUE(host.Process().Kill());
    } else {
        ASSERT_EQ(host.Process().WaitForExit(), 0);
    }
    const uint32_t left = reader.ReadCycleFields().writePosition;

    HostPublisher next;
    ASSERT_EQ(next.Publish(kLine, PublishedFormat{}), PublishError::None);
    EXPECT_EQ(next.ReaderCount(), 1);
    EXPECT_EQ(next.ClientName(), ob::test::OwnExeName());
    // The flag stays as the ended host left it (set by one killed), so no linked reader lets go.
    EXPECT_EQ(reader.ReadCycleFields().ready, GetParam().kill ? 1 : 0);
    EXPECT_EQ(next.WritePosition(), left);

    next.SetReady(true);
    std::vector<uint8_t> block(1920);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    ASSERT_TRUE(next.Write(block.data(), static_cast<uint32_t>(block.size())));
    const ob::CycleFields fields = reader.ReadCycleFields();
    EXPECT_EQ(fields.ready, 1);
    ASSERT_EQ(fields.ringSize, reader.RingLength());
    EXPECT_EQ(fields.writePosition, (left + 1920) % fields.ringSize);
    EXPECT_FALSE(reader.RingReplaced(fields));
    std::vector<uint8_t> read(block.size());
    for (size_t i = 0; i < read.size(); ++i) {
        read[i] = reader.Ring()[(left + i) % fields.ringSize];
    }
    EXPECT_EQ(read, block) << "the reader's ring is not the one the new host writes";
}

INSTANTIATE_TEST_SUITE_P(, HostThatEnded,
                         ::testing::Values(EndCase{"Killed", "", true},
                                           EndCase{"Closed", "--seconds 1", false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

struct LayoutCase {
    const char* name;
    PublishedFormat format;
};

PublishedFormat WithRing(uint32_t bytes, const char* name = "") {
    PublishedFormat f;
    f.ringBytes = bytes;
    f.dataMappingName = name;
    return f;
}

PublishedFormat WithRate(uint32_t rate) {
    PublishedFormat f;
    f.sampleRate = rate;
    return f;
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class NewLayout : public ::testing::TestWithParam<LayoutCase> {};

// Readers fixed the old ring and format at their link: the new host lets them go first, makes
// the ring it asked for, and they link to it once it is ready.
TEST_P(NewLayout, LetsTheReadersGoBeforeTheNewRingIsUsed) {
    const PublishedFormat& f = GetParam().format;
    HostProcess host(kLine, "");
    ASSERT_TRUE(host.WaitUntil(true));
    ob::test::ToolProcess monitor("obmonitor", "--line 2 --seconds 60");
    HeaderObserver header(kLine);
    ASSERT_TRUE(WaitFor([&] { return header.ReaderCount() == 1; }));
    ASSERT_TRUE(host.Process().Kill());

    HostPublisher next;
    ASSERT_EQ(next.Publish(kLine, f), PublishError::None);
    EXPECT_EQ(next.ReaderCount(), 0) << "Publish returned before the reader let go";
    EXPECT_EQ(next.WritePosition(), 0u);
    ob::SharedMapping ring;
    EXPECT_TRUE(ring.Open(
        reinterpret_cast<const char*>(next.HeaderBytes() + ob::header_offset::kDataMappingName),
        f.ringBytes))
        << "the ring of the new size was not made";
    ring.Close();

    next.SetReady(true);
    EXPECT_TRUE(WaitFor([&] { return next.ReaderCount() == 1; }))
        << "the reader did not link to the new ring";
}

INSTANTIATE_TEST_SUITE_P(
    , NewLayout,
    ::testing::Values(LayoutCase{"LargerRingOfTheSameName", WithRing(384000)},
                      LayoutCase{"RingOfAnotherName", WithRing(192000, "ObAudioCaptureOther")},
                      LayoutCase{"AnotherRate", WithRate(44100)}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(HostPublisher, RefusesADataMappingNameInUseAndReleasesTheLine) {
    HostPublisher first;
    ASSERT_EQ(first.Publish(2, PublishedFormat{}), PublishError::None);
    const DWORD handlesBefore = ob::test::SettledHandleCount();
    HostPublisher second;
    EXPECT_EQ(second.Publish(3, WithRing(192000, "ObAudioCaptureData(2)")),
              PublishError::DataNameInUse);
    EXPECT_FALSE(second.Published());
    EXPECT_EQ(ob::test::OpenHandleCount(), handlesBefore);
    EXPECT_FALSE(HeaderObserver(3).Open());
    EXPECT_EQ(second.Publish(3, PublishedFormat{}), PublishError::None);
}

} // namespace
