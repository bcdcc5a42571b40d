/*
 * Runs the log against real files in a scratch folder, following text from the buffer to the disk.
 * Opening creates the file or continues an existing one; text stays in memory until the buffer is
 * full, a flush is asked for, or the log is closed, reopened or destroyed. While the log is open
 * nobody else can read the file, so the tests look at its size through its attributes and read the
 * contents only after closing. Failed opens and failed writes are covered too, including what
 * remains held afterwards.
 */
#include "obaudio/win/handle.h"
#include "scratch_folder.h"
#include "settings/log_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ob::test::FileExists;
using ob::test::ReadFileBytes;
using ob::test::WriteFileBytes;

// Size on disk, seen without opening the file (the log shares no reading).
uint64_t SizeOnDisk(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        // An empty file is a valid answer of 0, so failure needs a value that no real size can
        // have.
        return UINT64_MAX;
    }
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

ob::win::OwnedHandle OpenOther(const std::string& path, DWORD access) {
    // Shares both reading and writing, so that a refusal comes from the sharing mode of the log's
    // own handle and not from this one. OPEN_EXISTING keeps the check from creating the file
    // itself.
    return ob::win::OwnedHandle(CreateFileA(path.c_str(), access,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class LogFileTest : public ::testing::Test {
protected:
    ob::test::ScratchFolder folder;
    // Built from folder, so it must be declared after it. The log comes last and is therefore
    // destroyed first, which closes its file before the scratch folder object goes away.
    std::string path = folder.File("ObAudioCap(20240131-235959).txt");
    ob::LogFile log;
};

TEST_F(LogFileTest, StartsClosed) {
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
    EXPECT_FALSE(log.Flush());
    log.Append("ignored");
    EXPECT_EQ(log.Used(), 0);
}

TEST_F(LogFileTest, CreatesTheFileAndWritesOnClose) {
    ASSERT_TRUE(log.Open(path.c_str()));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_STREQ(log.Path(), path.c_str());
    log.Append("one\r\n");
    log.Append("two\r\n");
    EXPECT_EQ(log.Used(), 10);
    // Open has already created the file, but the 5 + 5 = 10 bytes are still only in memory.
    EXPECT_EQ(SizeOnDisk(path), 0u);
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
    EXPECT_EQ(ReadFileBytes(path), "one\r\ntwo\r\n");
}

TEST_F(LogFileTest, AppendsToAnExistingFile) {
    WriteFileBytes(path, "earlier run\r\n");
    ASSERT_TRUE(log.Open(path.c_str()));
    log.Append("this run\r\n");
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(log.Used(), 0);
    log.Append("more\r\n");
    log.Close();
    EXPECT_EQ(ReadFileBytes(path), "earlier run\r\nthis run\r\nmore\r\n");
}

TEST_F(LogFileTest, ReadersAreShutOutWhileOpenAndOtherWritersAreNot) {
    ASSERT_TRUE(log.Open(path.c_str()));
    {
        const ob::win::OwnedHandle reader = OpenOther(path, GENERIC_READ);
        EXPECT_FALSE(reader);
        // Read before the next open, which could replace the error code.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        const ob::win::OwnedHandle writer = OpenOther(path, GENERIC_WRITE);
        EXPECT_TRUE(writer);
    }
    log.Close();
    EXPECT_TRUE(OpenOther(path, GENERIC_READ));
}

TEST_F(LogFileTest, AWriterThatKeepsTheWriteLockDelaysAWriteButDoesNotStopIt) {
    ASSERT_TRUE(log.Open(path.c_str()));
    ob::win::OwnedHandle other(CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                           FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(other);
    OVERLAPPED place{};
    // LockFileEx takes the start of the region from the OVERLAPPED, as two 32-bit halves of the
    // 64-bit offset. One byte at that place is the lock that writers of the log agree on.
    place.Offset = static_cast<DWORD>(ob::kLogAppendLockOffset);
    place.OffsetHigh = static_cast<DWORD>(ob::kLogAppendLockOffset >> 32);
    ASSERT_TRUE(LockFileEx(other.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                           0, &place));
    log.Append("written all the same\r\n");
    // The other handle still holds the lock here; it is released only afterwards, so success shows
    // that the flush goes ahead without it.
    EXPECT_TRUE(log.Flush());
    UnlockFileEx(other.Get(), 0, 1, 0, &place);
    other.Reset(); // it shares no reading
    log.Close();
    EXPECT_EQ(ReadFileBytes(path), "written all the same\r\n");
}

TEST_F(LogFileTest, FullBufferGoesToDiskWhileOpen) {
    ASSERT_TRUE(log.Open(path.c_str()));
    const std::string line(100, 'x');
    // With 65536 bytes of capacity this is 656 lines. 655 of them fill 65500 bytes, and the last
    // would need 65600, so the held ones go to disk and only its 100 bytes remain in memory.
    const int lines = ob::LogBuffer::kCapacity / 100 + 1; // the last one does not fit
    for (int i = 0; i < lines; ++i) {
        log.Append(line.c_str());
    }
    EXPECT_EQ(SizeOnDisk(path), uint64_t{ob::LogBuffer::kCapacity / 100 * 100});
    EXPECT_EQ(log.Used(), 100);
    log.Close();
    EXPECT_EQ(SizeOnDisk(path), uint64_t{lines} * 100);
}

TEST_F(LogFileTest, ReopeningClosesTheFirstFile) {
    const std::string second = folder.File("second.txt");
    ASSERT_TRUE(log.Open(path.c_str()));
    log.Append("first\r\n");
    // No Close comes before this: Open itself writes out the held text and releases the first
    // file.
    ASSERT_TRUE(log.Open(second.c_str()));
    EXPECT_EQ(log.Used(), 0);
    EXPECT_EQ(ReadFileBytes(path), "first\r\n");
    EXPECT_TRUE(OpenOther(path, GENERIC_READ));
    log.Append("second\r\n");
    log.Close();
    EXPECT_EQ(ReadFileBytes(second), "second\r\n");
}

TEST_F(LogFileTest, DestructionWritesAndCloses) {
    {
        ob::LogFile scoped;
        ASSERT_TRUE(scoped.Open(path.c_str()));
        scoped.Append("kept\r\n");
    }
    EXPECT_EQ(ReadFileBytes(path), "kept\r\n");
    EXPECT_TRUE(OpenOther(path, GENERIC_READ));
}

TEST_F(LogFileTest, FailuresLeaveItClosed) {
    const std::string inMissingFolder = folder.File("missing\\log.txt");
    EXPECT_FALSE(log.Open(inMissingFolder.c_str()));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
    // Open does not create folders on the way to the file.
    EXPECT_FALSE(FileExists(folder.File("missing")));

    const std::string tooLong = folder.Path() + "\\" + std::string(260, 'a') + ".txt";
    EXPECT_FALSE(log.Open(tooLong.c_str()));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Open(nullptr));

    // Held by another process without write sharing: cannot be opened.
    WriteFileBytes(path, "");
    const ob::win::OwnedHandle holder(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(log.Open(path.c_str()));
    EXPECT_FALSE(log.IsOpen());
}

// Wine maps Z: to the Unix root, and every write to /dev/full fails with a full disk: a real
// file handle whose writes fall short.
TEST(LogFileOnFullDisk, FailedFlushKeepsTheHeldText) {
    ob::LogFile log;
    if (!log.Open("Z:\\dev\\full")) {
        GTEST_SKIP() << "no device that fails writes";
    }
    ASSERT_TRUE(log.IsOpen());
    const std::string line(1000, 'x');
    log.Append(line.c_str());
    EXPECT_FALSE(log.Flush());
    EXPECT_EQ(log.Used(), 1000);
    // Texts are kept until the buffer is full; the ones after that are dropped.
    for (int i = 0; i < 70; ++i) {
        // One line is already held, so 64 of these fit, up to 65000 bytes. Each later one tries a
        // flush that fails, and is dropped.
        log.Append(line.c_str());
    }
    EXPECT_EQ(log.Used(), ob::LogBuffer::kCapacity / 1000 * 1000);
    log.Append("short\r\n");
    // Room is judged for each text by its own length: these 7 bytes still fit after longer lines
    // were dropped.
    EXPECT_EQ(log.Used(), ob::LogBuffer::kCapacity / 1000 * 1000 + 7);
    log.Close();
    // Close gives up the file even though the held text could not be written.
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.FileOpen());
}

} // namespace
