#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace ob {

// Where a LogBuffer's bytes go: the open log file on Windows, a fake in tests.
class LogWriter {
public:
    virtual bool CanWrite() const = 0;
    // Writes the bytes in one call and returns how many were written.
    virtual uint32_t Write(const char* data, uint32_t size) = 0;

protected:
    ~LogWriter() = default;
};

// The log's 64 KiB write buffer and its flush policy: texts are gathered until one no longer
// fits, then the held bytes go out in one write. A write that falls short keeps every held
// byte for the next flush; a text that still does not fit after a flush is dropped.
class LogBuffer {
public:
    static constexpr int32_t kCapacity = 65536;

    // Allocates the buffer (empty); false, with no buffer, when the allocation fails.
    bool Allocate();
    void Free();
    bool HasBuffer() const { return bytes_ != nullptr; }
    int32_t Capacity() const { return capacity_; }
    int32_t Used() const { return used_; }

    void Append(std::string_view text, LogWriter& writer);
    // True when the held bytes were written in full (or there were none); false when the
    // writer is not open or the write fell short.
    bool Flush(LogWriter& writer);

private:
    std::unique_ptr<char[]> bytes_;
    int32_t capacity_ = 0;
    int32_t used_ = 0;
};

} // namespace ob
