/*
 * Judges media types offered to a stream and builds the wave format and capability values that
 * describe its formats. Format blocks are read as raw bytes, so each path tests the pointer and
 * the length before it reads. A connection has to match the current format in rate, channels and
 * sample width. A format request supplies only a rate, which can change the table only when the
 * host's format is not in force and the filter is stopped.
 */
#include "stream/media_type_checks.h"

#include <cstring>

namespace ob {

namespace {

// Copies the bytes because the block need not be aligned for a 16-bit read; the caller has to
// check the length first.
uint16_t Read16(const uint8_t* block, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

uint32_t Read32(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// Asks only for enough bytes to hold the rate, the one value ApplyFormatRequest reads from the
// block; the subtype is not looked at.
bool IsWaveFormatRequest(const MediaTypeFields& request) {
    return SameClassId(request.majorType, kMediaTypeAudio) &&
           SameClassId(request.formatType, kFormatWaveFormatEx) && request.formatBlock != nullptr &&
           request.formatBytes >= kWaveRateEnd;
}

} // namespace

WaveFormatFields PcmWaveFields(uint32_t sampleRate, uint32_t channels, uint32_t bitsPerSample) {
    WaveFormatFields f{};
    f.formatTag = 1; // WAVE_FORMAT_PCM
    f.channels = static_cast<uint16_t>(channels);
    f.samplesPerSec = sampleRate;
    f.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // Works from the truncated fields; widening to uint32_t keeps a product such as 65535 * 65535
    // from overflowing a signed int.
    f.blockAlign = static_cast<uint16_t>(uint32_t{f.channels} * f.bitsPerSample / 8);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    f.cbSize = 0;
    return f;
}

// The first failing test names the result; the block's format tag, block align and byte rate are
// not compared.
TypeCheck CheckConnectionType(const MediaTypeFields& type, const FormatEntry& current) {
    if (!SameClassId(type.majorType, kMediaTypeAudio)) {
        return TypeCheck::NotAudioPcm;
    }
    if (!type.fixedSizeSamples) {
        return TypeCheck::VariableSize;
    }
    if (!SameClassId(type.subtype, kMediaSubtypePcm)) {
        return TypeCheck::NotAudioPcm;
    }
    if (type.formatBlock == nullptr) {
        return TypeCheck::NoFormatBlock;
    }
    // The fields read below end at byte 16 of the block; a shorter block is not read.
    if (type.formatBytes < kWaveFieldsEnd) {
        return TypeCheck::ShortFormatBlock;
    }
    if (type.formatBytes > kMaxWaveFormatBytes) {
        return TypeCheck::LongFormatBlock;
    }
    const uint8_t* block = type.formatBlock;
    if (Read32(block, wave_offset::kSamplesPerSec) != current.sampleRate ||
        Read16(block, wave_offset::kChannels) != current.channels ||
        Read16(block, wave_offset::kBitsPerSample) != current.bitsPerSample) {
        return TypeCheck::OtherFormat;
    }
    return TypeCheck::Accepted;
}

FormatRequest ApplyFormatRequest(FormatTable& table, const MediaTypeFields& request,
                                 bool filterStopped) {
    if (!IsWaveFormatRequest(request)) {
        return FormatRequest::NoMatch;
    }
    const uint32_t rate = Read32(request.formatBlock, wave_offset::kSamplesPerSec);
    if (table.FormatFromHost()) {
        // The host's format stays in force and current is row 0 already, so nothing a fill
        // reads changes, even while the filter runs.
        table.SetRate(rate);
        return FormatRequest::KeptHostFormat;
    }
    if (!filterStopped) {
        return FormatRequest::NotStopped;
    }
    return table.SetRate(rate) == SetRateResult::Changed ? FormatRequest::Changed
                                                         : FormatRequest::RateRefused;
}

CapsIndex ClassifyCapsIndex(int index) {
    if (index < 0) {
        return CapsIndex::Negative;
    }
    // With seven rows, index 6 is the last row and 7 is already past the end.
    return index >= kFormatRowCount ? CapsIndex::PastEnd : CapsIndex::Row;
}

AudioCapsFields CapsOfRow(const FormatEntry& row) {
    const WaveFormatFields f = PcmWaveFields(row.sampleRate, row.channels, row.bitsPerSample);
    AudioCapsFields caps{};
    caps.guid = kFormatWaveFormatEx;
    // Minimum, maximum and granularity are equal, so a row offers exactly one format: a 44100 Hz
    // row reports 44100 three times.
    caps.minimumChannels = caps.maximumChannels = caps.channelsGranularity = f.channels;
    caps.minimumBitsPerSample = caps.maximumBitsPerSample = caps.bitsPerSampleGranularity =
        f.bitsPerSample;
    caps.minimumSampleFrequency = caps.maximumSampleFrequency = caps.sampleFrequencyGranularity =
        f.samplesPerSec;
    return caps;
}

} // namespace ob
