/*
 * Settles which folder a log goes into. Two helpers turn the executable's path and the temporary
 * path into folders without a trailing backslash, and an empty result means the folder cannot be
 * used. The choice then tries the application's folder before the temporary one, through a
 * callback that reports whether a folder works.
 */
#include "settings/log_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AppLogFolder, IsTheExecutablesFolderWhenItsPathCanBeHad) {
    EXPECT_EQ(ob::AppLogFolder("C:\\Program Files\\App\\app.exe"), "C:\\Program Files\\App");
    EXPECT_EQ(ob::AppLogFolder("C:\\app.exe"), "C:");
    EXPECT_EQ(ob::AppLogFolder("app.exe"), "");
    EXPECT_EQ(ob::AppLogFolder(""), "");
    // GetModuleFileNameA's longest whole path, and one that was cut.
    const std::string longest = "C:\\" + std::string(250, 'a') + "\\x.exe";
    // 3 + 250 + 6 = 259 characters, the most that fit in 260 with the terminator. One more is
    // taken as a cut path, whose folder cannot be relied on.
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(ob::AppLogFolder(longest).size(), 253u);
    EXPECT_EQ(ob::AppLogFolder(longest + "e"), "");
}

TEST(TempLogFolder, DropsTheTrailingBackslashes) {
    EXPECT_EQ(ob::TempLogFolder("C:\\Users\\me\\AppData\\Local\\Temp\\"),
              "C:\\Users\\me\\AppData\\Local\\Temp");
    EXPECT_EQ(ob::TempLogFolder("C:\\Temp\\\\/"), "C:\\Temp");
    EXPECT_EQ(ob::TempLogFolder("\\"), "");
    EXPECT_EQ(ob::TempLogFolder(""), "");
}

TEST(ChooseLogPlace, TriesTheApplicationsFolderThenTheTemporaryFolder) {
    struct Case {
        const char* app;
        const char* temp;
        bool appWorks;
        bool tempWorks;
        ob::LogPlace expected;
        std::vector<std::string> tried;
    };
    using P = ob::LogPlace;
    const Case cases[] = {
        {"A", "T", true, true, P::AppFolder, {"A"}},
        {"A", "T", false, true, P::TempFolder, {"A", "T"}},
        {"A", "T", false, false, P::Nowhere, {"A", "T"}},
        {"", "T", false, true, P::TempFolder, {"T"}},
        {"A", "", false, true, P::Nowhere, {"A"}},
        {"", "", true, true, P::Nowhere, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        const P place = ob::ChooseLogPlace({c.app, c.temp}, [&](std::string_view folder) {
            // Records the order of the attempts: an empty folder is passed over without a call,
            // and the first success ends the search.
            tried.emplace_back(folder);
            return folder == "A" ? c.appWorks : c.tempWorks;
        });
        EXPECT_EQ(place, c.expected) << c.app << "|" << c.temp;
        EXPECT_EQ(tried, c.tried) << c.app << "|" << c.temp;
    }
}

} // namespace
