#pragma once
// A line's host: whether one publishes, what its header says, whether it writes, and who reads.
#include "host_link/header_checks.h"
#include "obaudio/format_entry.h"
#include "obaudio/host_format.h"
#include "tools/obdoctor/check_line.h"

#include <cstdint>
#include <string>

namespace ob::doctor {

// How long obdoctor watches the write position.
inline constexpr uint32_t kWatchMs = 200;

enum class RingState { NotChecked, Present, Missing, Short };

struct HostFacts {
    int line = 1; // 1 to 4
    bool lineRegistered = false;
    bool published = false; // the header mapping exists
    LinkFields fields{};    // read once when first opened
    HostFormat format{};
    int32_t laterReady = 0; // read again after the watch
    uint32_t laterWritePosition = 0;
    int32_t readerCount = 0;
    std::string clientName; // UTF-8
    RingState ring = RingState::NotChecked;
    std::string ringName; // the data mapping's name, UTF-8
    // The format the line streams with: the settings in force and this host's format, as the
    // line's format table makes it.
    FormatEntry stream{};
};

CheckLine JudgeHost(const HostFacts& facts);

// Bytes the write position moved forward around the ring; 0 when either lies outside it.
uint32_t WriteAdvance(uint32_t before, uint32_t after, uint32_t ringSize);

} // namespace ob::doctor
