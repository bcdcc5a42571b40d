#include "settings/log_lines.h"
#include "settings/module_locale.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Formats into a buffer of outSize characters; returns the text and checks the length given.
std::string FormatSized(size_t outSize, const char* format, ...) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    va_list args;
    va_start(args, format);
    const size_t n = ob::FormatInModuleLocale(out, outSize, format, args);
    va_end(args);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// Without assertions, for other threads (the test framework is not thread-safe here).
std::string FormatQuietly(const char* format, ...) {
    char out[64];
    va_list args;
    va_start(args, format);
    ob::FormatInModuleLocale(out, sizeof out, format, args);
    va_end(args);
    return out;
}

std::string Narrow(const wchar_t* text, bool* ok = nullptr) {
    char out[64] = "junk";
    const bool converted = ob::WideToNarrowInModuleLocale(text, out, sizeof out);
    if (ok != nullptr) {
        *ok = converted;
    }
    return out;
}

std::string UserDecimal() {
    char text[16] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text);
    return text;
}

std::string CycleStart() {
    char line[ob::kLogLineChars];
    ob::FormatCycleLine({100000.0, 0.0, 5000.0, 0, 0, 0, 0, 100, 1920, 0, 0}, line,
                        &ob::FormatInModuleLocale);
    return std::string(line).substr(0, 16);
}

// One test walks the whole life of the module's locale: the selection stays in force for the
// rest of the process. The test runs again with a German and a Japanese user locale.
TEST(ModuleLocale, StartsAsCAndSwitchesToTheUserDefaultAlone) {
    ASSERT_NE(ob::ModuleLocale(), nullptr);
    EXPECT_EQ(CycleStart(), " 10(10.0 :  0.5)");
    bool ok = false;
    EXPECT_EQ(Narrow(L"Obrisk Audio Capture x64 (Line:2)", &ok),
              "Obrisk Audio Capture x64 (Line:2)");
    EXPECT_TRUE(ok);
    // The C locale converts the first 256 code points as they are and nothing else.
    EXPECT_EQ(Narrow(L"\u00e9"), "\xe9");
    EXPECT_EQ(Narrow(L"\u3042", &ok), "");
    EXPECT_FALSE(ok);

    // The run with a German user locale must really see a decimal comma.
    const char* unixLocale = std::getenv("LC_ALL");
    if (unixLocale != nullptr && std::strncmp(unixLocale, "de_DE", 5) == 0) {
        EXPECT_EQ(UserDecimal(), ",");
    }
    ASSERT_TRUE(ob::SelectUserDefaultLocale());
    const _locale_t selected = ob::ModuleLocale();
    EXPECT_EQ(FormatSized(64, "%4.1f", 1.5), " 1" + UserDecimal() + "5");
    const std::string expectedStart = " 10(10" + UserDecimal() + "0 :  0" + UserDecimal() + "5)";
    EXPECT_EQ(CycleStart(), expectedStart);
    // The same user locale again: nothing new is created.
    ASSERT_TRUE(ob::SelectUserDefaultLocale());
    EXPECT_EQ(ob::ModuleLocale(), selected);

    // The application's own locale is untouched.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");

    if (GetACP() == 932) {
        EXPECT_EQ(Narrow(L"\u3042", &ok), "\x82\xa0");
        EXPECT_TRUE(ok);
    }
}

// Streaming threads format while an application thread selects the locale: every line comes
// out whole, with one of the two separators.
TEST(ModuleLocale, SelectionWhileOtherThreadsFormat) {
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    const std::string before = FormatSized(64, "%4.1f", 1.5);
    std::vector<std::thread> formatters;
    for (int t = 0; t < 4; ++t) {
        formatters.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = FormatQuietly("%4.1f", 1.5);
                if (text != before && text != " 1" + UserDecimal() + "5") {
                    ++bad;
                }
            }
        });
    }
    Sleep(5);
    EXPECT_TRUE(ob::SelectUserDefaultLocale());
    Sleep(5);
    stop = true;
    for (auto& t : formatters) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

TEST(ModuleLocale, ConversionRefusesWhatDoesNotFit) {
    char out[4] = "xyz";
    EXPECT_TRUE(ob::WideToNarrowInModuleLocale(L"abc", out, sizeof out));
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(ob::WideToNarrowInModuleLocale(L"abcd", out, sizeof out));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(ob::WideToNarrowInModuleLocale(nullptr, out, sizeof out));
    EXPECT_FALSE(ob::WideToNarrowInModuleLocale(L"a", out, 0));
}

TEST(ModuleLocale, FormattingIsCutToTheBuffer) {
    EXPECT_EQ(FormatSized(8, "%s", "0123456789"), "0123456");
    EXPECT_EQ(FormatSized(8, "%s", "0123456"), "0123456");
    EXPECT_EQ(FormatSized(8, "%d", 42), "42");
    EXPECT_EQ(FormatSized(1, "%d", 42), "");
}

} // namespace
