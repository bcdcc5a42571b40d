// Arbitrary profile values through the settings reader: the "%d" parse must agree with the C
// library's strtoll (saturated to 32 bits), a parsed value must survive its "%8d" write-back,
// and the bounded settings must give every offered format a buffer.
#include "settings/settings_text.h"
#include "stream/format_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

// The value the profile text stands for, by the C library: the product reads the text as a
// zero-terminated string, so it ends at the first zero byte.
std::optional<int32_t> Reference(const std::string& text) {
    const char* start = text.c_str();
    const char* p = start;
    while (*p != '\0' && std::strchr(" \t\n\v\f\r", *p) != nullptr) {
        ++p;
    }
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // strtoll would also take the blanks between a sign and the digits; "%d" does not.
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return std::nullopt;
    }
    errno = 0;
    const long long v = std::strtoll(start, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// A parsed value written back with "%8d" and read again.
void CheckWriteBack(int32_t value, size_t outSize) {
    char out[32];
    std::memset(out, 'x', sizeof out);
    const size_t n = ob::FormatSettingInt(value, std::span<char>(out, outSize));
    const std::string expected = [&] {
        char full[32];
        std::snprintf(full, sizeof full, "%8d", static_cast<int>(value));
        return std::string(full);
    }();
    if (expected.size() < outSize) {
        Check(n == expected.size() && std::string_view(out, n) == expected && out[n] == '\0');
        Check(ob::ParseSettingInt(std::string_view(out, n)) == value);
    } else {
        Check(n == 0 && (outSize == 0 || out[0] == '\0'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the size of the write-back buffer (the product uses 16).
    const size_t outSize = size > 0 ? data[0] % 20 : 16;
    const char* textBytes = reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0);
    const size_t textSize = size > 0 ? size - 1 : 0;

    // Up to the first zero byte, as GetPrivateProfileStringA hands the text over.
    const std::string text(textBytes, strnlen(textBytes, textSize));
    const std::optional<int32_t> parsed = ob::ParseSettingInt(text);
    Check(parsed == Reference(text));
    // Bytes after a zero never count: the parse of the whole span stops at the first non-digit.
    Check(ob::ParseSettingInt(std::string_view(textBytes, textSize)) == parsed);

    if (parsed) {
        CheckWriteBack(*parsed, outSize);
    }

    // The three keys from three slices of the text; a key without a number keeps its default.
    ob::FilterSettings settings;
    const size_t third = text.size() / 3;
    const std::string_view all(text);
    if (auto v = ob::ParseSettingInt(all.substr(0, third))) {
        settings.iDefaultAllocatorMS = *v;
    }
    if (auto v = ob::ParseSettingInt(all.substr(third, third))) {
        settings.iDefaultDelayMS = *v;
    }
    if (auto v = ob::ParseSettingInt(all.substr(2 * third))) {
        settings.iDebugLog = *v;
    }
    const ob::FilterSettings read = settings;
    ob::ApplySettingBounds(settings);
    Check(settings.iDefaultAllocatorMS >= ob::kMinAllocatorMs &&
          settings.iDefaultAllocatorMS <= ob::kMaxAllocatorMs);
    Check(settings.iDefaultDelayMS >= ob::kMinDelayMs &&
          settings.iDefaultDelayMS <= ob::kMaxDelayMs);
    Check(settings.iDebugLog == read.iDebugLog);
    // A value inside its range is used as written.
    if (read.iDefaultAllocatorMS >= ob::kMinAllocatorMs &&
        read.iDefaultAllocatorMS <= ob::kMaxAllocatorMs) {
        Check(settings.iDefaultAllocatorMS == read.iDefaultAllocatorMS);
    }
    if (read.iDefaultDelayMS >= ob::kMinDelayMs && read.iDefaultDelayMS <= ob::kMaxDelayMs) {
        Check(settings.iDefaultDelayMS == read.iDefaultDelayMS);
    }

    // Every offered format of bounded settings holds at least one frame.
    const ob::FormatTable table(settings);
    for (const ob::FormatEntry& row : table.Rows()) {
        Check(row.bufferBytes >= 4 && row.bufferBytes % 4 == 0);
        Check(row.delayMs == static_cast<uint32_t>(settings.iDefaultDelayMS));
        Check(row.avgTimePerFrame == int64_t{settings.iDefaultAllocatorMS} * 10000);
    }
    return 0;
}
