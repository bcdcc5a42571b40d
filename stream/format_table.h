#pragma once
// The seven formats a line offers, and the current one that the whole stream obeys.
#include "obaudio/format_entry.h"
#include "obaudio/host_format.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ob {

inline constexpr int kFormatRowCount = 7;
// Row 0 is the default format; 48000 stands twice.
inline constexpr std::array<uint32_t, kFormatRowCount> kRateTable = {48000, 11025, 22050, 44100,
                                                                     48000, 96000, 192000};
// Rows built from the settings are 16-bit stereo.
inline constexpr uint32_t kBuiltChannels = 2;
inline constexpr uint32_t kBuiltBitsPerSample = 16;
// The buffer duration the table accepts from the settings: at 20 s and 192000 Hz the rate
// product still fits 32 bits. Values outside are confined to this range here as well.
inline constexpr int32_t kMinBufferMs = 1;
inline constexpr int32_t kMaxBufferMs = 20000;

enum class SetRateResult {
    Changed,        // current takes the rate, with its buffer bytes recomputed
    KeptHostFormat, // the rows came from the host: current stays row 0
    Rejected,       // rate 0, an empty buffer, or arithmetic that leaves 32 bits: nothing changed
};

using FormatRows = std::array<FormatEntry, kFormatRowCount>;

// The rows built from the settings, before any host seeding.
FormatRows BuildFormatRows(const FilterSettings& settings);
// The rows with the host's format, or nothing when that format cannot make a buffer in every
// row (its values come from shared memory and are not trusted).
std::optional<FormatRows> SeedFormatRows(const FormatRows& built, const HostFormat& host);

class FormatTable {
public:
    // Build from the settings, seed from the host when one was found, select row 0.
    explicit FormatTable(const FilterSettings& settings = {},
                         const std::optional<HostFormat>& host = std::nullopt);
    FormatTable(const FormatTable&) = delete;
    FormatTable& operator=(const FormatTable&) = delete;

    // A consistent copy: a reader never sees an entry half-way through a change.
    FormatEntry Current() const;
    // The rows never change after construction and are read without a lock.
    const FormatRows& Rows() const { return rows_; }
    const FormatEntry& Row(int index) const { return rows_[static_cast<size_t>(index)]; }
    bool FormatFromHost() const { return formatFromHost_; }

    // current = row 0, then, unless the host's format is in force, the given rate with buffer
    // bytes recomputed. A rejected rate changes nothing.
    SetRateResult SetRate(uint32_t sampleRate);

private:
    FormatRows rows_{};
    bool formatFromHost_ = false;
    mutable std::mutex currentLock_;
    FormatEntry current_{};
};

} // namespace ob
