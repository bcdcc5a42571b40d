/*
 * Checks the text and number rules behind the settings without touching a file: reading an
 * integer, formatting one for writing back, confining values to their bounds and building the
 * settings path. Several tests walk a table that pairs an input with its expected result. The
 * formatting functions fill a caller's array and return the length written, or 0 when the result
 * does not fit.
 */
#include "settings/settings_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace {

// An empty value means that the text holds no number, which is not the same as a parsed 0.
struct ParseCase {
    const char* text;
    std::optional<int32_t> value;
};

TEST(ParseSettingInt, FollowsTheScanRules) {
    const ParseCase cases[] = {
        {"10", 10},
        {"      10", 10},
        {" \t\r\n\v\f42", 42},
        {"250abc", 250},
        {"250 300", 250},
        {"12.5", 12},
        {"+7", 7},
        {"-15", -15},
        {"007", 7},
        {"0", 0},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"x10", std::nullopt},
        {"0x10", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        // Out of range: saturates instead of wrapping.
        {"2147483648", INT32_MAX},
        {"99999999999999999999999999", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999999", INT32_MIN},
    };
    // The text is printed in quotes so that blank and empty inputs stay visible in a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(ob::ParseSettingInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseSettingInt, StopsAtTheEndOfTheView) {
    // Not zero-terminated: the digits after the view must not be read.
    const std::string text = "12345";
    // The view covers 12 while 345 follows it in memory; a parser that ran to the terminator would
    // return 12345.
    EXPECT_EQ(ob::ParseSettingInt(std::string_view(text).substr(0, 2)), 12);
}

TEST(FormatSettingInt, RightAlignsInEightCharacters) {
    const std::pair<int32_t, const char*> cases[] = {
        {10, "      10"},           {100, "     100"},         {0, "       0"},
        {-5, "      -5"},           {12345678, "12345678"},    {123456789, "123456789"},
        {INT32_MIN, "-2147483648"}, {INT32_MAX, "2147483647"},
    };
    for (const auto& [value, text] : cases) {
        char out[16];
        // Eight is a minimum width, not a limit: -5 gets six leading blanks, while 123456789 keeps
        // its nine digits. The returned length leaves out the terminator, as strlen does.
        EXPECT_EQ(ob::FormatSettingInt(value, out), std::strlen(text)) << value;
        EXPECT_STREQ(out, text);
    }
}

TEST(FormatSettingInt, RefusesABufferTooSmall) {
    // Eight characters of text need a ninth for the terminator, so even 10 does not fit.
    char out[8] = "xxxxxxx";
    EXPECT_EQ(ob::FormatSettingInt(10, out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(ApplySettingBounds, ConfinesDurationAndDelayOnly) {
    struct Case {
        ob::FilterSettings in;
        ob::FilterSettings out;
    };
    const Case cases[] = {
        {{10, 100, 0}, {10, 100, 0}},
        {{20, 250, 1}, {20, 250, 1}},
        {{1, 1, 2}, {1, 1, 2}},
        {{1000, 60000, -1}, {1000, 60000, -1}},
        {{0, 0, 0}, {1, 1, 0}},
        {{-10, -1, 0}, {1, 1, 0}},
        {{1001, 60001, 0}, {1000, 60000, 0}},
        {{INT32_MAX, INT32_MAX, INT32_MAX}, {1000, 60000, INT32_MAX}},
        {{INT32_MIN, INT32_MIN, INT32_MIN}, {1, 1, INT32_MIN}},
    };
    for (const auto& c : cases) {
        ob::FilterSettings s = c.in;
        // The duration is held to 1 to 1000 and the delay to 1 to 60000; the log switch passes
        // through, even at INT32_MIN.
        ob::ApplySettingBounds(s);
        EXPECT_EQ(s.iDefaultAllocatorMS, c.out.iDefaultAllocatorMS) << c.in.iDefaultAllocatorMS;
        EXPECT_EQ(s.iDefaultDelayMS, c.out.iDefaultDelayMS) << c.in.iDefaultDelayMS;
        EXPECT_EQ(s.iDebugLog, c.out.iDebugLog);
    }
}

TEST(ApplySettingBounds, KeepsTheFormatArithmeticInside32Bits) {
    // The widest buffer at the highest offered rate: duration x 10000, duration x rate and the
    // buffer bytes of 8 channels of 32 bits at 384 kHz all stay below 2^31; the shortest buffer
    // at the lowest offered rate still holds frames.
    constexpr uint64_t kMaxRate = 384000;
    // In numbers: 1000 x 10000 is 10,000,000; 1000 x 384000 is 384,000,000; one second at 32 bytes
    // a frame is 12,288,000 bytes; 1 ms at 11025 Hz holds 11 whole frames; 60000 x 10000 is
    // 600,000,000. The products are formed in 64 bits, so the check itself cannot wrap.
    static_assert(uint64_t{ob::kMaxAllocatorMs} * 10000 < (uint64_t{1} << 31));
    static_assert(uint64_t{ob::kMaxAllocatorMs} * kMaxRate < (uint64_t{1} << 31));
    static_assert(uint64_t{ob::kMaxAllocatorMs} * kMaxRate / 1000 * 32 < (uint64_t{1} << 31));
    static_assert(uint64_t{ob::kMinAllocatorMs} * 11025 / 1000 > 0);
    static_assert(uint64_t{ob::kMaxDelayMs} * 10000 < (uint64_t{1} << 31));
    SUCCEED();
}

TEST(UseSettingText, NumbersReplaceOtherTextsKeepEmptyOnesAreMissing) {
    int32_t value = 7;
    // One variable runs through all three calls: 250 replaces 7, then survives a text without a
    // number and an empty one.
    EXPECT_EQ(ob::UseSettingText("250abc", value), ob::SettingTextUse::Read);
    EXPECT_EQ(value, 250);
    EXPECT_EQ(ob::UseSettingText("abc", value), ob::SettingTextUse::NotANumber);
    EXPECT_EQ(value, 250);
    EXPECT_EQ(ob::UseSettingText("", value), ob::SettingTextUse::Missing);
    EXPECT_EQ(value, 250);
}

TEST(FormatSettingsPath, JoinsTheModuleFolderUpTo259Characters) {
    char out[300];
    // The folder's 19 characters, a separator and the 18 of the file name make 38.
    EXPECT_EQ(ob::FormatSettingsPath("C:\\Program Files\\Ob", out), 38u);
    EXPECT_STREQ(out, "C:\\Program Files\\Ob\\ObAudioCapture.ini");
    // 240 + 1 + 18 = 259 fits; one more does not.
    EXPECT_EQ(ob::FormatSettingsPath(std::string(240, 'a'), out), 259u);
    // The array has room for 300, so this refusal comes from the path limit and not from the
    // buffer.
    EXPECT_EQ(ob::FormatSettingsPath(std::string(241, 'a'), out), 0u);
    EXPECT_STREQ(out, "");
    char small[10];
    // Here the buffer is the limit: the path would need 21 characters.
    EXPECT_EQ(ob::FormatSettingsPath("C:", small), 0u);
}

} // namespace
