#pragma once
// Decisions over the host's header fields, without any Windows call: what a link attempt and
// each fill cycle accept, and tick comparisons that survive the wrap of the millisecond counter.
#include "host_link/audio_header.h"
#include "obaudio/format_entry.h"
#include "obaudio/host_format.h"

#include <cstdint>

namespace ob {

inline constexpr int32_t kRequiredFormatVersion = 230;
inline constexpr uint32_t kRetryDelayMs = 200;
inline constexpr uint32_t kFreezeTimeoutMs = 5000;
// Ring lengths the reader maps: below 2^31 bytes.
inline constexpr uint32_t kMaxRingBytes = 0x7FFFFFFFu;

// Why a line is not linked. The link is silent by design; the reason is for tests and the monitor.
enum class LinkStatus {
    Linked,
    NotAttempted, // no attempt made yet
    NoHeader,
    WrongVersion,
    NotReady,
    FormatMismatch,
    MalformedHeader,
    NoDataMapping,
    LetGo,    // was linked; let go after a ready flag of 0 or unusable fields
    Frozen,   // was linked; the write position stood still for 5000 ms
    Replaced, // was linked; the header came to name another ring or format
};
const char* LinkStatusText(LinkStatus status);

// The fields a linked reader reads without a lock in every cycle, each in one access.
struct CycleFields {
    int32_t ready;
    uint32_t writePosition;
    uint32_t ringSize;
    uint16_t blockAlign;
    uint32_t avgBytesPerSec;
};
CycleFields ReadCycleFields(const uint8_t* header);

// What a link attempt reads of the header, copied once so that the host cannot change a field
// between its check and its use.
struct LinkFields {
    int32_t formatVersion;
    int32_t ready;
    uint32_t ringSize;
    uint32_t writePosition;
    WaveFormat18 format;
    char dataMappingName[kMappingNameChars]; // the first 256 bytes of the field, as they were
};
LinkFields ReadLinkFields(const uint8_t* header);

// The ring and format a reader fixes when it links: the data mapping's name, the ring size and
// the format fields. Any of them changed means another ring, or other audio in the same one.
struct RingLayout {
    char dataMappingName[kMappingNameChars];
    uint32_t ringSize;
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t bitsPerSample;
    uint16_t blockAlign;
    uint32_t avgBytesPerSec;
};
RingLayout RingLayoutOf(const LinkFields& fields);
// The layout the header names now, each field read in one access.
RingLayout ReadRingLayout(const uint8_t* header);

// Whether a linked reader's ring was replaced: the header now names another layout than the one
// it linked with, or this cycle's own reads of ring size, block align and byte rate (the values
// the cycle goes on to use) differ from it. Names compare as strings within 256 bytes.
bool RingReplaced(const RingLayout& linked, const RingLayout& now, const CycleFields& cycle);

// Length of the data mapping name when it ends within 255 characters, else -1.
int DataMappingNameLength(const LinkFields& fields);

// The ring a stream needs: one and a half buffers, the half rounded down to whole frames.
// 64-bit so that no header value overflows it; blockAlign must not be 0.
uint64_t MinimumRingBytes(uint32_t bufferBytes, uint16_t blockAlign);

// The first promise about the ring that the fields break, in the order the link tests them
// (name NUL-terminated within 255 characters, ring size in 1..2^31-1, block align and byte rate
// nonzero, write position inside the ring, ring at least one and a half buffers of
// bufferBytes), as a phrase for the monitor and obdoctor; nullptr when every one holds.
const char* BrokenRingPromise(const LinkFields& fields, uint32_t bufferBytes);

// The checks of a link attempt after the header view opened, in order: version, ready flag,
// format against the stream's, then the promises the ring relies on (name NUL-terminated within
// 255 characters, ring size in 1..2^31-1, block align and byte rate nonzero, write position
// inside the ring, ring at least one and a half buffers). Linked means the data mapping may be
// opened with fields.ringSize bytes.
LinkStatus CheckHeaderForLink(const LinkFields& fields, const FormatEntry& current);

// Whether a linked cycle may use its fields: ring size, block align and byte rate nonzero, the
// ring size no longer than what was mapped at link time, write and read positions inside the
// ring, and the ring still one and a half buffers long. A cycle that finds them broken lets go;
// the next attempt checks the header again and maps the ring afresh.
bool CycleFieldsUsable(const CycleFields& fields, uint32_t mappedRingBytes, uint32_t readPosition,
                       uint32_t bufferBytes);

// A read position kept from an earlier link that lies outside the ring of the new link starts
// again at 0, as after a fresh start; the fill cycle's resynchronisation then places it.
inline uint32_t ReadPositionInsideRing(uint32_t readPosition, uint32_t ringSize) {
    return readPosition < ringSize ? readPosition : 0;
}

// The host's format as the one-time probe reads it.
HostFormat ReadHostFormat(const uint8_t* header);

// Tick times are compared by their signed distance, so the retry and freeze timers neither stall
// nor fire early when the 32-bit millisecond counter wraps. Valid for distances below 2^31 ms.
inline bool TickReached(uint32_t now, uint32_t deadline) {
    return static_cast<int32_t>(now - deadline) >= 0;
}
inline uint32_t TicksSince(uint32_t now, uint32_t then) {
    return now - then;
}

} // namespace ob
