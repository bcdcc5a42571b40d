/*
 * Checks the path helpers on plain strings: where a path is split, and how copying and joining
 * behave at the exact edge of a buffer.
 */
#include "obaudio/split_path.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* path;
    const char* directory;
    const char* fileName;
};

// The split falls after the last backslash or colon; a backslash is dropped from the directory but
// a colon stays.
TEST(SplitPath, SplitsDirectoryAndFileName) {
    const SplitCase cases[] = {
        {"C:\\Tools\\rec.exe", "C:\\Tools", "rec.exe"},
        {"C:\\rec.exe", "C:", "rec.exe"},
        {"C:rec.exe", "C:", "rec.exe"},
        {"rec.exe", "", "rec.exe"},
        {"C:\\a\\b\\", "C:\\a\\b", ""},
        {"\\\\server\\share\\x.ax", "\\\\server\\share", "x.ax"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const ob::PathParts parts = ob::SplitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.fileName, c.fileName) << c.path;
    }
}

TEST(CopyText, RefusesTextThatDoesNotFit) {
    char out[4] = "xyz";
    EXPECT_TRUE(ob::CopyText("abc", out, sizeof out));
    EXPECT_STREQ(out, "abc");
    // Four characters need five bytes with the NUL. The refusal must leave an empty string,
    // neither the earlier "abc" nor a cut-off copy.
    EXPECT_FALSE(ob::CopyText("abcd", out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST(JoinPath, RefusesPathsPastTheLimitOrTheBuffer) {
    char out[16];
    // 4 characters, a separator and 5 more make 10.
    EXPECT_EQ(ob::JoinPath("C:\\a", "b.ini", 15, out), 10u);
    EXPECT_STREQ(out, "C:\\a\\b.ini");
    EXPECT_EQ(ob::JoinPath("C:\\a", "b.ini", 9, out), 0u);
    EXPECT_STREQ(out, "");
    // 15 characters fit the limit but not the buffer with its NUL.
    EXPECT_EQ(ob::JoinPath("C:\\abcdefgh", "x.y", 20, out), 15u);
    // 12 + 1 + 3 = 16 characters, within the limit of 20 but needing 17 bytes.
    EXPECT_EQ(ob::JoinPath("C:\\abcdefghi", "x.y", 20, out), 0u);
    EXPECT_EQ(ob::JoinPath("", "x", 10, std::span<char>()), 0u);
}

} // namespace
