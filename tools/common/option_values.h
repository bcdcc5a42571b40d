#pragma once
// Strict parsing of command-line values (the whole text must be a number inside the bounds),
// and the messages that name a refused option.
#include <cstdint>
#include <string>
#include <string_view>

namespace ob::tools {

bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out);
bool ParseDecimal(std::string_view text, double min, double max, double& out);

// "NAME: unknown option", "NAME: missing value" and "NAME: EXPECTED, got "VALUE"", with at
// most 64 characters of what was typed.
std::string UnknownOptionMessage(std::string_view name);
std::string MissingValueMessage(std::string_view name);
std::string BadValueMessage(std::string_view name, std::string_view expected,
                            std::string_view value);

} // namespace ob::tools
