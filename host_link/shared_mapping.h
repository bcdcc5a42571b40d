#pragma once
// One named file mapping of the host, its mapped view and its companion "%s_mutex" mutex.
#include "host_link/audio_header.h"
#include "obaudio/win/handle.h"

#include <cstdint>

namespace ob {

class SharedMapping {
public:
    SharedMapping() = default;
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;
    ~SharedMapping() { Close(); }

    // Opens the mapping with FILE_MAP_ALL_ACCESS (not inheritable), maps length bytes from offset
    // 0 and creates or opens the mutex. What a failing call opened stays until Close. A name of
    // 256 characters or more, and a length of 0 or of 2^31 or more, are refused before any call.
    bool Open(const char* name, uint32_t length);
    // Unmaps the view, closes the mapping, then the mutex; safe in any state.
    void Close();

    uint8_t* View() const { return static_cast<uint8_t*>(view_.Get()); }
    // The length actually mapped: the bound of every access through View().
    uint32_t MappedLength() const { return view_ ? length_ : 0; }
    HANDLE Mutex() const { return mutex_.Get(); }
    const char* Name() const { return name_; }
    bool AnythingOpen() const { return view_ || mapping_ || mutex_; }

private:
    // Declared so that destruction runs view, mapping, mutex (reverse order).
    win::OwnedHandle mutex_;
    win::OwnedHandle mapping_;
    win::OwnedView view_;
    uint32_t length_ = 0;
    char name_[kMappingNameChars] = {};
};

} // namespace ob
