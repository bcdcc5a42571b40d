/*
 * Copies the host's header fields into plain structs, one atomic load per field, and judges those
 * copies, so the value that was checked is the value that gets used. A link attempt relies on
 * ReadLinkFields, CheckHeaderForLink and RingLayoutOf, a linked cycle on ReadCycleFields,
 * RingReplaced and CycleFieldsUsable. Both paths demand a ring of at least MinimumRingBytes. No
 * function here keeps state or takes a lock.
 */
#include "host_link/header_checks.h"

#include <cstring>

namespace ob {

const char* LinkStatusText(LinkStatus status) {
    switch (status) {
    case LinkStatus::Linked:
        return "linked";
    case LinkStatus::NotAttempted:
        return "not attempted";
    case LinkStatus::NoHeader:
        return "no header";
    case LinkStatus::WrongVersion:
        return "wrong version";
    case LinkStatus::NotReady:
        return "not ready";
    case LinkStatus::FormatMismatch:
        return "format mismatch";
    case LinkStatus::MalformedHeader:
        return "malformed header";
    case LinkStatus::NoDataMapping:
        return "no data mapping";
    case LinkStatus::LetGo:
        return "let go";
    case LinkStatus::Frozen:
        return "host frozen";
    case LinkStatus::Replaced:
        return "ring replaced";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "unknown";
}

CycleFields ReadCycleFields(const uint8_t* header) {
    namespace o = header_offset;
    // Each load is atomic but the set is not a snapshot: the host may write between two loads, so
    // the fields have to be checked against each other before use.
    return CycleFields{
        .ready = LoadSharedI32(header, o::kReady),
        .writePosition = LoadShared32(header, o::kWritePosition),
        .ringSize = LoadShared32(header, o::kRingSize),
        .blockAlign = LoadShared16(header, o::kBlockAlign),
        .avgBytesPerSec = LoadShared32(header, o::kAvgBytesPerSec),
    };
}

LinkFields ReadLinkFields(const uint8_t* header) {
    namespace o = header_offset;
    // Zeroing first gives the format members that are not loaded below, wFormatTag and cbSize, a
    // defined value.
    LinkFields f{};
    f.formatVersion = LoadSharedI32(header, o::kFormatVersion);
    f.ready = LoadSharedI32(header, o::kReady);
    f.ringSize = LoadShared32(header, o::kRingSize);
    f.writePosition = LoadShared32(header, o::kWritePosition);
    f.format.nChannels = LoadShared16(header, o::kChannels);
    f.format.nSamplesPerSec = LoadShared32(header, o::kSamplesPerSec);
    f.format.nAvgBytesPerSec = LoadShared32(header, o::kAvgBytesPerSec);
    f.format.nBlockAlign = LoadShared16(header, o::kBlockAlign);
    f.format.wBitsPerSample = LoadShared16(header, o::kBitsPerSample);
    // Takes 256 of the field's 260 bytes and adds no terminator, so the copy is a C string only
    // once DataMappingNameLength has found a NUL in it.
    for (size_t i = 0; i < kMappingNameChars; ++i) {
        f.dataMappingName[i] = static_cast<char>(LoadShared8(header, o::kDataMappingName + i));
    }
    return f;
}

RingLayout RingLayoutOf(const LinkFields& f) {
    RingLayout layout{};
    std::memcpy(layout.dataMappingName, f.dataMappingName, kMappingNameChars);
    layout.ringSize = f.ringSize;
    layout.channels = f.format.nChannels;
    layout.sampleRate = f.format.nSamplesPerSec;
    layout.bitsPerSample = f.format.wBitsPerSample;
    layout.blockAlign = f.format.nBlockAlign;
    layout.avgBytesPerSec = f.format.nAvgBytesPerSec;
    return layout;
}

RingLayout ReadRingLayout(const uint8_t* header) {
    return RingLayoutOf(ReadLinkFields(header));
}

bool RingReplaced(const RingLayout& linked, const RingLayout& now, const CycleFields& cycle) {
    // The cycle's values and the layout in now are loaded at different moments. Comparing both
    // with the linked layout catches a change of ring size, block align or byte rate that falls
    // between the two loads.
    const bool cycleDiffers = cycle.ringSize != linked.ringSize ||
                              cycle.blockAlign != linked.blockAlign ||
                              cycle.avgBytesPerSec != linked.avgBytesPerSec;
    const bool headerDiffers =
        now.ringSize != linked.ringSize || now.channels != linked.channels ||
        now.sampleRate != linked.sampleRate || now.bitsPerSample != linked.bitsPerSample ||
        now.blockAlign != linked.blockAlign || now.avgBytesPerSec != linked.avgBytesPerSec ||
        std::strncmp(now.dataMappingName, linked.dataMappingName, kMappingNameChars) != 0;
    return cycleDiffers || headerDiffers;
}

int DataMappingNameLength(const LinkFields& fields) {
    const void* nul = std::memchr(fields.dataMappingName, '\0', kMappingNameChars);
    if (nul == nullptr) {
        return -1;
    }
    // The NUL is not counted: a name whose NUL is at index 4 gives 4, and one that fills all 256
    // bytes has already given -1.
    return static_cast<int>(static_cast<const char*>(nul) - fields.dataMappingName);
}

uint64_t MinimumRingBytes(uint32_t bufferBytes, uint16_t blockAlign) {
    // Both divisions round down. With 1764 bytes and a block align of 4 there are 441 frames, half
    // is 220, and the result is 1764 + 880 = 2644, not 2646.
    const uint64_t halfFrames = (bufferBytes / blockAlign) / 2;
    return uint64_t{bufferBytes} + uint64_t{blockAlign} * halfFrames;
}

const char* BrokenRingPromise(const LinkFields& f, uint32_t bufferBytes) {
    if (DataMappingNameLength(f) < 0) {
        return "the data mapping name does not end within 255 characters";
    }
    if (f.ringSize == 0 || f.ringSize > kMaxRingBytes) {
        return "the ring size is outside 1 to 2147483647 bytes";
    }
    // Has to come before the MinimumRingBytes call below, which divides by the block align.
    if (f.format.nBlockAlign == 0) {
        return "the block align is 0";
    }
    if (f.format.nAvgBytesPerSec == 0) {
        return "the byte rate is 0";
    }
    // Valid offsets run from 0 to ringSize - 1, so a position equal to the size is refused too.
    if (f.writePosition >= f.ringSize) {
        return "the write position lies outside the ring";
    }
    if (f.ringSize < MinimumRingBytes(bufferBytes, f.format.nBlockAlign)) {
        return "the ring holds less than one and a half buffers";
    }
    return nullptr;
}

LinkStatus CheckHeaderForLink(const LinkFields& f, const FormatEntry& current) {
    if (f.formatVersion != kRequiredFormatVersion) {
        return LinkStatus::WrongVersion;
    }
    if (f.ready == 0) {
        return LinkStatus::NotReady;
    }
    // Only rate, channels and sample width are compared with the stream. Block align and byte rate
    // come from the host and are tested for zero in BrokenRingPromise.
    if (f.format.nSamplesPerSec != current.sampleRate || f.format.nChannels != current.channels ||
        f.format.wBitsPerSample != current.bitsPerSample) {
        return LinkStatus::FormatMismatch;
    }
    return BrokenRingPromise(f, current.bufferBytes) == nullptr ? LinkStatus::Linked
                                                                : LinkStatus::MalformedHeader;
}

bool CycleFieldsUsable(const CycleFields& f, uint32_t mappedRingBytes, uint32_t readPosition,
                       uint32_t bufferBytes) {
    // The && order matters: blockAlign is known to be nonzero before MinimumRingBytes divides by
    // it. With 8000 bytes mapped, a header that now says 16000 is refused, as is one that says
    // 4000 while the read position is 5000.
    return f.ringSize > 0 && f.ringSize <= mappedRingBytes && f.blockAlign != 0 &&
           f.avgBytesPerSec != 0 && f.writePosition < f.ringSize && readPosition < f.ringSize &&
           f.ringSize >= MinimumRingBytes(bufferBytes, f.blockAlign);
}

HostFormat ReadHostFormat(const uint8_t* header) {
    namespace o = header_offset;
    // Neither version nor ready flag is tested here; ProbeHostFormat tests the version before it
    // calls this.
    return HostFormat{
        .sampleRate = LoadShared32(header, o::kSamplesPerSec),
        .channels = LoadShared16(header, o::kChannels),
        .bitsPerSample = LoadShared16(header, o::kBitsPerSample),
        .avgTimePerFrame = LoadShared64(header, o::kAvgTimePerFrame),
        .delayMs = LoadShared32(header, o::kDelayMs),
    };
}

} // namespace ob
