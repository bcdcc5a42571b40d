#pragma once
// What a host writes into its line's header, and what it keeps of the header when it takes over a
// line whose previous host ended while readers still held the header. Plain decisions over values,
// header-only like the publisher that uses them.
#include "host_link/audio_header.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ob::host {

struct PublishedFormat {
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t ringBytes = 192000; // a whole number of frames, below 2^31
    int32_t formatVersion = 230;
    uint32_t delayMs = 100;           // header offset 36: the delay readers take over
    int64_t avgTimePerFrame = 100000; // header offset 40: 10 ms buffers, 100-ns units
    std::string dataMappingName;      // empty: "ObAudioCaptureData(N)"
};

// The named object only hosts open: it exists while a host publishes the line, and vanishes with
// the last handle to it when that host ends, however it ends.
inline void FormatHostClaimName(LineIndex line, char (&out)[kMappingNameChars]) {
    std::snprintf(out, sizeof out, "ObAudioCaptureHost(%d)", static_cast<int>(line));
}

// The frame size of f, or 0 when f cannot be published: channels, bits or rate of 0, bits not in
// whole bytes, a ring of no whole frame or of 2^31 bytes or more, a byte rate beyond 32 bits.
inline uint32_t PublishableBlockAlign(const PublishedFormat& f) {
    const uint32_t blockAlign = uint32_t{f.channels} * f.bitsPerSample / 8;
    if (f.sampleRate == 0 || blockAlign == 0 || f.bitsPerSample % 8 != 0 ||
        f.ringBytes < blockAlign || f.ringBytes % blockAlign != 0 || f.ringBytes > 0x7FFFFFFFu ||
        uint64_t{f.sampleRate} * blockAlign > 0xFFFFFFFFu) {
        return 0;
    }
    return blockAlign;
}

inline std::string DataMappingNameFor(LineIndex line, const PublishedFormat& f) {
    return f.dataMappingName.empty() ? "ObAudioCaptureData(" + std::to_string(line) + ")"
                                     : f.dataMappingName;
}

// The header of f with its ring named dataName (shorter than kMappingNameChars): ready flag 0,
// write position 0, no reader and no client name.
inline AudioHeader PublishedHeader(const PublishedFormat& f, uint32_t blockAlign,
                                   const std::string& dataName) {
    AudioHeader h{};
    h.formatVersion = f.formatVersion;
    h.ringSize = f.ringBytes;
    h.delayMs = f.delayMs;
    h.avgTimePerFrame = f.avgTimePerFrame;
    std::memcpy(h.dataMappingName, dataName.c_str(), dataName.size() + 1);
    h.format.wFormatTag = 1; // PCM
    h.format.nChannels = f.channels;
    h.format.nSamplesPerSec = f.sampleRate;
    h.format.nAvgBytesPerSec = f.sampleRate * blockAlign;
    h.format.nBlockAlign = static_cast<uint16_t>(blockAlign);
    h.format.wBitsPerSample = f.bitsPerSample;
    return h;
}

// The fields a host writes, as the previous host left them: each read in one access, for readers
// may write the header at the same time (their own fields, or anything if faulty).
inline AudioHeader ReadHostFields(const uint8_t* header) {
    namespace o = header_offset;
    AudioHeader h{};
    h.formatVersion = LoadSharedI32(header, o::kFormatVersion);
    h.ready = LoadSharedI32(header, o::kReady);
    h.ringSize = LoadShared32(header, o::kRingSize);
    h.writePosition = LoadShared32(header, o::kWritePosition);
    h.delayMs = LoadShared32(header, o::kDelayMs);
    h.avgTimePerFrame = LoadShared64(header, o::kAvgTimePerFrame);
    for (size_t i = 0; i < kHeaderTextChars; ++i) {
        h.dataMappingName[i] = static_cast<char>(LoadShared8(header, o::kDataMappingName + i));
    }
    h.format.nChannels = LoadShared16(header, o::kChannels);
    h.format.nSamplesPerSec = LoadShared32(header, o::kSamplesPerSec);
    h.format.nAvgBytesPerSec = LoadShared32(header, o::kAvgBytesPerSec);
    h.format.nBlockAlign = LoadShared16(header, o::kBlockAlign);
    h.format.wBitsPerSample = LoadShared16(header, o::kBitsPerSample);
    return h;
}

// Whether the ring the previous header names is the one wanted names: only then may the publisher
// open an existing data mapping of that name instead of creating it.
inline bool NamesSameRing(const AudioHeader& previous, const AudioHeader& wanted) {
    return std::strncmp(previous.dataMappingName, wanted.dataMappingName, kHeaderTextChars) == 0;
}

// The names a host gives its ring, in the order it tries them when a ring of a changed layout
// finds its name still held by readers: its own, then name#2 to name#16.
inline constexpr int kRingNameTries = 16;
inline std::string RingNameTry(const std::string& name, int n) {
    return n == 1 ? name : name + "#" + std::to_string(n);
}

// Whether a header's ring name (from shared memory, compared within its field) is one of the
// names a host asking for `name` may have given its ring: such a ring is the host's own.
inline bool IsRingNameFor(const char (&ringName)[kHeaderTextChars], const std::string& name) {
    for (int n = 1; n <= kRingNameTries; ++n) {
        const std::string candidate = RingNameTry(name, n);
        if (candidate.size() < kHeaderTextChars &&
            std::strncmp(ringName, candidate.c_str(), kHeaderTextChars) == 0) {
            return true;
        }
    }
    return false;
}

// Whether readers linked to the previous header may read on once wanted replaces it: a reader
// fixes the ring (its name and size), the format version and the audio format when it links and
// never reads them again. previous comes from shared memory; its name is compared within its field.
inline bool KeepsReadersLinked(const AudioHeader& previous, const AudioHeader& wanted) {
    return previous.formatVersion == wanted.formatVersion && previous.ringSize == wanted.ringSize &&
           NamesSameRing(previous, wanted) &&
           previous.format.nChannels == wanted.format.nChannels &&
           previous.format.nSamplesPerSec == wanted.format.nSamplesPerSec &&
           previous.format.nAvgBytesPerSec == wanted.format.nAvgBytesPerSec &&
           previous.format.nBlockAlign == wanted.format.nBlockAlign &&
           previous.format.wBitsPerSample == wanted.format.wBitsPerSample;
}

// Where a host that keeps the previous ring goes on writing: the previous write position when it
// lies inside the ring on a whole frame, so that linked readers go on without a jump; else 0.
inline uint32_t ContinuedWritePosition(uint32_t previous, uint32_t ringBytes, uint32_t blockAlign) {
    return blockAlign != 0 && previous < ringBytes && previous % blockAlign == 0 ? previous : 0;
}

// Writes the host's fields of h into a mapped header: all but the ready flag (SetReady's), the
// reader count and the client name (the readers'). The write position goes in one store.
inline void WriteHostFields(uint8_t* header, const AudioHeader& h) {
    const auto* from = reinterpret_cast<const uint8_t*>(&h);
    std::memcpy(header, from, header_offset::kReady);
    std::memcpy(header + header_offset::kRingSize, from + header_offset::kRingSize,
                header_offset::kWritePosition - header_offset::kRingSize);
    StoreShared32(header, header_offset::kWritePosition, h.writePosition);
    constexpr size_t kAfterWritePosition = header_offset::kWritePosition + 4;
    std::memcpy(header + kAfterWritePosition, from + kAfterWritePosition,
                header_offset::kClientName - kAfterWritePosition);
}

} // namespace ob::host
