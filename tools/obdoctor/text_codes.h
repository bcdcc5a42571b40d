#pragma once
// Conversions between the system's texts (UTF-16, ANSI) and obdoctor's UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace ob::doctor {

std::string Utf8FromWide(std::wstring_view text);
std::string Utf8FromAnsi(std::string_view text);
std::wstring WideFromUtf8(std::string_view text);
// The ANSI spelling of a wide text, or nothing when a character has none (the module's
// ANSI path calls would then name another file).
std::optional<std::string> ExactAnsi(std::wstring_view text);

} // namespace ob::doctor
