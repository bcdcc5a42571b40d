/*
 * Holds the page's fixed texts in two languages and builds the about text. LanguageFromCountry
 * picks the language, and the getters return one of two constant arrays for it, so callers neither
 * free nor change what they get. The Japanese arrays are code page 932 bytes and have to be shown
 * through calls that read them as such. FormatAboutText takes no language and writes into the
 * caller's buffer.
 */
#include "page/page_texts.h"

#include "obaudio/product.h"

#include <cstdio>

namespace ob::page {

namespace {

// Shift-JIS (code page 932) forms of the Japanese texts.
// "フィルター登録"
constexpr char kGroupTitleJa[] = "\x83\x74\x83\x42\x83\x8B\x83\x5E\x81\x5B\x93\x6F\x98\x5E";
// "※ 設定を反映するにはアプリケーションを再起動する必要があります。"
constexpr char kRestartNoteJa[] = "\x81\xA6\x20\x90\xDD\x92\xE8\x82\xF0\x94\xBD\x89\x66\x82\xB7\x82"
                                  "\xE9\x82\xC9\x82\xCD\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83"
                                  "\x56\x83\x87\x83\x93\x82\xF0\x8D\xC4\x8B\x4E\x93\xAE\x82\xB7\x82"
                                  "\xE9\x95\x4B\x97\x76\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81"
                                  "\x42";
// "設定を変更するにはアプリケーションを管理者権限で実行する必要があります。"
constexpr char kAdminErrorJa[] = "\x90\xDD\x92\xE8\x82\xF0\x95\xCF\x8D\x58\x82\xB7\x82\xE9\x82\xC9"
                                 "\x82\xCD\x83\x41\x83\x76\x83\x8A\x83\x50\x81\x5B\x83\x56\x83\x87"
                                 "\x83\x93\x82\xF0\x8A\xC7\x97\x9D\x8E\xD2\x8C\xA0\x8C\xC0\x82\xC5"
                                 "\x8E\xC0\x8D\x73\x82\xB7\x82\xE9\x95\x4B\x97\x76\x82\xAA\x82\xA0"
                                 "\x82\xE8\x82\xDC\x82\xB7\x81\x42";
// "※ フィルターに接続できないため、ここでは何も変更できません。"
constexpr char kNoFilterNoteJa[] =
    "\x81\xA6\x20\x83\x74\x83\x42\x83\x8B\x83\x5E\x81\x5B\x82\xC9\x90"
    "\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81"
    "\x41\x82\xB1\x82\xB1\x82\xC5\x82\xCD\x89\xBD\x82\xE0\x95\xCF\x8D"
    "\x58\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";

// Counted without the NUL, so a lost or doubled escape stops the build: 7 two-byte characters make
// 14.
static_assert(sizeof(kGroupTitleJa) - 1 == 14);
// 32 two-byte characters and one single-byte blank: 64 + 1 = 65.
static_assert(sizeof(kRestartNoteJa) - 1 == 65);
static_assert(sizeof(kAdminErrorJa) - 1 == 72);

// The English note and error text each end with one blank.
constexpr char kGroupTitleEn[] = "Filter Register";
constexpr char kRestartNoteEn[] = "* It is necessary to reboot application reflecting a setup. ";
constexpr char kAdminErrorEn[] =
    "It is necessary to perform application by administrator authority to change a setup. ";
constexpr char kNoFilterNoteEn[] =
    "* The filter cannot be reached, so nothing can be changed here. ";

// Shown as major.minor: 230 is 2.30.
constexpr int kMapVersionMajor = kHeaderFormatVersion / 100;
// For 205 this is 5, which %02d prints as 05, giving 2.05 rather than 2.5.
constexpr int kMapVersionMinor = kHeaderFormatVersion % 100;

} // namespace

Language LanguageFromCountry(std::string_view countryName) {
    return countryName == "Japan" ? Language::Japanese : Language::English;
}

const char* GroupTitle(Language language) {
    return language == Language::Japanese ? kGroupTitleJa : kGroupTitleEn;
}

const char* RestartNote(Language language) {
    return language == Language::Japanese ? kRestartNoteJa : kRestartNoteEn;
}

const char* AdminErrorText(Language language) {
    return language == Language::Japanese ? kAdminErrorJa : kAdminErrorEn;
}

const char* NoFilterNote(Language language) {
    return language == Language::Japanese ? kNoFilterNoteJa : kNoFilterNoteEn;
}

size_t FormatAboutText(std::span<char> out) {
    // With no byte to hold even the NUL, out[0] must not be touched.
    if (out.empty()) {
        return 0;
    }
    const int n = std::snprintf(
        out.data(), out.size(), "%s Ver%s\r\nMap Version%d.%02d\r\n\r\nAuthor  %s\r\n%s",
        kProductName, kProductVersion, kMapVersionMajor, kMapVersionMinor, kAuthor, kWebAddress);
    // snprintf returns the length the whole text needs, not what it wrote. With 512 bytes, 511
    // characters fit and 512 do not, since the NUL takes the last byte; a cut text is emptied
    // rather than shown in part.
    if (n < 0 || static_cast<size_t>(n) >= out.size()) {
        out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n);
}

} // namespace ob::page
