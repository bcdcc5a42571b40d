#pragma once
// The pin's checks of the media types and format blocks that callers hand it, and the wave
// format and capability values it hands back, as plain functions over the fields: the COM
// methods (CheckMediaType, IAMStreamConfig) fill a MediaTypeFields and map the outcome to
// their HRESULT.
#include "obaudio/class_id.h"
#include "obaudio/format_entry.h"
#include "stream/format_table.h"

#include <cstdint>

namespace ob {

// MEDIATYPE_Audio, MEDIASUBTYPE_PCM and FORMAT_WaveFormatEx.
inline constexpr ClassId kMediaTypeAudio = {
    0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr ClassId kMediaSubtypePcm = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr ClassId kFormatWaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Byte offsets of the WAVEFORMATEX fields read from a format block.
namespace wave_offset {
inline constexpr uint32_t kChannels = 2;
inline constexpr uint32_t kSamplesPerSec = 4;
inline constexpr uint32_t kBitsPerSample = 14;
} // namespace wave_offset
// A block shorter than this does not reach the end of nSamplesPerSec.
inline constexpr uint32_t kWaveRateEnd = wave_offset::kSamplesPerSec + 4;
// A block shorter than this does not reach the end of wBitsPerSample.
inline constexpr uint32_t kWaveFieldsEnd = wave_offset::kBitsPerSample + 2;
// The largest WAVEFORMATEX: 18 bytes and at most 65535 extra bytes (its 16-bit cbSize).
inline constexpr uint32_t kMaxWaveFormatBytes = 18 + 0xFFFF;

// What the checks read of an AM_MEDIA_TYPE. formatBlock points at formatBytes readable bytes
// (the caller's promise, as cbFormat is), or is null.
struct MediaTypeFields {
    ClassId majorType;
    ClassId subtype;
    ClassId formatType;
    bool fixedSizeSamples;
    const uint8_t* formatBlock;
    uint32_t formatBytes;
};

// The fields of a PCM WAVEFORMATEX, 16-bit ones as stored (truncated).
struct WaveFormatFields {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t cbSize;
};

// The PCM wave format of a rate, a channel count and a sample width: block align
// channels x bits / 8 (truncating, 16 bits), bytes per second block align x rate (32 bits).
WaveFormatFields PcmWaveFields(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample);

enum class TypeCheck {
    Accepted,
    NotAudioPcm,      // major type or subtype other than audio PCM
    VariableSize,     // bFixedSizeSamples is zero
    NoFormatBlock,    // pbFormat is null
    ShortFormatBlock, // the block ends before wBitsPerSample
    LongFormatBlock,  // longer than any WAVEFORMATEX
    OtherFormat,      // rate, channels or bits differ from the current format
};

// The pin's connection check: an audio PCM type of fixed-size samples whose format block holds
// the current rate, channel count and sample width, and is no longer than a WAVEFORMATEX can
// be (an accepted type is copied into the connection and handed out again). The format type and
// the other wave fields are not examined.
TypeCheck CheckConnectionType(const MediaTypeFields& type, const FormatEntry& current);

enum class FormatRequest {
    Changed,        // current took the requested rate
    KeptHostFormat, // the host's format stays in force: current is row 0
    NoMatch,        // not audio with a WAVEFORMATEX block holding nSamplesPerSec
    NotStopped,     // a rate change waits for a stopped filter
    RateRefused,    // the rate cannot make a buffer (0, or arithmetic leaving 32 bits)
};

// IAMStreamConfig::SetFormat over the table. Only the rate of the request is taken. Every
// outcome other than Changed and KeptHostFormat leaves current unchanged.
FormatRequest ApplyFormatRequest(FormatTable& table, const MediaTypeFields& request,
                                 bool filterStopped);

enum class CapsIndex { Row, Negative, PastEnd };
// GetStreamCaps' index: a row from 0 to 6, E_INVALIDARG below, S_FALSE from 7 up.
CapsIndex ClassifyCapsIndex(int index);

// An AUDIO_STREAM_CONFIG_CAPS record, field for field.
struct AudioCapsFields {
    ClassId guid;
    uint32_t minimumChannels;
    uint32_t maximumChannels;
    uint32_t channelsGranularity;
    uint32_t minimumBitsPerSample;
    uint32_t maximumBitsPerSample;
    uint32_t bitsPerSampleGranularity;
    uint32_t minimumSampleFrequency;
    uint32_t maximumSampleFrequency;
    uint32_t sampleFrequencyGranularity;
};

// A row's capabilities: each minimum, maximum and granularity the value of the row's wave
// format, guid FORMAT_WaveFormatEx.
AudioCapsFields CapsOfRow(const FormatEntry& row);

} // namespace ob
