/*
 * Checks what is reported about the settings file: whether it can be used and which values are in
 * force. FileWith describes a usable file and passes its key texts through ApplyKeyTexts, which
 * fills in both the per-key results and the values in force. JudgeSettings then turns these facts
 * into a verdict, a fact and an advice. The table covers bad values first, then trouble with the
 * file, its folder or its path.
 */
#include "tools/obdoctor/settings_check.h"

#include <gtest/gtest.h>

namespace ob::doctor {
namespace {

// The first three keys' texts; the drift correction's is "0" unless given.
SettingsFacts FileWith(std::array<std::string, 3> first, std::string drift = "0") {
    // The order is fixed: allocator, delay, debug log, drift correction. The keys array of the
    // facts follows it, so keys[1] is the delay.
    const std::array<std::string, 4> texts{first[0], first[1], first[2], drift};
    SettingsFacts f;
    f.pathState = SettingsPathState::Usable;
    f.path = "C:\\Ob\\ObAudioCapture.ini";
    f.exists = true;
    f.readable = true;
    f.writable = true;
    ApplyKeyTexts(f, texts);
    return f;
}

TEST(ApplyKeyTexts, ReadsAndConfinesAsTheModuleDoes) {
    // Two different repairs: 5000 is a number beyond the bounds and is cut to 1000, while "abc" is
    // no number and gives way to the default 100.
    const SettingsFacts f = FileWith({"5000", "abc", "1"});
    EXPECT_EQ(f.keys[0].use, SettingTextUse::Read);
    EXPECT_EQ(f.keys[0].read, 5000);
    EXPECT_EQ(f.keys[0].inForce, 1000);
    EXPECT_EQ(f.keys[1].use, SettingTextUse::NotANumber);
    EXPECT_EQ(f.keys[1].inForce, 100);
    EXPECT_EQ(f.inForce.iDefaultAllocatorMS, 1000);
    EXPECT_EQ(f.inForce.iDebugLog, 1);
    // An empty text counts as a missing key and yields the default 10. "-5" does parse, so it is
    // raised to the lower bound 1 and does not fall back to 100.
    const SettingsFacts missing = FileWith({"", "-5", ""});
    EXPECT_EQ(missing.keys[0].use, SettingTextUse::Missing);
    EXPECT_EQ(missing.inForce.iDefaultAllocatorMS, 10);
    EXPECT_EQ(missing.inForce.iDefaultDelayMS, 1);
}

TEST(JudgeSettings, GoodFileShowsTheValuesInForce) {
    const CheckLine l = JudgeSettings(FileWith({"10", "100", "1"}));
    EXPECT_EQ(l.verdict, Verdict::Ok);
    EXPECT_EQ(l.fact, "C:\\Ob\\ObAudioCapture.ini: readable, writable; in force: "
                      "iDefaultAllocatorMS=10, iDefaultDelayMS=100, iDebugLog=1, "
                      "iDriftCorrection=0");
}

TEST(JudgeSettings, SaysWhatTheFileAndTheBoundsChanged) {
    struct Case {
        SettingsFacts facts;
        Verdict verdict;
        const char* fact;
        const char* advice;
    };
    SettingsFacts readOnly = FileWith({"10", "100", "0"});
    readOnly.writable = false;
    // The texts are empty because nothing could be read, so the defaults are reported as in force.
    SettingsFacts unreadable = FileWith({"", "", ""});
    unreadable.readable = false;
    SettingsFacts absent = FileWith({"", "", ""});
    absent.exists = false;
    // An absent file is fine as long as the module can create it, so the folder's access alone
    // decides between Ok and Warn.
    absent.folderWritable = true;
    SettingsFacts absentLocked = absent;
    absentLocked.folderWritable = false;
    absentLocked.folderError = "access denied";
    // The default path state stands for a module that is not registered. This row and the next two
    // leave the path empty, since there is no usable path to show.
    SettingsFacts noModule;
    SettingsFacts notAnsi;
    notAnsi.pathState = SettingsPathState::NotAnsi;
    SettingsFacts tooLong;
    tooLong.pathState = SettingsPathState::TooLong;
    const Case cases[] = {
        {FileWith({"5000", "100", "0"}), Verdict::Warn,
         "iDefaultAllocatorMS=1000, iDefaultDelayMS=100, iDebugLog=0, iDriftCorrection=0; the "
         "file's "
         "iDefaultAllocatorMS=5000 is kept within 1 to 1000",
         "write iDefaultAllocatorMS within 1 to 1000"},
        {FileWith({"10", "0", "0"}), Verdict::Warn,
         "the file's iDefaultDelayMS=0 is kept within 1 to 60000", "within 1 to 60000"},
        {FileWith({"10", "fast", "0"}), Verdict::Warn,
         "iDefaultDelayMS=\"fast\" is not a number, so 100 is in force",
         "write a whole number for iDefaultDelayMS"},
        {FileWith({"10", "100", ""}), Verdict::Ok, "iDebugLog is missing (written back with 0)",
         ""},
        {FileWith({"10", "100", "2"}), Verdict::Ok,
         "iDebugLog=2, iDriftCorrection=0; the log is off", ""},
        {FileWith({"10", "100", "0"}, "1"), Verdict::Ok, "iDebugLog=0, iDriftCorrection=1;", ""},
        {readOnly, Verdict::Warn,
         "readable, not writable; in force:", "edit the file as administrator"},
        {unreadable, Verdict::Warn, "cannot be read; in force: iDefaultAllocatorMS=10",
         "right to read"},
        {absent, Verdict::Ok, "not there yet (the module writes it", ""},
        {absentLocked, Verdict::Warn, "not there, and the folder cannot be written (access denied)",
         "copy the package's ObAudioCapture.ini"},
        {noModule, Verdict::Warn, "the module is not registered", "register the module first"},
        {notAnsi, Verdict::Warn, "outside the system's ANSI code page", "plainer name"},
        {tooLong, Verdict::Warn, "is longer than 259 characters", "shorter path"},
    };
    for (const Case& c : cases) {
        const CheckLine l = JudgeSettings(c.facts);
        EXPECT_EQ(l.verdict, c.verdict) << l.fact;
        EXPECT_NE(l.fact.find(c.fact), std::string::npos) << l.fact;
        // An empty expected text is found in every string, so the Ok rows rest on their verdict
        // and fact.
        EXPECT_NE(l.advice.find(c.advice), std::string::npos) << l.advice;
    }
}

} // namespace
} // namespace ob::doctor
