/*
 * Checks that ParseDoctorOptions either returns true and fills the caller's options, or returns
 * false with an error that starts with the option at fault.
 */
#include "tools/obdoctor/doctor_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Parse(std::vector<const char*> args, ob::doctor::DoctorOptions& o, std::string& error) {
    // The parser takes its words in the form main receives them, where the first is the program's
    // name.
    args.insert(args.begin(), "obdoctor");
    return ob::doctor::ParseDoctorOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(DoctorOptions, ReadsJsonAndApp) {
    ob::doctor::DoctorOptions o;
    std::string error;
    // The same options object serves all three calls, so the defaults are checked before anything
    // is set.
    ASSERT_TRUE(Parse({}, o, error));
    EXPECT_FALSE(o.json);
    EXPECT_EQ(o.appPath, "");
    ASSERT_TRUE(Parse({"--app", "C:\\Program Files\\App\\app.exe", "--json"}, o, error));
    EXPECT_TRUE(o.json);
    EXPECT_EQ(o.appPath, "C:\\Program Files\\App\\app.exe");
    ASSERT_TRUE(Parse({"--json", "--help"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(DoctorOptions, RefusesWhatItCannotUse) {
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--app"}, "--app: missing value"},
        {{"--app", ""}, "--app: expected the path of an application's .exe"},
        {{"--line", "1"}, "--line: unknown option"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each row keep an earlier message from passing for this one.
        ob::doctor::DoctorOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
