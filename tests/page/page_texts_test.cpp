/*
 * Pins down the texts of a page, byte for byte where it matters, because the Japanese ones are
 * held as Shift-JIS while this source is UTF-8. A country name picks the language, and the
 * language picks the text. Japanese lengths are checked on every platform; outside Windows the
 * bytes are also compared with a conversion made by iconv. The about text goes into a buffer
 * supplied by the caller.
 */
#include "page/page_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <iconv.h>
#endif

namespace ob::page {
namespace {

TEST(PageLanguage, OnlyTheExactCountryNameJapanIsJapanese) {
    EXPECT_EQ(LanguageFromCountry("Japan"), Language::Japanese);
    for (const char* other : {"United States", "", "japan", "JAPAN", "Japan ", " Japan", "Japanese",
                              "Japan\t", "Japa"}) {
        EXPECT_EQ(LanguageFromCountry(other), Language::English) << '"' << other << '"';
    }
}

TEST(PageTexts, EnglishTextsAreExact) {
    EXPECT_STREQ(GroupTitle(Language::English), "Filter Register");
    EXPECT_STREQ(RestartNote(Language::English),
                 "* It is necessary to reboot application reflecting a setup. ");
    EXPECT_STREQ(
        AdminErrorText(Language::English),
        "It is necessary to perform application by administrator authority to change a setup. ");
    EXPECT_STREQ(kErrorCaption, "Error");
}

TEST(PageTexts, JapaneseTextsHaveTheirShiftJisLengths) {
    // Seven two-byte characters give 14. The next text has 32 of them and one single-byte space,
    // 32 * 2 + 1 = 65, and the last has 36, so 72.
    EXPECT_EQ(std::strlen(GroupTitle(Language::Japanese)), 14u);
    EXPECT_EQ(std::strlen(RestartNote(Language::Japanese)), 65u);
    EXPECT_EQ(std::strlen(AdminErrorText(Language::Japanese)), 72u);
}

#ifndef _WIN32
// The run-time library's own converter is the reference for the Shift-JIS bytes.
std::string ToShiftJis(const char* utf8) {
    iconv_t cd = iconv_open("SHIFT_JIS", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string in(utf8);
    std::array<char, 512> out{};
    char* inp = in.data();
    size_t inLeft = in.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        return {};
    }
    // iconv lowers outLeft by the bytes it stored, so the difference is the length of the result.
    return std::string(out.data(), out.size() - outLeft);
}

TEST(PageTexts, JapaneseTextsAreTheShiftJisFormsOfTheirWords) {
    const std::string title = ToShiftJis("フィルター登録");
    // An empty result for a non-empty word means the conversion failed, so there is no reference
    // to compare with.
    if (title.empty()) {
        GTEST_SKIP() << "no SHIFT_JIS converter in this C library";
    }
    EXPECT_EQ(GroupTitle(Language::Japanese), title);
    EXPECT_EQ(RestartNote(Language::Japanese),
              ToShiftJis("※ 設定を反映するにはアプリケーションを再起動する必要があります。"));
    EXPECT_EQ(
        AdminErrorText(Language::Japanese),
        ToShiftJis("設定を変更するにはアプリケーションを管理者権限で実行する必要があります。"));
    EXPECT_EQ(NoFilterNote(Language::Japanese),
              ToShiftJis("※ フィルターに接続できないため、ここでは何も変更できません。"));
}
#endif

TEST(AboutText, IsFormattedExactly) {
    std::array<char, 256> out{};
    const size_t n = FormatAboutText(out);
    const std::string expected = "Obrisk Audio Capture Ver4.11\r\nMap Version2.30\r\n\r\n"
                                 "Author  velmor\r\nhttps://obrisk.invalid/audio-capture";
    EXPECT_EQ(std::string(out.data()), expected);
    EXPECT_EQ(n, expected.size());
}

TEST(AboutText, TooSmallABufferGivesAnEmptyText) {
    std::array<char, 20> small{};
    // The fill shows that the terminator checked below was written by the call and was not there
    // from the start. An empty span has no room even for that.
    small.fill('x');
    EXPECT_EQ(FormatAboutText(small), 0u);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(FormatAboutText(std::span<char>()), 0u);
}

} // namespace
} // namespace ob::page
