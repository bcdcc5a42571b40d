#include "obaudio/line_table.h"

#include <gtest/gtest.h>

namespace {

TEST(LineTable, ClassIdentifiersSelectTheirLine) {
    for (ob::LineIndex i = 0; i < ob::kLineCount; ++i) {
        EXPECT_EQ(ob::LineIndexFromClassId(ob::kLineTable[i].classId), i);
    }
    EXPECT_EQ(ob::LineIndexFromClassId(ob::kPropertyPageClassId), 0);
    EXPECT_STREQ(ob::FriendlyNameForClassId(ob::kLineTable[2].classId),
                 L"Obrisk Audio Capture x64 (Line:3)");
    EXPECT_STREQ(ob::FriendlyNameForClassId(ob::ClassId{}), L"Obrisk Audio Capture x64");
}

} // namespace
