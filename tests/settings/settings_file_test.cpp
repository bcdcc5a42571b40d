/*
 * Runs the settings loader against real files and checks the values in memory, the bytes left on
 * disk and the keys written back. Tests that go through Load() pass RecordingWrite, which notes
 * each text before it goes to the Windows profile writer; the others call the loader directly. The
 * settings object starts with its defaults or with chosen values, which shows what the loader
 * keeps when a key gives no number. The last two tests start from a module handle instead of a
 * path.
 */
#include "obaudio/win/handle.h"
#include "scratch_folder.h"
#include "settings/settings_file.h"
#include "settings/stream_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ob::test::FileExists;
using ob::test::ReadFileBytes;
using ob::test::WriteFileBytes;

// The texts handed to the profile writer, which then writes them for real.
std::vector<std::string> g_written;
// Has the profile writer's signature, so the loader can call it instead. The record keeps the
// padding of a value, which the file itself may lose, so the exact text can be checked here.
BOOL WINAPI RecordingWrite(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
    g_written.push_back(std::string(section) + "/" + key + "=" + text);
    return WritePrivateProfileStringA(section, key, text, path);
}

// A key line of a written-back value: as passed, right-aligned in eight characters; Wine's
// profile writer drops the leading blanks of a value, so the file may hold it without them.
bool HoldsWrittenBack(const std::string& file, const std::string& key, const char* padded) {
    std::string bare = padded;
    // For a padded 10 this leaves the two digits alone. Either form must be followed by a line end
    // below, so 100 cannot pass for 10.
    bare.erase(0, bare.find_first_not_of(' '));
    return file.find(key + "=" + padded + "\r\n") != std::string::npos ||
           file.find(key + "=" + bare + "\r\n") != std::string::npos;
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The record is global because the writer is a plain function and cannot carry fixture state,
    // so what an earlier test wrote must be dropped first.
    void SetUp() override { g_written.clear(); }
    std::string Ini() const { return folder.File("ObAudioCapture.ini"); }
    ob::SettingsLoadReport Load() {
        return ob::LoadFilterSettingsFromFile(settings, Ini().c_str(), &RecordingWrite);
    }

    ob::test::ScratchFolder folder;
    ob::FilterSettings settings; // the defaults, as the filter sets them before loading
};

TEST_F(SettingsFileTest, MissingFileIsCreatedWithTheDefaults) {
    const ob::SettingsLoadReport report = Load();
    EXPECT_TRUE(report.pathUsable);
    // All four keys are absent, so each default is written, in the order that the list below
    // fixes.
    EXPECT_EQ(report.keysWrittenBack, 4);
    EXPECT_EQ(settings.iDefaultAllocatorMS, 10);
    EXPECT_EQ(settings.iDefaultDelayMS, 100);
    EXPECT_EQ(settings.iDebugLog, 0);
    EXPECT_EQ(settings.iDriftCorrection, 0);
    EXPECT_EQ(g_written, (std::vector<std::string>{"General/iDefaultAllocatorMS=      10",
                                                   "General/iDefaultDelayMS=     100",
                                                   "General/iDebugLog=       0",
                                                   "General/iDriftCorrection=       0"}));
    const std::string file = ReadFileBytes(Ini());
    // Position 0 means that nothing precedes the section and that this key comes first in it.
    EXPECT_EQ(file.find("[General]\r\niDefaultAllocatorMS="), 0u) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDefaultAllocatorMS", "      10")) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDefaultDelayMS", "     100")) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDebugLog", "       0")) << file;
    EXPECT_LT(file.find("iDefaultAllocatorMS"), file.find("iDefaultDelayMS"));
    EXPECT_LT(file.find("iDefaultDelayMS"), file.find("iDebugLog"));
    EXPECT_TRUE(HoldsWrittenBack(file, "iDriftCorrection", "       0")) << file;
    EXPECT_LT(file.find("iDebugLog"), file.find("iDriftCorrection"));
    // The next construction finds every key and writes nothing.
    ob::FilterSettings again;
    EXPECT_EQ(ob::LoadFilterSettingsFromFile(again, Ini().c_str()).keysWrittenBack, 0);
}

// One settings file and the values expected from it. The expected numbers are the allocator
// duration, the delay, the log switch and the drift correction, in that order; the name labels a
// failure.
struct FileCase {
    const char* name;
    const char* file;
    ob::FilterSettings expected;
};

// Files holding all four keys: read as they are, never rewritten.
TEST_F(SettingsFileTest, CompleteFilesAreReadAndLeftAsWritten) {
    const FileCase cases[] = {
        {"twenty ms",
         "[General]\r\niDefaultAllocatorMS=20\r\niDefaultDelayMS=100\r\niDebugLog=0\r\n"
         "iDriftCorrection=0\r\n",
         {20, 100, 0, 0}},
        {"letters keep the default",
         "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=abc\r\niDebugLog=0\r\n"
         "iDriftCorrection=0\r\n",
         {10, 100, 0, 0}},
        {"digits then letters",
         "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=250abc\r\niDebugLog=0\r\n"
         "iDriftCorrection=0\r\n",
         {10, 250, 0, 0}},
        {"log switch 2",
         "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=2\r\n"
         "iDriftCorrection=0\r\n",
         {10, 100, 2, 0}},
        {"log switch 1",
         "[General]\r\niDefaultAllocatorMS=  10\r\niDefaultDelayMS=  100\r\niDebugLog=1\r\n"
         "iDriftCorrection=0\r\n",
         {10, 100, 1, 0}},
        // Out of range: bounded in memory only.
        {"zero and negative",
         "[General]\r\niDefaultAllocatorMS=0\r\niDefaultDelayMS=-5\r\niDebugLog=0\r\n"
         "iDriftCorrection=0\r\n",
         {1, 1, 0, 0}},
        {"too large",
         "[General]\r\niDefaultAllocatorMS=99999999999\r\niDefaultDelayMS=100000\r\niDebugLog="
         "0\r\niDriftCorrection=0\r\n",
         {1000, 60000, 0, 0}},
        // The drift correction's switch is read as it is; the stream takes 1 alone as on.
        {"continuous drift correction",
         "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=0\r\n"
         "iDriftCorrection=1\r\n",
         {10, 100, 0, 1}},
        {"drift correction 7",
         "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=0\r\n"
         "iDriftCorrection=7\r\n",
         {10, 100, 0, 7}},
    };
    // Each round replaces the whole file and starts from fresh settings, so no value carries over
    // from the case before. In the "too large" case 99999999999 does not fit 32 bits and ends at
    // the upper bound of 1000, while 100000 ends at 60000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(Ini(), c.file);
        ob::FilterSettings s;
        const ob::SettingsLoadReport report = ob::LoadFilterSettingsFromFile(s, Ini().c_str());
        EXPECT_EQ(report.keysWrittenBack, 0);
        EXPECT_EQ(s.iDefaultAllocatorMS, c.expected.iDefaultAllocatorMS);
        EXPECT_EQ(s.iDefaultDelayMS, c.expected.iDefaultDelayMS);
        EXPECT_EQ(s.iDebugLog, c.expected.iDebugLog);
        EXPECT_EQ(s.iDriftCorrection, c.expected.iDriftCorrection);
        // Comparing all bytes shows that a bounded value stays in the file as typed: 0 and -5 are
        // both used as 1 but not replaced.
        EXPECT_EQ(ReadFileBytes(Ini()), c.file);
    }
}

TEST_F(SettingsFileTest, EmptyAndMissingKeysAreWrittenBack) {
    WriteFileBytes(Ini(), "[General]\r\niDefaultAllocatorMS=20\r\niDefaultDelayMS=\r\n");
    const ob::SettingsLoadReport report = Load();
    // An empty value counts as missing, like an absent key: the delay is empty, the log switch and
    // the drift correction are absent, which makes three.
    EXPECT_EQ(report.keysWrittenBack, 3);
    EXPECT_EQ(settings.iDefaultAllocatorMS, 20);
    EXPECT_EQ(settings.iDefaultDelayMS, 100);
    EXPECT_EQ(g_written, (std::vector<std::string>{"General/iDefaultDelayMS=     100",
                                                   "General/iDebugLog=       0",
                                                   "General/iDriftCorrection=       0"}));
    const std::string file = ReadFileBytes(Ini());
    // The written delay takes the place of the empty one, straight after the allocator line, which
    // keeps its unpadded 20.
    EXPECT_EQ(file.find("[General]\r\niDefaultAllocatorMS=20\r\niDefaultDelayMS="), 0u) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDefaultDelayMS", "     100")) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDebugLog", "       0")) << file;
}

TEST_F(SettingsFileTest, OtherSectionsAreKept) {
    WriteFileBytes(Ini(), "[Other]\r\nx=1\r\n");
    Load();
    const std::string text = ReadFileBytes(Ini());
    // The foreign section must still open the file; where the new section follows is left open.
    EXPECT_EQ(text.find("[Other]\r\nx=1\r\n"), 0u);
    EXPECT_NE(text.find("[General]\r\niDefaultAllocatorMS="), std::string::npos);
    EXPECT_TRUE(HoldsWrittenBack(text, "iDefaultAllocatorMS", "      10")) << text;
}

TEST_F(SettingsFileTest, LogSwitchTwoLeavesTheLogOff) {
    WriteFileBytes(Ini(),
                   "[General]\r\niDefaultAllocatorMS=10\r\niDefaultDelayMS=100\r\niDebugLog=2\r\n");
    // The drift correction is absent from this file, so the load writes it back. The switch is
    // present and reaches OpenStreamLog as 2, which is not 0 and still opens nothing.
    Load();
    ob::LogFile log;
    EXPECT_FALSE(ob::OpenStreamLog(log, settings.iDebugLog, {48000, 2, 16, 100000, 1920, 100}, 0));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
}

TEST_F(SettingsFileTest, FolderThatDoesNotExistChangesNothing) {
    const std::string missing = folder.File("missing");
    const std::string ini = missing + "\\ObAudioCapture.ini";
    // These values differ from the defaults 10, 100 and 0, so finding them again shows that the
    // loader falls back to what the caller passed in and not to fixed defaults.
    ob::FilterSettings s{20, 250, 1};
    const ob::SettingsLoadReport report = ob::LoadFilterSettingsFromFile(s, ini.c_str());
    // The path counts as usable although its folder is missing; a path that is too long does not.
    EXPECT_TRUE(report.pathUsable);
    EXPECT_EQ(s.iDefaultAllocatorMS, 20);
    EXPECT_EQ(s.iDefaultDelayMS, 250);
    EXPECT_EQ(s.iDebugLog, 1);
    EXPECT_FALSE(FileExists(missing));
}

// Files that cannot be written (a read-only attribute does not stop Wine running as root, so
// the file is held without write sharing, or its name is taken by a folder).
TEST_F(SettingsFileTest, UnwritableFileChangesNothing) {
    WriteFileBytes(Ini(), "[General]\r\niDefaultDelayMS=\r\n");
    {
        // Sharing reads only lets the loader read the file but makes its writes fail for as long
        // as this handle lives.
        const ob::win::OwnedHandle holder(CreateFileA(Ini().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                      nullptr));
        ASSERT_TRUE(holder);
        ob::FilterSettings s{20, 250, 1};
        ob::LoadFilterSettingsFromFile(s, Ini().c_str());
        EXPECT_EQ(s.iDefaultAllocatorMS, 20);
        EXPECT_EQ(s.iDefaultDelayMS, 250);
        EXPECT_EQ(s.iDebugLog, 1);
    }
    // The handle is closed at the end of the block; the empty delay must still be there, and no
    // key may have been added.
    EXPECT_EQ(ReadFileBytes(Ini()), "[General]\r\niDefaultDelayMS=\r\n");

    // A folder with that name can neither be read as a settings file nor be replaced by one.
    const std::string folderNamedIni = folder.File("taken");
    ASSERT_TRUE(CreateDirectoryA(folderNamedIni.c_str(), nullptr));
    ob::FilterSettings s;
    ob::LoadFilterSettingsFromFile(s, folderNamedIni.c_str());
    EXPECT_EQ(s.iDefaultAllocatorMS, 10);
    EXPECT_EQ(s.iDefaultDelayMS, 100);
    EXPECT_EQ(s.iDebugLog, 0);
    EXPECT_NE(GetFileAttributesA(folderNamedIni.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(SettingsFileTest, PathLongerThan259CharactersIsNeitherReadNorWritten) {
    // The letters alone number 260, so the limit is passed wherever the scratch folder lies.
    const std::string longPath = folder.Path() + "\\" + std::string(260, 'a') + ".ini";
    // 0 and 70000 lie outside the bounds on purpose: they show that the bounds apply even when no
    // file is read.
    ob::FilterSettings s{0, 70000, 1};
    const ob::SettingsLoadReport report = ob::LoadFilterSettingsFromFile(s, longPath.c_str());
    EXPECT_FALSE(report.pathUsable);
    EXPECT_EQ(report.keysWrittenBack, 0);
    // Still bounded.
    EXPECT_EQ(s.iDefaultAllocatorMS, 1);
    EXPECT_EQ(s.iDefaultDelayMS, 60000);
    EXPECT_EQ(s.iDebugLog, 1);
}

TEST(LoadFilterSettings, ReadsTheFileBesideTheModule) {
    // The test program plays the module: its settings file lies beside it.
    char exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    std::string ini = exe;
    // Cutting at the last backslash leaves the program's folder without a trailing separator, so
    // one is put before the file name.
    ini = ini.substr(0, ini.find_last_of('\\')) + "\\ObAudioCapture.ini";
    DeleteFileA(ini.c_str());
    // Only the allocator key is given, so the load must both take 20 from this file and add the
    // missing keys to it, which shows that it found the right one.
    WriteFileBytes(ini, "[General]\r\niDefaultAllocatorMS=20\r\n");
    ob::FilterSettings s;
    ob::LoadFilterSettings(s, GetModuleHandleA(nullptr));
    EXPECT_EQ(s.iDefaultAllocatorMS, 20);
    EXPECT_EQ(s.iDefaultDelayMS, 100);
    const std::string file = ReadFileBytes(ini);
    EXPECT_EQ(file.find("[General]\r\niDefaultAllocatorMS=20\r\niDefaultDelayMS="), 0u) << file;
    EXPECT_TRUE(HoldsWrittenBack(file, "iDebugLog", "       0")) << file;
    // The file lies outside any scratch folder, so the test has to remove it itself.
    DeleteFileA(ini.c_str());
}

TEST(LoadFilterSettings, InvalidModuleKeepsTheDefaults) {
    ob::FilterSettings s;
    // The handle is built from a number and not obtained from the system; the settings must come
    // out as they were constructed.
    ob::LoadFilterSettings(s, reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x12340000)));
    EXPECT_EQ(s.iDefaultAllocatorMS, 10);
    EXPECT_EQ(s.iDefaultDelayMS, 100);
    EXPECT_EQ(s.iDebugLog, 0);
}

} // namespace
