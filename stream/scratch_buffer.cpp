/*
 * Keeps one heap block. A request for zero bytes uses up the single attempt too.
 */
#include "stream/scratch_buffer.h"

#include <new>

namespace ob {

bool ScratchBuffer::Allocate(size_t bytes) {
    // A repeated call ignores its size and keeps the first outcome.
    if (attempted_) {
        return Allocated();
    }
    attempted_ = true;
    if (bytes == 0) {
        return false;
    }
    data_.reset(new (std::nothrow) uint8_t[bytes]);
    size_ = data_ ? bytes : 0;
    return Allocated();
}

void ScratchBuffer::Release() {
    data_.reset();
    size_ = 0;
    attempted_ = false;
}

} // namespace ob
