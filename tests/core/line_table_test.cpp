#include "obaudio/line_table.h"

#include <gtest/gtest.h>

namespace {

TEST(LineTable, ClassIdentifiersSelectTheirLine) {
    for (ob::LineIndex i = 0; i < ob::kLineCount; ++i) {
        EXPECT_EQ(ob::LineIndexFromClassId(ob::kLineTable[i].classId), i);
    }
    EXPECT_EQ(ob::LineIndexFromClassId(ob::kPropertyPageClassId), 0);
    // Indexes count from 0 and names from 1, so entry 2 is Line:3.
    EXPECT_STREQ(ob::FriendlyNameForClassId(ob::kLineTable[2].classId),
                 L"Obrisk Audio Capture x64 (Line:3)");
    EXPECT_STREQ(ob::FriendlyNameForClassId(ob::ClassId{}), L"Obrisk Audio Capture x64");
    // Any other identifier stands for line 1 itself, with line 1's own identifier.
    for (const ob::ClassId& other : {ob::kPropertyPageClassId, ob::ClassId{}}) {
        // Comparing addresses proves that the table's own entry is returned, not a copy.
        EXPECT_EQ(&ob::LineForClassId(other), &ob::kLineTable[0]);
    }
    EXPECT_EQ(&ob::LineForClassId(ob::kLineTable[3].classId), &ob::kLineTable[3]);
}

} // namespace
