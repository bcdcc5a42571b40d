#include "tools/obdoctor/apps_check.h"

#include <gtest/gtest.h>

namespace ob::doctor {
namespace {

TEST(JudgeApps, SaysWhichApplicationsSeeWhichLines) {
    struct Case {
        LineSet lines64;
        LineSet lines32;
        bool module32;
        Verdict verdict;
        const char* fact;
        const char* advice;
    };
    const Case cases[] = {
        {{true, false, false, false},
         {true, false, false, false},
         true,
         Verdict::Ok,
         "64-bit applications see line 1; 32-bit applications see line 1",
         ""},
        {{true, true, false, true},
         {true, false, false, false},
         true,
         Verdict::Warn,
         "64-bit applications see lines 1, 2, 4; 32-bit applications see line 1",
         "for 32-bit applications, add lines 2, 4 from the property page in a 32-bit application "
         "too"},
        {{true, false, false, false},
         {true, false, true, false},
         true,
         Verdict::Warn,
         "32-bit applications see lines 1, 3",
         "for 64-bit applications, add line 3 from the property page in a 64-bit application too"},
        {{false, false, false, false},
         {false, false, false, false},
         true,
         Verdict::Ok,
         "64-bit applications see no line; 32-bit applications see no line",
         ""},
        // Without the 32-bit module its own check line gives the advice.
        {{true, true, false, false},
         {false, false, false, false},
         false,
         Verdict::Ok,
         "32-bit applications see no line",
         ""},
    };
    for (const Case& c : cases) {
        const CheckLine l = JudgeApps({c.lines64, c.lines32, c.module32});
        EXPECT_EQ(l.name, "apps");
        EXPECT_EQ(l.verdict, c.verdict) << l.fact;
        // The rows hold fragments, so a mismatch prints the whole text.
        EXPECT_NE(l.fact.find(c.fact), std::string::npos) << l.fact;
        EXPECT_NE(l.advice.find(c.advice), std::string::npos) << l.advice;
    }
}

} // namespace
} // namespace ob::doctor
