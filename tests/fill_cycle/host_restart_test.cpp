// A host that is replaced by a new one with the same ring and format, as a host does that crashes
// and is started again: obhost.exe is killed while a stream runs in real time, and another obhost
// takes the line over. The stream stays linked throughout (no let-go, no new link attempt) and
// hears the new host as soon as it writes; the time from the new host's start to the first
// buffer of its audio is printed.
#include "stream/fill_cycle.h"
#include "tests/fill_cycle/test_host.h"
#include "tests/host_link/host_fixtures.h"
#include "tools/common/counter_seconds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace ob {
namespace {

using test::HostProcess;
using test::SampleBuffer;
using test::TestHost;
using tools::CounterSeconds;

constexpr LineIndex kLine = 3;
constexpr int kRestarts = 3;
// The aim is 50 ms; the bound leaves room for a loaded machine, where the figure is printed.
constexpr double kGenerousBoundMs = 150.0;

std::string TempFile() {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "obr", 0, file) == 0) {
        return {};
    }
    return file;
}

// The counter time obhost gives in its event file as the start of its clock: after it published
// the line, before it set the ready flag and wrote its first frames. Negative when not found.
double PublishedStart(const std::string& eventsPath) {
    std::ifstream in(eventsPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t published = text.find(" published ");
    const size_t start = text.find(" start=", published);
    if (published == std::string::npos || start == std::string::npos) {
        return -1;
    }
    return std::strtod(text.c_str() + start + 7, nullptr);
}

class HostRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_.line = kLine; // no reference clock: the cycle paces on the counter, in real time
        // Link timers that stand still: however long a loaded machine takes to start the new
        // host, the freeze watch never lets go, and a stream that let go would never link again.
        cycle_.SetLinkTickSource([] { return 1000u; });
        ASSERT_EQ(cycle_.OnThreadCreate(host_), S_OK);
    }
    void TearDown() override {
        cycle_.OnThreadDestroy();
        for (const std::string& path : eventFiles_) {
            DeleteFileA(path.c_str());
        }
    }

    const CycleRecord& Cycle() {
        EXPECT_EQ(sample_.Fill(cycle_, host_), S_OK);
        return cycle_.LastCycle();
    }

    TestHost host_;
    FillCycle cycle_;
    SampleBuffer sample_{1920};
    std::vector<std::string> eventFiles_;
};

TEST_F(HostRestartTest, ANewHostWithTheSameRingIsHeardAtOnceByAStreamThatStaysLinked) {
    auto current = std::make_unique<HostProcess>(kLine, "--signal ramp");
    ASSERT_TRUE(current->WaitUntil(true));
    int cycles = 0;
    while (!Cycle().linkedAtEnd && ++cycles < 100) {
    }
    ASSERT_TRUE(cycle_.LastCycle().linkedAtEnd);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(Cycle().linkedAtEnd);
    }
    const uint32_t attempts = cycle_.Link().Attempts();

    std::vector<double> heardAt;
    for (int restart = 0; restart < kRestarts; ++restart) {
        SCOPED_TRACE("restart " + std::to_string(restart + 1));
        ASSERT_TRUE(current->Process().Kill());
        // What the killed host wrote is played to its end; then silence while no host writes.
        bool drained = false;
        for (int i = 0; i < 60 && !drained; ++i) {
            const CycleRecord& rec = Cycle();
            ASSERT_TRUE(rec.linkedAtEnd);
            drained = rec.muon;
        }
        ASSERT_TRUE(drained);

        eventFiles_.push_back(TempFile());
        current = std::make_unique<HostProcess>(kLine, "--signal ramp --events \"" +
                                                           eventFiles_.back() + "\"");
        const double waitStart = CounterSeconds();
        double heard = -1;
        while (heard < 0 && CounterSeconds() - waitStart < 10.0) {
            const CycleRecord& rec = Cycle();
            ASSERT_TRUE(rec.linkedAtEnd) << "the stream let go of the restarted host";
            if (rec.copied) {
                heard = CounterSeconds();
            }
        }
        ASSERT_GT(heard, 0) << "the new host was never heard";
        heardAt.push_back(heard);
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(Cycle().linkedAtEnd);
        }
    }
    EXPECT_EQ(cycle_.Link().Attempts(), attempts) << "the stream linked again";
    ASSERT_TRUE(current->Process().Kill());

    for (int restart = 0; restart < kRestarts; ++restart) {
        const double start = PublishedStart(eventFiles_[restart]);
        ASSERT_GT(start, 0) << eventFiles_[restart];
        const double ms = (heardAt[restart] - start) * 1000.0;
        std::printf("host restart %d: the new host's audio was back %.1f ms after its start\n",
                    restart + 1, ms);
        EXPECT_LT(ms, kGenerousBoundMs);
    }
}

} // namespace
} // namespace ob
