#pragma once
// What --list says of a line's host.
#include "host_link/header_checks.h"

#include <string>

namespace ob::route {

struct LineFacts {
    bool headerExists = false; // the header mapping is there
    bool hostRunning = false;  // a host holds the line's claim
    LinkFields fields{};       // when the header exists
};

// "free", "published by a running host: ready, 48000 Hz, 2 ch, 16 bit", "left by a host that
// has ended (its readers still hold the header)", ...
std::string LineStateText(const LineFacts& f);

} // namespace ob::route
