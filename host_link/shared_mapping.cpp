/*
 * Attaches to a named mapping that must already exist, taking mapping, view and mutex in turn and
 * stopping at the first that fails.
 */
#include "host_link/shared_mapping.h"

#include "host_link/header_checks.h"
#include "obaudio/split_path.h"

#include <cstring>

namespace ob {

bool SharedMapping::Open(const char* name, uint32_t length) {
    if (!CopyText(name, name_, sizeof name_) || length == 0 || length > kMaxRingBytes) {
        return false;
    }
    mapping_.Reset(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name_));
    if (!mapping_) {
        return false;
    }
    view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, length));
    if (!view_) {
        return false;
    }
    length_ = length;
    char mutexName[kMutexNameChars];
    FormatMutexName(name_, mutexName);
    // An existing mutex also yields a valid handle, so either side may create it first; FALSE
    // means this thread doesn't own it yet.
    mutex_.Reset(CreateMutexA(nullptr, FALSE, mutexName));
    return static_cast<bool>(mutex_);
}

void SharedMapping::Close() {
    view_.Reset();
    mapping_.Reset();
    mutex_.Reset();
    length_ = 0;
}

} // namespace ob
