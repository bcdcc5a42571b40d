/*
 * Turns one line of text into a HostCommand. The trimmed line is compared with a table of fixed
 * words first, and only then tried as the one command that carries a number. With an empty result,
 * the error text tells a mistake from a blank line.
 */
#include "tools/obhost/host_commands.h"

#include "tools/common/option_values.h"

namespace ob::tools {

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

struct Word {
    std::string_view text;
    HostCommandKind kind;
};

// Matched whole and by case, so "Freeze" or "freeze now" finds no entry.
constexpr Word kWords[] = {
    {"freeze", HostCommandKind::Freeze},   {"resume", HostCommandKind::Resume},
    {"unready", HostCommandKind::Unready}, {"ready", HostCommandKind::Ready},
    {"report", HostCommandKind::Report},   {"quit", HostCommandKind::Quit},
};

} // namespace

const char* HostCommandsHelp() {
    return "commands of --control (one per line): freeze, resume, unready, ready,\n"
           "  version N (ready off until the readers let go, then N and ready on again),\n"
           "  report (reader count and client name into the event file), quit\n";
}

std::optional<HostCommand> ParseHostCommand(std::string_view line, std::string& error) {
    error.clear();
    line = Trim(line);
    if (line.empty()) {
        return std::nullopt;
    }
    for (const Word& w : kWords) {
        if (line == w.text) {
            return HostCommand{w.kind, 0};
        }
    }
    constexpr std::string_view kVersion = "version";
    // The length test makes the index after it valid. "version" alone and "version5" go on to the
    // unknown-command error, while "version 5" gives 5.
    if (line.starts_with(kVersion) && line.size() > kVersion.size() &&
        (line[kVersion.size()] == ' ' || line[kVersion.size()] == '\t')) {
        int64_t n = 0;
        // These bounds let the cast to int32_t keep the value.
        if (ParseInteger(Trim(line.substr(kVersion.size())), INT32_MIN, INT32_MAX, n)) {
            return HostCommand{HostCommandKind::Version, static_cast<int32_t>(n)};
        }
        error = "version: expected a 32-bit integer";
        return std::nullopt;
    }
    error = "unknown command \"" + std::string(line.substr(0, 64)) + "\"";
    return std::nullopt;
}

} // namespace ob::tools
