// Arbitrary media types and format blocks through the pin's checks (CheckMediaType, SetFormat,
// GetStreamCaps), over format tables built from arbitrary settings and host formats. Each block
// is exactly as long as its cbFormat says, so a read past it is a finding. Beyond that: the pin
// always accepts the type it offers, a refused request changes nothing, and every capability
// record describes its row.
#include "stream/format_math.h"
#include "stream/format_table.h"
#include "stream/media_type_checks.h"
#include "tests/fuzz/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool SameEntry(const ob::FormatEntry& a, const ob::FormatEntry& b) {
    return a.sampleRate == b.sampleRate && a.channels == b.channels &&
           a.bitsPerSample == b.bitsPerSample && a.avgTimePerFrame == b.avgTimePerFrame &&
           a.bufferBytes == b.bufferBytes && a.delayMs == b.delayMs;
}

// Mostly one of the identifiers the checks look for, sometimes anything.
ob::ClassId PickId(ob::fuzz::ByteReader& in) {
    const uint32_t pick = in.Take32();
    switch (pick % 5) {
    case 0:
        return ob::kMediaTypeAudio;
    case 1:
        return ob::kMediaSubtypePcm;
    case 2:
        return ob::kFormatWaveFormatEx;
    case 3:
        return ob::ClassId{};
    default: {
        ob::ClassId id{};
        id.Data1 = in.Take32();
        id.Data2 = static_cast<uint16_t>(pick >> 16);
        id.Data3 = static_cast<uint16_t>(in.Take32());
        const uint32_t a = in.Take32();
        const uint32_t b = in.Take32();
        std::memcpy(id.Data4, &a, 4);
        std::memcpy(id.Data4 + 4, &b, 4);
        return id;
    }
    }
}

// The wave format block of a format, as GetMediaType and GetFormat hand it out.
std::vector<uint8_t> OfferedBlock(const ob::FormatEntry& e) {
    const ob::WaveFormatFields w = ob::PcmWaveFields(e.sampleRate, e.channels, e.bitsPerSample);
    std::vector<uint8_t> block(18);
    std::memcpy(&block[0], &w.formatTag, 2);
    std::memcpy(&block[2], &w.channels, 2);
    std::memcpy(&block[4], &w.samplesPerSec, 4);
    std::memcpy(&block[8], &w.avgBytesPerSec, 4);
    std::memcpy(&block[12], &w.blockAlign, 2);
    std::memcpy(&block[14], &w.bitsPerSample, 2);
    std::memcpy(&block[16], &w.cbSize, 2);
    return block;
}

ob::MediaTypeFields OfferedType(const std::vector<uint8_t>& block) {
    return {ob::kMediaTypeAudio,
            ob::kMediaSubtypePcm,
            ob::kFormatWaveFormatEx,
            true,
            block.data(),
            static_cast<uint32_t>(block.size())};
}

void CheckRows(const ob::FormatTable& table) {
    for (const ob::FormatEntry& row : table.Rows()) {
        const uint32_t blockAlign = ob::BlockAlign(row.channels, row.bitsPerSample);
        Check(row.bufferBytes > 0 && blockAlign > 0 && row.bufferBytes % blockAlign == 0);
        const ob::WaveFormatFields w =
            ob::PcmWaveFields(row.sampleRate, row.channels, row.bitsPerSample);
        // Every row's format fits the wave format's fields without truncation.
        Check(w.channels == row.channels && w.bitsPerSample == row.bitsPerSample &&
              w.blockAlign == blockAlign &&
              uint64_t{w.avgBytesPerSec} == uint64_t{blockAlign} * row.sampleRate);
        const std::vector<uint8_t> block = OfferedBlock(row);
        Check(ob::CheckConnectionType(OfferedType(block), row) == ob::TypeCheck::Accepted);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ob::fuzz::ByteReader in{data, size};
    const uint32_t mode = in.Take32();

    ob::FilterSettings settings;
    settings.iDefaultAllocatorMS = static_cast<int32_t>(in.Take32());
    settings.iDefaultDelayMS = static_cast<int32_t>(in.Take32());
    if ((mode & 1) == 0) {
        settings.iDefaultAllocatorMS = static_cast<int32_t>(in.Take32() % 1200) - 100;
    }
    std::optional<ob::HostFormat> host;
    if ((mode & 2) != 0) {
        ob::HostFormat h{};
        h.sampleRate = in.Take32();
        h.channels = static_cast<uint16_t>(in.Take32());
        h.bitsPerSample = static_cast<uint16_t>(in.Take32());
        const uint32_t lo = in.Take32();
        const uint32_t hi = in.Take32();
        h.avgTimePerFrame = static_cast<int64_t>((uint64_t{hi} << 32) | lo);
        h.delayMs = in.Take32();
        if ((mode & 4) == 0) {
            // Near the formats hosts publish, so that seeding mostly succeeds.
            h.sampleRate %= 400000;
            h.channels %= 9;
            h.bitsPerSample = static_cast<uint16_t>(8 * (h.bitsPerSample % 5));
            h.avgTimePerFrame = int64_t{10000} * (lo % 2000);
        }
        host = h;
    }
    ob::FormatTable table(settings, host);
    CheckRows(table);
    Check(SameEntry(table.Current(), table.Row(0)));

    // The request: its identifiers, flag and a format block of exactly formatBytes bytes.
    ob::MediaTypeFields request{};
    request.majorType = PickId(in);
    request.subtype = PickId(in);
    request.formatType = PickId(in);
    request.fixedSizeSamples = (mode & 8) != 0;
    const uint32_t lengthRaw = in.Take32();
    // Mostly around the 18 bytes of a WAVEFORMATEX, sometimes past the largest one.
    const uint32_t formatBytes =
        (mode & 16) == 0 ? 18 : lengthRaw % ((mode & 256) != 0 ? ob::kMaxWaveFormatBytes + 16 : 40);
    std::vector<uint8_t> block = OfferedBlock(table.Current());
    block.resize(formatBytes);
    // Then some of the block's bytes from the input.
    const uint32_t patch = in.Take32();
    for (uint32_t i = 0; i < formatBytes && in.size > 0; ++i) {
        if ((patch >> (i % 32)) & 1) {
            block[i] = *in.data;
            ++in.data;
            --in.size;
        }
    }
    // On the heap at exactly its length (also when that is 0), so that ASan sees any overrun.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[formatBytes]);
    if (formatBytes > 0) {
        std::memcpy(exact.get(), block.data(), formatBytes);
    }
    request.formatBytes = formatBytes;
    request.formatBlock = (mode & 32) != 0 ? nullptr : exact.get();

    // CheckMediaType: what it accepts holds the current format in its first 16 bytes.
    const ob::FormatEntry before = table.Current();
    if (ob::CheckConnectionType(request, before) == ob::TypeCheck::Accepted) {
        Check(request.formatBlock != nullptr && request.formatBytes >= ob::kWaveFieldsEnd &&
              request.formatBytes <= ob::kMaxWaveFormatBytes);
    }

    // SetFormat.
    const bool stopped = (mode & 64) != 0;
    const ob::FormatRequest outcome = ob::ApplyFormatRequest(table, request, stopped);
    const ob::FormatEntry after = table.Current();
    const ob::FormatEntry& row0 = table.Row(0);
    Check(after.channels == row0.channels && after.bitsPerSample == row0.bitsPerSample &&
          after.avgTimePerFrame == row0.avgTimePerFrame && after.delayMs == row0.delayMs);
    switch (outcome) {
    case ob::FormatRequest::Changed: {
        Check(!table.FormatFromHost() && stopped);
        uint32_t rate;
        std::memcpy(&rate, request.formatBlock + ob::wave_offset::kSamplesPerSec, 4);
        const std::optional<uint32_t> bytes =
            ob::CheckedBufferBytes(row0.avgTimePerFrame, rate, row0.channels, row0.bitsPerSample);
        Check(bytes && after.sampleRate == rate && after.bufferBytes == *bytes);
        break;
    }
    case ob::FormatRequest::KeptHostFormat:
        Check(table.FormatFromHost() && SameEntry(after, row0));
        break;
    case ob::FormatRequest::NoMatch:
    case ob::FormatRequest::NotStopped:
    case ob::FormatRequest::RateRefused:
        Check(SameEntry(after, before));
        break;
    }
    // Whatever happened, the pin accepts the type it now offers.
    const std::vector<uint8_t> offered = OfferedBlock(after);
    Check(ob::CheckConnectionType(OfferedType(offered), after) == ob::TypeCheck::Accepted);

    // GetStreamCaps.
    const int index =
        (mode & 128) != 0 ? static_cast<int>(in.Take32()) : static_cast<int>(in.Take32() % 11) - 2;
    const ob::CapsIndex which = ob::ClassifyCapsIndex(index);
    Check((which == ob::CapsIndex::Negative) == (index < 0));
    Check((which == ob::CapsIndex::PastEnd) == (index >= ob::kFormatRowCount));
    if (which == ob::CapsIndex::Row) {
        const ob::FormatEntry& row = table.Row(index);
        const ob::AudioCapsFields caps = ob::CapsOfRow(row);
        Check(ob::SameClassId(caps.guid, ob::kFormatWaveFormatEx));
        Check(caps.minimumChannels == row.channels && caps.maximumChannels == row.channels &&
              caps.channelsGranularity == row.channels);
        Check(caps.minimumBitsPerSample == row.bitsPerSample &&
              caps.maximumBitsPerSample == row.bitsPerSample &&
              caps.bitsPerSampleGranularity == row.bitsPerSample);
        Check(caps.minimumSampleFrequency == row.sampleRate &&
              caps.maximumSampleFrequency == row.sampleRate &&
              caps.sampleFrequencyGranularity == row.sampleRate);
    }
    return 0;
}
