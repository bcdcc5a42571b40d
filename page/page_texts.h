#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace ob::page {

// The page speaks Japanese when the user's country is Japan, else English.
enum class Language { English, Japanese };

// The country name of the user's default locale decides: exactly "Japan" (case counts, nothing
// before or after) is Japanese; anything else, an empty answer included, is English.
Language LanguageFromCountry(std::string_view countryName);

// The page's narrow texts in the language given; the Japanese ones are Shift-JIS bytes.
const char* GroupTitle(Language language);
const char* RestartNote(Language language);
const char* AdminErrorText(Language language);
// Shown in place of the restart note when the page holds no control of a filter.
const char* NoFilterNote(Language language);
inline constexpr const char* kErrorCaption = "Error";

// The web address in the last line of the about text.
inline constexpr const char* kWebAddress = "https://obrisk.invalid/audio-capture";
inline constexpr const char* kAuthor = "velmor";

// Formats the about text ("%s Ver%s\r\nMap Version%d.%02d\r\n\r\nAuthor  %s\r\n%s") into out,
// zero-terminated. Returns its length, or 0 with out emptied when it does not fit.
size_t FormatAboutText(std::span<char> out);

} // namespace ob::page
