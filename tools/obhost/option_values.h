#pragma once
// Strict parsing of command-line values: the whole text must be a number inside the bounds.
#include <cstdint>
#include <string_view>

namespace ob::tools {

bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out);
bool ParseDecimal(std::string_view text, double min, double max, double& out);

} // namespace ob::tools
