/*
 * Builds the rows of formats from the settings, replaces them with a host's format when that fits
 * every row, and keeps one current entry. The constructor settles the rows and the host flag,
 * which stay fixed afterwards and so are read without the lock. Only the current entry changes
 * later: SetRate derives it from row 0 and stores it under the lock that Current takes to copy it.
 */
#include "stream/format_table.h"

#include "stream/format_math.h"

#include <algorithm>

namespace ob {

FormatRows BuildFormatRows(const FilterSettings& settings) {
    // The settings are read without bounds; confined here too so the table never overflows.
    const int32_t ms = std::clamp(settings.iDefaultAllocatorMS, kMinBufferMs, kMaxBufferMs);
    const int64_t avgTimePerFrame = static_cast<int64_t>(ms) * kUnitsPerMs;
    const uint32_t blockAlign = BlockAlign(kBuiltChannels, kBuiltBitsPerSample);
    FormatRows rows{};
    for (size_t i = 0; i < rows.size(); ++i) {
        FormatEntry& row = rows[i];
        row.sampleRate = kRateTable[i];
        row.channels = kBuiltChannels;
        row.bitsPerSample = kBuiltBitsPerSample;
        row.avgTimePerFrame = avgTimePerFrame;
        // The unchecked arithmetic suffices because ms is confined: the shortest buffer, 1 ms at
        // 11025 Hz, still has 11 frames or 44 bytes.
        row.bufferBytes = BufferBytes(FramesPerBuffer(avgTimePerFrame, row.sampleRate), blockAlign);
        row.delayMs = static_cast<uint32_t>(settings.iDefaultDelayMS);
    }
    return rows;
}

std::optional<FormatRows> SeedFormatRows(const FormatRows& built, const HostFormat& host) {
    FormatRows rows = built;
    rows[0].sampleRate = host.sampleRate;
    for (FormatEntry& row : rows) {
        const std::optional<uint32_t> bytes = CheckedBufferBytes(
            host.avgTimePerFrame, row.sampleRate, host.channels, host.bitsPerSample);
        // One failing row refuses the whole host format: 23 s of 16-bit stereo passes at 48000 Hz,
        // but at 192000 Hz the product 4416000000 leaves 32 bits.
        if (!bytes) {
            return std::nullopt;
        }
        row.channels = host.channels;
        row.bitsPerSample = host.bitsPerSample;
        row.avgTimePerFrame = host.avgTimePerFrame;
        row.delayMs = host.delayMs;
        row.bufferBytes = *bytes;
    }
    return rows;
}

FormatTable::FormatTable(const FilterSettings& settings, const std::optional<HostFormat>& host)
    : rows_(BuildFormatRows(settings)) {
    if (host) {
        if (std::optional<FormatRows> seeded = SeedFormatRows(rows_, *host)) {
            rows_ = *seeded;
            formatFromHost_ = true;
        }
    }
    current_ = rows_[0];
}

FormatEntry FormatTable::Current() const {
    std::lock_guard hold(currentLock_);
    return current_;
}

SetRateResult FormatTable::SetRate(uint32_t sampleRate) {
    const FormatEntry& base = rows_[0];
    if (formatFromHost_) {
        std::lock_guard hold(currentLock_);
        current_ = base;
        return SetRateResult::KeptHostFormat;
    }
    const std::optional<uint32_t> bytes =
        CheckedBufferBytes(base.avgTimePerFrame, sampleRate, base.channels, base.bitsPerSample);
    if (!bytes) {
        return SetRateResult::Rejected;
    }
    // Starts from row 0, not from the current entry, so nothing of an earlier rate change carries
    // over.
    FormatEntry next = base;
    next.sampleRate = sampleRate;
    next.bufferBytes = *bytes;
    std::lock_guard hold(currentLock_);
    current_ = next;
    return SetRateResult::Changed;
}

} // namespace ob
