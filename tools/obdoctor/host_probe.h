#pragma once
// Watches the hosts of the four lines through read-only views of their headers.
#include "obaudio/format_entry.h"
#include "obaudio/line_table.h"
#include "tools/obdoctor/host_check.h"

#include <array>

namespace ob::doctor {

// Reads every published header, waits kWatchMs, reads it again. registered tells which lines
// are listed; inForce are the settings the lines stream with.
std::array<HostFacts, kLineCount> ProbeHosts(const std::array<bool, kLineCount>& registered,
                                             const FilterSettings& inForce);

} // namespace ob::doctor
