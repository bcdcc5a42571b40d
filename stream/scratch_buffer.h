#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ob {

// One heap block for making a wrapped ring block contiguous. It is allocated at most once between
// two Release calls: a failed attempt is remembered too, so that no later cycle allocates again.
class ScratchBuffer {
public:
    ScratchBuffer() = default;
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // Allocates `bytes` unless an attempt was already made; false when no block is held.
    bool Allocate(size_t bytes);
    void Release();

    uint8_t* Data() const { return data_.get(); }
    size_t Size() const { return size_; }
    bool Allocated() const { return data_ != nullptr; }
    // True once Allocate has run (successfully or not) since construction or Release.
    bool Attempted() const { return attempted_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    bool attempted_ = false;
};

} // namespace ob
