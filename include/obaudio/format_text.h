#pragma once
// printf-style formatting into a std::string, for reports and test oracles.
#include <string>

namespace ob {

// The text that std::snprintf would make of the format and its arguments, however long.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ob
