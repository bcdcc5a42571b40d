/*
 * Gathers text in memory and passes it to a LogWriter in one piece; used_ goes back to 0 only on a
 * full write, or when the buffer is replaced or freed.
 */
#include "settings/log_buffer.h"

#include <cstring>
#include <new>

namespace ob {

bool LogBuffer::Allocate() {
    used_ = 0;
    bytes_.reset(new (std::nothrow) char[kCapacity]);
    capacity_ = bytes_ ? kCapacity : 0;
    return HasBuffer();
}

void LogBuffer::Free() {
    bytes_.reset();
    capacity_ = 0;
    used_ = 0;
}

void LogBuffer::Append(std::string_view text, LogWriter& writer) {
    if (!HasBuffer()) {
        return;
    }
    const size_t room = static_cast<size_t>(capacity_ - used_);
    // With 65000 bytes held, room is 536, so a text of 600 flushes first.
    if (text.size() > room) {
        Flush(writer);
    }
    // Measured again, since used_ is unchanged if the flush failed.
    if (text.size() <= static_cast<size_t>(capacity_ - used_)) {
        std::memcpy(bytes_.get() + used_, text.data(), text.size());
        used_ += static_cast<int32_t>(text.size());
    }
}

bool LogBuffer::Flush(LogWriter& writer) {
    if (!writer.CanWrite()) {
        return false;
    }
    if (used_ == 0) {
        return true;
    }
    const uint32_t held = static_cast<uint32_t>(used_);
    if (writer.Write(bytes_.get(), held) != held) {
        return false;
    }
    used_ = 0;
    return true;
}

} // namespace ob
