#pragma once
#include "obaudio/win/handle.h"
#include "settings/log_buffer.h"
#include "settings/log_lines.h"

#include <windows.h>

namespace ob {

// The byte that writers of one log file lock around each write: far past any log's end.
inline constexpr uint64_t kLogAppendLockOffset = 0x7FFFFFFFFFFFFFFEull;

// The diagnostic log of one stream: a file opened for appending and a 64 KiB buffer that goes
// to disk when it is full and when the log closes. For the producers of lines the log is open
// exactly while the buffer exists. Every operation runs under the stream's lock.
class LogFile : private LogWriter {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { Close(); }

    // Closes what was open, then opens path with append access (created when missing; other
    // writers may open it too, readers may not): every write lands at the end of the file. True
    // when the file is open and at its end, also when the buffer could not be allocated (the run
    // then logs nothing).
    bool Open(const char* path);
    // Adds a zero-terminated text; dropped when the log is closed or it does not fit even
    // after a flush.
    void Append(const char* text);
    bool Flush();
    void Close();

    // Whether producers should format lines: the buffer exists.
    bool IsOpen() const { return buffer_.HasBuffer(); }
    bool FileOpen() const { return static_cast<bool>(file_); }
    int32_t Used() const { return buffer_.Used(); }
    const char* Path() const { return path_; }

private:
    bool CanWrite() const override { return FileOpen(); }
    uint32_t Write(const char* data, uint32_t size) override;

    win::OwnedHandle file_;
    char path_[kMaxLogPathChars + 1] = {};
    LogBuffer buffer_;
};

} // namespace ob
