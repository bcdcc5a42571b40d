#pragma once
// The shared header block a host publishes for each line, and the names of the line's objects.
// Platform-free: the 18-byte wave format record is declared here with the Windows layout.
#include "obaudio/line_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ob {

inline constexpr uint32_t kAudioHeaderBytes = 592;
inline constexpr const char* kHeaderMappingBaseName = "ObAudioCaptureHeader";
inline constexpr const char* kMutexSuffix = "_mutex";
// A mapping name the reader uses: at most 255 characters and its NUL.
inline constexpr size_t kMappingNameChars = 256;
// The two text fields of the header (data mapping name, client name).
inline constexpr size_t kHeaderTextChars = 260;

#pragma pack(push, 1)
// WAVEFORMATEX, byte-packed.
struct WaveFormat18 {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct AudioHeader {
    uint8_t reserved0[4];
    int32_t formatVersion;
    uint8_t reserved8[4];
    int32_t ready;
    int32_t readerCount; // under the header mutex
    uint32_t ringSize;
    uint32_t writePosition;
    uint8_t reserved28[8];
    uint32_t delayMs;
    int64_t avgTimePerFrame;
    char dataMappingName[kHeaderTextChars];
    WaveFormat18 format;
    uint8_t reserved326[6];
    char clientName[kHeaderTextChars]; // under the header mutex
};
#pragma pack(pop)

static_assert(sizeof(WaveFormat18) == 18);
static_assert(offsetof(WaveFormat18, nChannels) == 2);
static_assert(offsetof(WaveFormat18, nSamplesPerSec) == 4);
static_assert(offsetof(WaveFormat18, nAvgBytesPerSec) == 8);
static_assert(offsetof(WaveFormat18, nBlockAlign) == 12);
static_assert(offsetof(WaveFormat18, wBitsPerSample) == 14);
static_assert(offsetof(WaveFormat18, cbSize) == 16);

static_assert(sizeof(AudioHeader) == kAudioHeaderBytes);
static_assert(offsetof(AudioHeader, formatVersion) == 4);
static_assert(offsetof(AudioHeader, ready) == 12);
static_assert(offsetof(AudioHeader, readerCount) == 16);
static_assert(offsetof(AudioHeader, ringSize) == 20);
static_assert(offsetof(AudioHeader, writePosition) == 24);
static_assert(offsetof(AudioHeader, delayMs) == 36);
static_assert(offsetof(AudioHeader, avgTimePerFrame) == 40);
static_assert(offsetof(AudioHeader, dataMappingName) == 48);
static_assert(offsetof(AudioHeader, format) == 308);
static_assert(offsetof(AudioHeader, clientName) == 332);

// Byte offsets of the fields inside a mapped header, for the single-access loads below.
namespace header_offset {
inline constexpr size_t kFormatVersion = offsetof(AudioHeader, formatVersion);
inline constexpr size_t kReady = offsetof(AudioHeader, ready);
inline constexpr size_t kReaderCount = offsetof(AudioHeader, readerCount);
inline constexpr size_t kRingSize = offsetof(AudioHeader, ringSize);
inline constexpr size_t kWritePosition = offsetof(AudioHeader, writePosition);
inline constexpr size_t kDelayMs = offsetof(AudioHeader, delayMs);
inline constexpr size_t kAvgTimePerFrame = offsetof(AudioHeader, avgTimePerFrame);
inline constexpr size_t kDataMappingName = offsetof(AudioHeader, dataMappingName);
inline constexpr size_t kFormat = offsetof(AudioHeader, format);
inline constexpr size_t kChannels = kFormat + offsetof(WaveFormat18, nChannels);
inline constexpr size_t kSamplesPerSec = kFormat + offsetof(WaveFormat18, nSamplesPerSec);
inline constexpr size_t kAvgBytesPerSec = kFormat + offsetof(WaveFormat18, nAvgBytesPerSec);
inline constexpr size_t kBlockAlign = kFormat + offsetof(WaveFormat18, nBlockAlign);
inline constexpr size_t kBitsPerSample = kFormat + offsetof(WaveFormat18, wBitsPerSample);
inline constexpr size_t kClientName = offsetof(AudioHeader, clientName);
} // namespace header_offset

// Every field the host changes while readers run is read (or written) in one access of its own
// width. The 32-bit fields sit on 4-byte boundaries of the page-aligned view.
inline uint32_t LoadShared32(const uint8_t* header, size_t offset) {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(header + offset), __ATOMIC_ACQUIRE);
}
inline int32_t LoadSharedI32(const uint8_t* header, size_t offset) {
    return static_cast<int32_t>(LoadShared32(header, offset));
}
inline uint16_t LoadShared16(const uint8_t* header, size_t offset) {
    return __atomic_load_n(reinterpret_cast<const uint16_t*>(header + offset), __ATOMIC_ACQUIRE);
}
inline uint8_t LoadShared8(const uint8_t* header, size_t offset) {
    return __atomic_load_n(header + offset, __ATOMIC_ACQUIRE);
}
inline int64_t LoadShared64(const uint8_t* header, size_t offset) {
    return __atomic_load_n(reinterpret_cast<const int64_t*>(header + offset), __ATOMIC_ACQUIRE);
}
inline void StoreShared32(uint8_t* header, size_t offset, uint32_t value) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(header + offset), value, __ATOMIC_RELEASE);
}
inline void StoreShared8(uint8_t* header, size_t offset, uint8_t value) {
    __atomic_store_n(header + offset, value, __ATOMIC_RELEASE);
}

// "ObAudioCaptureHeader(%d)" for a line; out receives the name and its NUL.
inline void FormatHeaderMappingName(LineIndex line, char (&out)[kMappingNameChars]) {
    std::snprintf(out, sizeof out, "%s(%d)", kHeaderMappingBaseName, static_cast<int>(line));
}
// "%s_mutex" for a mapping name of at most 255 characters.
inline constexpr size_t kMutexNameChars = kMappingNameChars + 6;
inline void FormatMutexName(const char* mappingName, char (&out)[kMutexNameChars]) {
    std::snprintf(out, sizeof out, "%.255s%s", mappingName, kMutexSuffix);
}

} // namespace ob
