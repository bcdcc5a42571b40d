#pragma once
#include "obaudio/format_entry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ob {

inline constexpr const char* kSettingsFileName = "ObAudioCapture.ini";
inline constexpr const char* kSettingsSection = "General";
// The longest settings path used, without its terminating zero.
inline constexpr size_t kMaxSettingsPathChars = 259;

// The keys of section [General], in the order they are read and written back.
struct SettingKey {
    const char* name;
    int32_t FilterSettings::*field;
};
inline constexpr SettingKey kSettingKeys[] = {
    {"iDefaultAllocatorMS", &FilterSettings::iDefaultAllocatorMS},
    {"iDefaultDelayMS", &FilterSettings::iDefaultDelayMS},
    {"iDebugLog", &FilterSettings::iDebugLog},
    {"iDriftCorrection", &FilterSettings::iDriftCorrection},
};

// The buffer duration is kept between 1 and 1000 ms: 1000 ms x 10000 (100-ns units) is 1e7,
// 1000 ms x a sample rate stays below 2^31 up to 2147 kHz, and one 1000-ms buffer of 8 channels
// of 32 bits at 384 kHz is about 12 MB. One millisecond still holds 11 frames at 11025 Hz.
inline constexpr int32_t kMinAllocatorMs = 1;
inline constexpr int32_t kMaxAllocatorMs = 1000;
// The delay limit is kept between 1 and 60000 ms: a minute is longer than any host ring, and
// 60000 x 10000 still fits a signed 32-bit value. Zero or negative limits (the latter compare as
// huge unsigned values and would switch the resynchronisation off) are raised to 1 ms.
inline constexpr int32_t kMinDelayMs = 1;
inline constexpr int32_t kMaxDelayMs = 60000;

// Reads an integer with the rules of "%d": leading white space skipped, an optional sign, then
// decimal digits up to the first other character. Empty when no digit follows. A number beyond
// the 32-bit range saturates at its end (as the system's run-time scanner does).
std::optional<int32_t> ParseSettingInt(std::string_view text);

// What a key's text in the file does to its value.
enum class SettingTextUse {
    Read,       // a number: it replaces the value
    NotANumber, // the value and the file stay as they are
    Missing,    // an empty text: the value in force is written back
};
SettingTextUse UseSettingText(std::string_view text, int32_t& value);

// "<moduleDirectory>\ObAudioCapture.ini". Returns the length, or 0 (out emptied) when the path
// is longer than kMaxSettingsPathChars or does not fit out.
size_t FormatSettingsPath(std::string_view moduleDirectory, std::span<char> out);

// Formats a value as "%8d" does: right-aligned in eight characters, longer numbers in full.
// Returns the length, or 0 when out cannot hold the text and its terminating zero.
size_t FormatSettingInt(int32_t value, std::span<char> out);

// Confines the buffer duration and the delay limit to their workable ranges. The log and drift
// correction switches need no bound: only 1 turns either on.
void ApplySettingBounds(FilterSettings& settings);

} // namespace ob
