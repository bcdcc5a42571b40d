#include "settings/log_file.h"

#include "obaudio/split_path.h"

#include <cstring>

namespace ob {

namespace {

constexpr DWORD kLogFileFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
static_assert(kLogFileFlags == 0x08000080);
// Without FILE_WRITE_DATA, so that no write can land anywhere but at the end.
constexpr DWORD kLogFileAccess = FILE_APPEND_DATA | SYNCHRONIZE;

// Tries at taking the write lock, 1 ms apart: a writer holds it for one write, and a writer
// held up (a process stopped in a debugger) must not stop this stream for longer.
constexpr int kAppendLockTries = 20;

// Held around each write. Appends are whole on Windows; some systems (Wine among them) find the
// end of the file and write there in two steps, and two processes appending at once can then
// write over each other. A lock on a byte far past any log's end orders the writers of one file
// without keeping anyone from its contents; where the system refuses it, or another writer keeps
// it too long, the write goes ahead unlocked.
class AppendLock {
public:
    explicit AppendLock(HANDLE file) : file_(file) {
        for (int i = 0; i < kAppendLockTries && !locked_; ++i) {
            if (i > 0) {
                Sleep(1);
            }
            locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                 0, Place()) != FALSE;
            if (!locked_ && GetLastError() != ERROR_LOCK_VIOLATION) {
                break; // refused, not held by another writer
            }
        }
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    ~AppendLock() {
        if (locked_) {
            UnlockFileEx(file_, 0, 1, 0, Place());
        }
    }

private:
    OVERLAPPED* Place() {
        place_ = OVERLAPPED{};
        place_.Offset = static_cast<DWORD>(kLogAppendLockOffset);
        place_.OffsetHigh = static_cast<DWORD>(kLogAppendLockOffset >> 32);
        return &place_;
    }

    HANDLE file_;
    OVERLAPPED place_{};
    bool locked_ = false;
};

} // namespace

bool LogFile::Open(const char* path) {
    Close();
    if (path == nullptr || !CopyText(path, path_, sizeof path_)) {
        return false;
    }
    // Append access: every write lands at the end of the file as it is then, so that the runs
    // of several processes started in the same second (one file name) never overwrite each
    // other, as writes at a file position of each one's own would.
    file_.Reset(CreateFileA(path_, kLogFileAccess, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            kLogFileFlags, nullptr));
    if (!file_) {
        return false;
    }
    if (SetFilePointer(file_.Get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        file_.Reset();
        return false;
    }
    buffer_.Allocate();
    return true;
}

void LogFile::Append(const char* text) {
    if (text != nullptr) {
        buffer_.Append(text, *this);
    }
}

bool LogFile::Flush() {
    return buffer_.Flush(*this);
}

void LogFile::Close() {
    Flush();
    file_.Reset();
    buffer_.Free();
}

uint32_t LogFile::Write(const char* data, uint32_t size) {
    const AppendLock lock(file_.Get());
    DWORD written = 0;
    if (!WriteFile(file_.Get(), data, size, &written, nullptr)) {
        return 0;
    }
    return written;
}

} // namespace ob
