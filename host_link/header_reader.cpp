#include "host_link/header_reader.h"

namespace ob {

bool HeaderReader::Open(LineIndex line) {
    view_.Reset();
    mapping_.Reset();
    mutex_.Reset();
    char name[kMappingNameChars];
    FormatHeaderMappingName(line, name);
    mapping_.Reset(OpenFileMappingA(FILE_MAP_READ, FALSE, name));
    if (!mapping_) {
        return false;
    }
    view_.Reset(MapViewOfFile(mapping_.Get(), FILE_MAP_READ, 0, 0, kAudioHeaderBytes));
    if (!view_) {
        return false;
    }
    char mutexName[kMutexNameChars];
    FormatMutexName(name, mutexName);
    mutex_.Reset(OpenMutexA(SYNCHRONIZE, FALSE, mutexName));
    return true;
}

uint32_t HeaderReader::ReadWritePosition() const {
    return LoadShared32(View(), header_offset::kWritePosition);
}

bool HeaderReader::ReadSharedFields(int32_t& readerCount, std::string& clientName,
                                    DWORD timeoutMs) const {
    // Without a mutex the wait fails at once.
    win::MutexHold hold(mutex_.Get(), timeoutMs);
    readerCount = LoadSharedI32(View(), header_offset::kReaderCount);
    clientName.clear();
    for (size_t i = 0; i < kHeaderTextChars; ++i) {
        const auto c = static_cast<char>(LoadShared8(View(), header_offset::kClientName + i));
        if (c == '\0') {
            break;
        }
        clientName.push_back(c);
    }
    return hold.Held();
}

RingMapping CheckRingMapping(const char* name, uint32_t ringSize) {
    // A size of 0 would map the whole mapping; sizes the link refuses are never mapped.
    if (ringSize == 0 || ringSize > kMaxRingBytes) {
        return RingMapping::Short;
    }
    win::OwnedHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name));
    if (!mapping) {
        return RingMapping::Missing;
    }
    // A view longer than the mapping fails: the ring is shorter than the header says.
    win::OwnedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, ringSize));
    return view ? RingMapping::Present : RingMapping::Short;
}

} // namespace ob
