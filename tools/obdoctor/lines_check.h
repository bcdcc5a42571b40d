#pragma once
// The lines: which of the four are listed among the audio input devices, under which names.
#include "obaudio/line_table.h"
#include "tools/obdoctor/check_line.h"

#include <array>
#include <string>
#include <vector>

namespace ob::doctor {

struct LineFacts {
    bool listed = false; // the audio input category could be listed
    int32_t listError = 0;
    // Per line, the friendly names (UTF-8) of the entries that carry the line's class.
    std::array<std::vector<std::string>, kLineCount> names;
};

CheckLine JudgeLines(const LineFacts& facts);

// The name a line is registered under, UTF-8.
std::string ExpectedLineName(LineIndex line);

} // namespace ob::doctor
