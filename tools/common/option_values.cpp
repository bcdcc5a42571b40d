/*
 * Converts command-line text to numbers within bounds and words the messages for refused input.
 * Each parser copies the view to get the terminator the C functions need, and sets out on success
 * alone.
 */
#include "tools/common/option_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ob::tools {

namespace {

// Typed text quoted back in a message, cut so a stray argument cannot flood it.
constexpr size_t kQuotedChars = 64;

std::string Quoted(std::string_view text) {
    return std::string(text.substr(0, kQuotedChars));
}

} // namespace

bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& out) {
    // The longest 64-bit value, -9223372036854775808, has exactly 20 characters.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    const std::string s(text);
    char* end = nullptr;
    // Cleared first because a successful conversion leaves an old error in place.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // For "12x" the conversion stops at index 2 of 3, so the text is refused.
    if (errno != 0 || end != s.c_str() + s.size() || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

bool ParseDecimal(std::string_view text, double min, double max, double& out) {
    if (text.empty() || text.size() > 32) {
        return false;
    }
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // NaN needs the isfinite test: both comparisons with the bounds are false for it.
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v) || v < min || v > max) {
        return false;
    }
    out = v;
    return true;
}

std::string UnknownOptionMessage(std::string_view name) {
    return Quoted(name) + ": unknown option";
}

std::string MissingValueMessage(std::string_view name) {
    return Quoted(name) + ": missing value";
}

std::string BadValueMessage(std::string_view name, std::string_view expected,
                            std::string_view value) {
    return Quoted(name) + ": " + std::string(expected) + ", got \"" + Quoted(value) + "\"";
}

} // namespace ob::tools
