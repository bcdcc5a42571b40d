/*
 * Checks how a listing of the audio input devices becomes a verdict, a fact and an advice. A table
 * pairs hand-built facts with the expected result of JudgeLines, and one loop holds every row to
 * the same three rules. The advice texts of two rows are then checked on their own.
 */
#include "tools/obdoctor/lines_check.h"

#include <gtest/gtest.h>

namespace ob::doctor {
namespace {

LineFacts Listed(std::initializer_list<int> lines) {
    LineFacts f;
    f.listed = true;
    for (const int line : lines) {
        f.names[static_cast<size_t>(line - 1)].push_back(ExpectedLineName(line - 1));
    }
    return f;
}

TEST(JudgeLines, ListsTheRegisteredLinesByName) {
    struct Case {
        LineFacts facts;
        Verdict verdict;
        const char* fact;
    };
    LineFacts renamed = Listed({1});
    renamed.names[0][0] = "Old Name";
    LineFacts twice = Listed({1, 2});
    twice.names[1].push_back(ExpectedLineName(1));
    LineFacts unlisted;
    unlisted.listError = static_cast<int32_t>(0x80040154);
    const Case cases[] = {
        {Listed({1}), Verdict::Ok,
         "listed: line 1 \"Obrisk Audio Capture x64\"; not added: 2, 3, 4 (the property page adds "
         "lines)"},
        {Listed({1, 2, 3, 4}), Verdict::Ok,
         "listed: line 1 \"Obrisk Audio Capture x64\", line 2 \"Obrisk Audio Capture x64 "
         "(Line:2)\", line 3 \"Obrisk Audio Capture x64 (Line:3)\", line 4 \"Obrisk Audio Capture "
         "x64 (Line:4)\""},
        {Listed({}), Verdict::Fail, "no line is listed among the audio input devices"},
        {Listed({3}), Verdict::Fail,
         "listed: line 3 \"Obrisk Audio Capture x64 (Line:3)\"; not added: 1, 2, 4 (the property "
         "page adds lines); line 1 is missing"},
        {renamed, Verdict::Warn, "listed: line 1 \"Old Name\"; not added: 2, 3, 4"},
        {twice, Verdict::Warn,
         "listed: line 1 \"Obrisk Audio Capture x64\", line 2 \"Obrisk Audio Capture x64 "
         "(Line:2)\", line 2 \"Obrisk Audio Capture x64 (Line:2)\"; not added: 3, 4"},
        {unlisted, Verdict::Fail, "the audio input devices cannot be listed (0x80040154)"},
    };
    for (const Case& c : cases) {
        const CheckLine l = JudgeLines(c.facts);
        EXPECT_EQ(l.verdict, c.verdict) << l.fact;
        // Position 0 ties the fact's start but leaves its end open: the renamed row stops after
        // "2, 3, 4".
        EXPECT_EQ(l.fact.find(c.fact), 0u) << l.fact;
        // Advice must be there exactly when the verdict is not Ok.
        EXPECT_EQ(l.advice.empty(), c.verdict == Verdict::Ok) << l.advice;
    }
    EXPECT_NE(JudgeLines(renamed).advice.find("show it as \"Obrisk Audio Capture x64\""),
              std::string::npos);
    EXPECT_NE(JudgeLines(twice).advice.find("line 2 is listed 2 times"), std::string::npos);
}

} // namespace
} // namespace ob::doctor
