/*
 * Opens stream logs in real folders and compares the files with the text expected. The fixture
 * tests use a scratch folder and a fixed start time, so the file name and the header are known in
 * advance; the other tests use the process's own folders and the current time. Files are read
 * after Close. Cycle lines depend on the locale in force for the whole module, so their expected
 * text is built with the separator found at run time.
 */
#include "scratch_folder.h"
#include "obaudio/win/handle.h"
#include "settings/module_locale.h"
#include "settings/stream_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using ob::test::FileExists;
using ob::test::ReadFileBytes;

// The numbers agree with each other: 16-bit stereo takes 4 bytes a frame and 10 ms at 48000 Hz are
// 480 frames, hence 1920 bytes. 100000 is the same 10 ms in units of 100 ns.
constexpr ob::FormatEntry kFormat{48000, 2, 16, 100000, 1920, 100};
constexpr ob::LocalDateTime kStart{2024, 1, 31, 23, 59, 59};

// The header for kFormat and kStart when the clock argument is 1; with 0 the clock line reads
// Stream Time instead.
const char* const kHeader = "APP Name : Obrisk Audio Capture Ver4.11\r\n"
                            "Date     : (20240131-235959)\r\n"
                            "Clock    : CPU Clock\r\n"
                            "Sample         : 48000\r\n"
                            "Ch             : 2\r\n"
                            "Bit            : 16\r\n"
                            "AvgTimePerFrame: 100000\r\n"
                            "allocator_size : 1920\r\n"
                            "delay_ms       : 100\r\n";

class StreamLogTest : public ::testing::Test {
protected:
    // The name carries the start time to the second, so it follows from kStart.
    std::string LogPath() const { return folder.File("ObAudioCap(20240131-235959).txt"); }
    ob::test::ScratchFolder folder;
    // Declared after the folder, so it is destroyed first, before the folder's files are removed.
    ob::LogFile log;
};

// The decimal separator in force for the module (a point until another test of this program
// selects the user's locale).
std::string ModuleDecimal() {
    char text[ob::kLogLineChars];
    ob::CycleLineValues v{};
    ob::FormatCycleLine(v, text, &ob::FormatInModuleLocale);
    // Counting from 0, index 6 follows two blanks, a 0, the bracket, a blank and another 0. An
    // all-zero line is enough, since only the separator matters.
    return std::string(1, text[6]); // "  0( 0.0 : ..."
}

TEST_F(StreamLogTest, RunWritesHeaderAndLines) {
    const std::string d = ModuleDecimal();
    ASSERT_TRUE(ob::OpenStreamLogIn(log, folder.Path(), kStart, kFormat, 1));
    // Times go in as units of 100 ns and come out in milliseconds: 12345 is 1.2345 ms and appears
    // as 1, and the 100000 below appears as 10.
    ob::AppendWaitLine(log, 12345.0, 1);
    ob::AppendCycleLine(log, {100000.0, 0.0, 0.0, 0, 0, 0, 0, 100, 1920, 0, 0});
    log.Close();
    EXPECT_EQ(ReadFileBytes(LogPath()),
              std::string(kHeader) + "1 ,state=1\r\n" + " 10(10" + d + "0 :  0" + d +
                  "0):w=     0, r=     0, delay=    0(  0ms), percent=100, "
                  "dst_size=1920, src_size=   0, muon=0\r\n");
}

TEST_F(StreamLogTest, TwoRunsInOneSecondShareTheFile) {
    ASSERT_TRUE(ob::OpenStreamLogIn(log, folder.Path(), kStart, kFormat, 1));
    ob::AppendWaitLine(log, 0.0, 0);
    log.Close();
    // The same start second gives the same name, so the second opening must append; otherwise the
    // first run's header and line would be lost.
    ASSERT_TRUE(ob::OpenStreamLogIn(log, folder.Path(), kStart, kFormat, 1));
    log.Close();
    EXPECT_EQ(ReadFileBytes(LogPath()), std::string(kHeader) + "0 ,state=0\r\n" + kHeader);
}

TEST_F(StreamLogTest, ClosedLogTakesNoLines) {
    // This log was never opened; both calls must return without storing anything in it.
    ob::AppendWaitLine(log, 0.0, 1);
    ob::AppendCycleLine(log, {0.0, 0.0, 0.0, 0, 0, 0, 0, 100, 1920, 0, 0});
    EXPECT_EQ(log.Used(), 0);
    EXPECT_FALSE(ob::OpenStreamLogIn(log, folder.File("missing"), kStart, kFormat, 0));
    EXPECT_FALSE(log.IsOpen());
}

// The running program's folder without a trailing backslash, the form in which ProcessLogFolders
// gives it.
std::string ExeFolder() {
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const std::string exePath = exe;
    return exePath.substr(0, exePath.find_last_of('\\'));
}

TEST(StreamLog, OpensBesideTheExecutableOnlyWhenSwitchedOn) {
    char exeBuffer[ob::kLogLineChars];
    char tempBuffer[ob::kLogLineChars];
    const ob::LogFolders folders = ob::ProcessLogFolders(exeBuffer, tempBuffer);
    const std::string folder(folders.app);
    EXPECT_EQ(folder, ExeFolder());
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its path with a backslash and folders.temp does not, so one is added
    // before comparing.
    EXPECT_EQ(std::string(folders.temp) + "\\", std::string(temp, n));

    const std::string pattern = std::string(folder) + "\\ObAudioCap(*).txt";
    // Counts the logs beside the executable; a search that finds nothing returns
    // INVALID_HANDLE_VALUE and counts as 0.
    const auto countLogs = [&] {
        int n = 0;
        WIN32_FIND_DATAA found{};
        HANDLE find = FindFirstFileA(pattern.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                ++n;
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        return n;
    };
    // The folder may already hold logs, so the check is that their number stays the same, not that
    // it is 0.
    const int before = countLogs();
    // The switch is on at 1 alone: 2 and -1 are nonzero and still leave the log closed.
    for (const int32_t off : {0, 2, -1}) {
        ob::LogFile log;
        EXPECT_FALSE(ob::OpenStreamLog(log, off, kFormat, 0));
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(countLogs(), before);

    ob::LogFile log;
    ASSERT_TRUE(ob::OpenStreamLog(log, 1, kFormat, 0));
    const std::string path = log.Path();
    log.Close();
    EXPECT_EQ(path.rfind(std::string(folder) + "\\ObAudioCap(", 0), 0u) << path;
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.rfind("APP Name : Obrisk Audio Capture Ver4.11\r\nDate     : (", 0), 0u);
    EXPECT_NE(text.find("Clock    : Stream Time\r\n"), std::string::npos);
    DeleteFileA(path.c_str());
}

// The application's folder cannot take the log: a "folder" that is a file, a missing folder, a
// path too long for the log's name. The log then opens in the temporary folder.
TEST_F(StreamLogTest, FallsBackToTheTemporaryFolder) {
    const std::string file = folder.File("not-a-folder");
    ob::test::WriteFileBytes(file, "x");
    // The log's name with its separator takes 32 characters, so 240 letters already make 272
    // before the scratch folder is counted, more than the 259 a plain Windows path can have.
    const std::string tooLong = folder.Path() + "\\" + std::string(240, 'a');
    // A second scratch folder plays the application's while the fixture's folder plays the
    // temporary one, so the path of the opened log tells which was chosen.
    ob::test::ScratchFolder app;
    struct Case {
        std::string app;
        ob::LogPlace expected;
    };
    const Case cases[] = {
        {app.Path(), ob::LogPlace::AppFolder},
        {file, ob::LogPlace::TempFolder},
        {folder.File("missing"), ob::LogPlace::TempFolder},
        {tooLong, ob::LogPlace::TempFolder},
        {"", ob::LogPlace::TempFolder},
    };
    for (const Case& c : cases) {
        DeleteFileA(LogPath().c_str());
        const ob::LogFolders folders{c.app, folder.Path()};
        EXPECT_EQ(ob::OpenStreamLogInFirst(log, folders, kStart, kFormat, 1), c.expected) << c.app;
        EXPECT_TRUE(log.IsOpen());
        const std::string opened = log.Path();
        log.Close();
        const std::string expectedFolder =
            c.expected == ob::LogPlace::AppFolder ? app.Path() : folder.Path();
        EXPECT_EQ(opened, expectedFolder + "\\ObAudioCap(20240131-235959).txt") << c.app;
        EXPECT_EQ(ReadFileBytes(opened), kHeader) << c.app;
        // The cases share one file name and opening appends, so a leftover would put a second
        // header into a later comparison.
        DeleteFileA(opened.c_str());
    }
    const std::string missing = folder.File("missing");
    // The first candidate is a file and the second does not exist, so there is no folder left to
    // try.
    const ob::LogFolders nowhere{file, missing};
    EXPECT_EQ(ob::OpenStreamLogInFirst(log, nowhere, kStart, kFormat, 1), ob::LogPlace::Nowhere);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
}

// The real path: every name a run started in the next seconds could take beside the executable
// is held by another writer without sharing, so the log cannot be opened there.
TEST(StreamLog, LogHeldBesideTheExecutableGoesToTheTemporaryFolder) {
    std::vector<ob::win::OwnedHandle> held;
    const std::time_t now = std::time(nullptr);
    // Seven names are held, from one second before now to five after it.
    for (std::time_t t = now - 1; t <= now + 5; ++t) {
        std::tm local{};
        ASSERT_EQ(localtime_s(&local, &t), 0);
        char dateTime[ob::kLogLineChars];
        // tm_year counts from 1900 and tm_mon from 0, while the log's date uses calendar numbers.
        ob::FormatDateTimeText({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec},
                               dateTime);
        char path[ob::kLogLineChars];
        ASSERT_GT(ob::FormatLogPath(ExeFolder(), dateTime, path), 0u);
        // Share mode 0 makes any other opening of the name fail. Delete on close removes these
        // placeholders when the vector is destroyed, even if an assertion ends the test early.
        held.emplace_back(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        ASSERT_TRUE(held.back()) << path;
    }
    ob::LogFile log;
    ASSERT_TRUE(ob::OpenStreamLog(log, 1, kFormat, 0));
    const std::string path = log.Path();
    log.Close();
    // Guards the setup: a run that started after the held seconds would have found a free name
    // beside the executable.
    ASSERT_LT(std::time(nullptr), now + 5);
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    // The temporary path already ends with a backslash, so the file name follows directly.
    EXPECT_EQ(path.rfind(std::string(temp, n) + "ObAudioCap(", 0), 0u) << path;
    EXPECT_EQ(ReadFileBytes(path).rfind("APP Name : Obrisk Audio Capture Ver4.11\r\n", 0), 0u);
    DeleteFileA(path.c_str());
}

TEST(StreamLog, LocalTimeIsPlausible) {
    const ob::LocalDateTime t = ob::CurrentLocalTime();
    SYSTEMTIME st{};
    GetLocalTime(&st);
    // Only the year is compared with a second reading of the clock; month and hour are checked by
    // range, where the month must count from 1.
    EXPECT_EQ(t.year, st.wYear);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_GE(t.hour, 0);
    EXPECT_LE(t.hour, 23);
}

} // namespace
