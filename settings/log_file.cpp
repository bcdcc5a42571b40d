#include "settings/log_file.h"

#include "obaudio/split_path.h"

#include <cstring>

namespace ob {

namespace {

constexpr DWORD kLogFileFlags = FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL;
static_assert(kLogFileFlags == 0x08000080);

} // namespace

bool LogFile::Open(const char* path) {
    Close();
    if (path == nullptr || !CopyText(path, path_, sizeof path_)) {
        return false;
    }
    file_.Reset(CreateFileA(path_, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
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
    DWORD written = 0;
    if (!WriteFile(file_.Get(), data, size, &written, nullptr)) {
        return 0;
    }
    return written;
}

} // namespace ob
