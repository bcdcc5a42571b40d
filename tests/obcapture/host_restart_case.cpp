// obcapture.exe records line 1 through the registered module while its host is killed and started
// again at once: the new host publishes, and the recording hears it within half a second of its
// first write. Run by restart_case.sh in the capture prefix, with the folder for its files.
//   host_restart_case.exe FOLDER
#include "tests/host_link/host_fixtures.h"
#include "tools/common/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using ob::test::HeaderObserver;
using ob::test::HostProcess;
using ob::test::WaitFor;

std::string g_folder;

constexpr uint32_t kRate = 48000;
constexpr size_t kWindowFrames = 240; // 5 ms: longer than one period of obhost's 440 Hz tone
constexpr int kSoundLevel = 1000;     // the tone peaks at half of full scale
constexpr int kRecordSeconds = 8;     // start, link, kill, restart and a few seconds after
constexpr double kBackWithinSeconds = 0.5;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether each 5 ms window of a 16-bit stereo recording holds sound.
std::vector<bool> SoundWindows(const std::string& wav) {
    std::vector<bool> windows;
    if (wav.size() < ob::tools::kWavHeaderBytes) {
        return windows;
    }
    const size_t frames = (wav.size() - ob::tools::kWavHeaderBytes) / 4;
    const char* data = wav.data() + ob::tools::kWavHeaderBytes;
    for (size_t start = 0; start + kWindowFrames <= frames; start += kWindowFrames) {
        bool sound = false;
        for (size_t i = start * 2; i < (start + kWindowFrames) * 2 && !sound; ++i) {
            int16_t sample;
            std::memcpy(&sample, data + i * 2, 2);
            sound = std::abs(int{sample}) > kSoundLevel;
        }
        windows.push_back(sound);
    }
    return windows;
}

struct Gap {
    size_t first = 0; // first silent window
    size_t end = 0;   // the sound window after it
};

// The longest silence between two sounds: the host's death, when the restart is heard at all.
std::optional<Gap> LongestGap(const std::vector<bool>& w) {
    std::optional<Gap> longest;
    size_t i = 0;
    while (i < w.size() && !w[i]) {
        ++i;
    }
    while (i < w.size()) {
        while (i < w.size() && w[i]) {
            ++i;
        }
        Gap gap{i, i};
        while (gap.end < w.size() && !w[gap.end]) {
            ++gap.end;
        }
        if (gap.end < w.size() &&
            (!longest || gap.end - gap.first > longest->end - longest->first)) {
            longest = gap;
        }
        i = gap.end;
    }
    return longest;
}

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

uint32_t WritePosition(HeaderObserver& header) {
    return ob::LoadShared32(header.Bytes(), ob::header_offset::kWritePosition);
}

TEST(HostRestart, AKilledHostStartedAgainIsHeardWithinHalfASecond) {
    const std::string wavPath = g_folder + "\\restart.wav";
    const std::string captureLog = g_folder + "\\restart-capture.txt";
    DeleteFileA(wavPath.c_str());

    HostProcess host(0, "");
    ASSERT_TRUE(host.WaitUntil(true, 20000)) << "the first host did not publish";
    HeaderObserver header(0);
    ASSERT_TRUE(header.Open());
    {
        ob::test::ToolProcess capture("obcapture",
                                      "--line 1 --seconds " + std::to_string(kRecordSeconds) +
                                          " --out \"" + wavPath + "\"",
                                      captureLog);
        ASSERT_TRUE(WaitFor(
            [&] { return header.ReaderCount() == 1 && header.ClientName() == "obcapture.exe"; },
            20000))
            << "the capture did not link:\n"
            << ReadFile(captureLog);
        Sleep(300); // some of the first host's tone in the recording

        ASSERT_TRUE(host.Process().Kill());
        const double killed = Now();
        const uint32_t left = WritePosition(header);
        HostProcess restarted(0, "");
        ASSERT_TRUE(WaitFor([&] { return WritePosition(header) != left; }, 20000))
            << "the restarted host did not publish";
        const double writing = Now() - killed;

        ASSERT_EQ(capture.WaitForExit(kRecordSeconds * 1000 + 30000), 0) << ReadFile(captureLog);

        const std::vector<bool> windows = SoundWindows(ReadFile(wavPath));
        ASSERT_GT(windows.size(), kRecordSeconds * kRate / kWindowFrames * 9 / 10);
        const std::optional<Gap> gap = LongestGap(windows);
        ASSERT_TRUE(gap.has_value()) << "no sound after the restart";
        const double gapSeconds =
            static_cast<double>((gap->end - gap->first) * kWindowFrames) / kRate;
        std::printf("restarted host writing %.3f s after the kill; silence in the recording "
                    "%.3f s, from %.3f s on\n",
                    writing, gapSeconds, static_cast<double>(gap->first * kWindowFrames) / kRate);
        EXPECT_LE(gapSeconds, writing + kBackWithinSeconds);
        // The restarted host is heard to the end: the last 100 ms hold sound.
        for (size_t i = windows.size() - 20; i < windows.size(); ++i) {
            EXPECT_TRUE(windows[i]) << "silence near the end, window " << i;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_restart_case FOLDER\n");
        return 2;
    }
    g_folder = argv[1];
    return RUN_ALL_TESTS();
}
