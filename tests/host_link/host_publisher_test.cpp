// The publisher's claim of a line against real hosts and readers in other processes: a running
// host keeps its line untouched; the line of a host that ended is taken over at once. And what
// readers can do to a host: store a write position, or hold the header mutex and get stuck.
#include "host_link/line_link.h"
#include "obaudio/host_publisher.h"
#include "tests/host_link/host_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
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

// Every reader maps the header writable: a write position stored there by a faulty reader must
// not steer the host's copy.
TEST(HostPublisher, AWritePositionAReaderStoresNeverMovesTheCopy) {
    PublishedFormat f;
    f.ringBytes = 19200;
    HostPublisher host;
    ASSERT_EQ(host.Publish(kLine, f), PublishError::None);
    host.SetReady(true);
    std::vector<uint8_t> block(1920);
    uint32_t expected = 0;
    const uint32_t stored[] = {19200, 19200 + 4096, 0x7FFFFFFCu, 0xFFFFFFFFu, 3};
    for (const uint32_t bad : stored) {
        std::fill(block.begin(), block.end(), static_cast<uint8_t>(bad));
        ob::StoreShared32(host.HeaderBytes(), ob::header_offset::kWritePosition, bad);
        ASSERT_TRUE(host.Write(block.data(), static_cast<uint32_t>(block.size()))) << bad;
        EXPECT_TRUE(std::equal(block.begin(), block.end(), host.Ring() + expected)) << bad;
        expected = (expected + 1920) % f.ringBytes;
        EXPECT_EQ(host.WritePosition(), expected);
        EXPECT_EQ(ob::LoadShared32(host.HeaderBytes(), ob::header_offset::kWritePosition),
                  expected);
    }
}

// A reader stuck while it holds the header mutex (suspended, or stopped in a debugger): a thread
// of this process that takes it and keeps it until told.
class StuckReader {
public:
    explicit StuckReader(ob::LineIndex line) {
        char header[ob::kMappingNameChars];
        ob::FormatHeaderMappingName(line, header);
        char name[ob::kMutexNameChars];
        ob::FormatMutexName(header, name);
        mutex_.Reset(CreateMutexA(nullptr, FALSE, name));
        thread_ = std::thread([this] {
            ob::win::MutexHold hold(mutex_.Get());
            SetEvent(held_.Get());
            WaitForSingleObject(release_.Get(), INFINITE);
        });
        WaitForSingleObject(held_.Get(), INFINITE);
    }
    StuckReader(const StuckReader&) = delete;
    StuckReader& operator=(const StuckReader&) = delete;
    ~StuckReader() {
        SetEvent(release_.Get());
        thread_.join();
    }

private:
    ob::win::OwnedHandle mutex_;
    ob::win::OwnedHandle held_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ob::win::OwnedHandle release_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread_;
};

double MsSince(ULONGLONG start) {
    return static_cast<double>(GetTickCount64() - start);
}

TEST(HostPublisher, AReaderStuckHoldingTheMutexGetsATimeoutReportedNeverAHang) {
    HostPublisher host;
    ASSERT_EQ(host.Publish(kLine, PublishedFormat{}), PublishError::None);
    host.SetReady(true);
    HeaderObserver header(kLine); // a reader's hold on the header: the next host takes it over
    ASSERT_TRUE(header.Open());
    {
        StuckReader stuck(kLine);
        ob::host::ReaderFields fields;
        fields.readerCount = 7;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(host.ReadReaderFields(fields), ob::host::SharedRead::MutexTimeout);
        EXPECT_EQ(fields.readerCount, 7) << "fields read without the mutex";
        EXPECT_EQ(host.ReaderCount(), ob::host::kUnknownReaderCount);
        EXPECT_LT(MsSince(start), 2000.0);

        // Writing takes no lock, and neither a restart with the same ring nor one with another
        // (whose wait for the readers cannot read their count) waits on the mutex without end.
        std::vector<uint8_t> block(1920, 1);
        EXPECT_TRUE(host.Write(block.data(), 1920));
        EXPECT_EQ(host.WritePosition(), 1920u);
        host.Close();
        HostPublisher next;
        ASSERT_EQ(next.Publish(kLine, PublishedFormat{}), PublishError::None);
        EXPECT_EQ(next.WritePosition(), 1920u);
        next.Close();
        const ULONGLONG restart = GetTickCount64();
        ASSERT_EQ(next.Publish(kLine, WithRate(44100)), PublishError::None);
        EXPECT_LT(MsSince(restart), 5000.0);
        EXPECT_EQ(next.ReadReaderFields(fields), ob::host::SharedRead::MutexTimeout);
        next.Close();
        ASSERT_EQ(host.Publish(kLine, PublishedFormat{}), PublishError::None);
    }
    EXPECT_EQ(host.ReaderCount(), 0);
}

// obhost with a reader stuck on its header mutex from before it starts: it publishes, writes on,
// and says in its status lines why it cannot tell the readers.
TEST(HostPublisher, ObhostWritesOnAndPrintsTheTimeoutWhileAReaderHoldsTheMutex) {
    std::string output;
    {
        StuckReader stuck(kLine);
        ASSERT_EQ(ob::test::RunTool("obhost", "--line 2 --seconds 3.5", output), 0) << output;
    }
    const std::regex status(R"(obhost: t=\d+s write=(\d+) .*readers=\? client=\?: the header )"
                            R"(mutex was not released within 100 ms \(a reader holds it\))");
    std::set<std::string> writes;
    for (std::sregex_iterator i(output.begin(), output.end(), status), end; i != end; ++i) {
        writes.insert((*i)[1]);
    }
    EXPECT_GE(writes.size(), 2u) << "the host stopped writing, or did not say why\n" << output;
}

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
