#pragma once
// The commands obhost.exe reads from its standard input with --control, one per line, so that a
// test can make a running host misbehave at the moment it chooses.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ob::tools {

enum class HostCommandKind {
    Freeze,  // the write position stands still; the ready flag stays as it is
    Resume,  // writes again from the frame due now: what fell due meanwhile is never written
    Unready, // ready flag 0; the host goes on writing
    Ready,   // ready flag 1
    Version, // a new format version, announced as a format change: ready off, readers let go
    Report,  // the reader count and client name go into the event file
    Quit,
};

struct HostCommand {
    HostCommandKind kind = HostCommandKind::Report;
    int32_t version = 0; // for Version
};

// One input line: a command word, "version" followed by a 32-bit integer; blanks around are
// ignored. Nothing, with an error text, for anything else; nothing and no error for a blank line.
std::optional<HostCommand> ParseHostCommand(std::string_view line, std::string& error);

const char* HostCommandsHelp();

} // namespace ob::tools
