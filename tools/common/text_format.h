#pragma once
// printf-style formatting into a std::string, for the tools' reports.
#include <string>

namespace ob::tools {

// The text that std::snprintf would make of the format and its arguments, however long.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ob::tools
