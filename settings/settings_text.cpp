/*
 * Converts settings between their text in the ini file and 32-bit values, builds the file's path
 * and confines the values to their ranges. UseSettingText sorts a key's text into three outcomes,
 * and only a number changes the value. Parsing applies no setting's range; that is left to
 * ApplySettingBounds.
 */
#include "settings/settings_text.h"

#include "obaudio/split_path.h"

#include <algorithm>
#include <cstdio>

namespace ob {

namespace {

bool IsFormatSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<int32_t> ParseSettingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsFormatSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A digit must follow the sign directly: "- 5" gives no number, while "12ms" gives 12.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return std::nullopt;
    }
    // Accumulate the magnitude in 64 bits and stop growing once past the 32-bit range, so that
    // any number of digits is read without overflow.
    constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap is 2^31 rather than INT32_MAX so that "-2147483648" is read exactly. Without a
        // minus, "99999999999" stops at 2147483648 and the last return lowers it to 2147483647.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
}

// Blanks alone are not an empty text: they count as NotANumber, so the key is not written back.
SettingTextUse UseSettingText(std::string_view text, int32_t& value) {
    if (text.empty()) {
        return SettingTextUse::Missing;
    }
    const std::optional<int32_t> number = ParseSettingInt(text);
    if (!number) {
        return SettingTextUse::NotANumber;
    }
    value = *number;
    return SettingTextUse::Read;
}

size_t FormatSettingsPath(std::string_view moduleDirectory, std::span<char> out) {
    return JoinPath(moduleDirectory, kSettingsFileName, kMaxSettingsPathChars, out);
}

size_t FormatSettingInt(int32_t value, std::span<char> out) {
    if (out.empty()) {
        return 0;
    }
    // 500 becomes five blanks and "500"; the longest value, -2147483648, has 11 characters and
    // needs 12 bytes.
    const int n = std::snprintf(out.data(), out.size(), "%8d", static_cast<int>(value));
    if (n < 0 || static_cast<size_t>(n) >= out.size()) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n);
}

void ApplySettingBounds(FilterSettings& settings) {
    settings.iDefaultAllocatorMS =
        std::clamp(settings.iDefaultAllocatorMS, kMinAllocatorMs, kMaxAllocatorMs);
    settings.iDefaultDelayMS = std::clamp(settings.iDefaultDelayMS, kMinDelayMs, kMaxDelayMs);
}

} // namespace ob
