/*
 * Checks what is reported about where a log file would land: the application's folder, the
 * temporary folder or nowhere. ForApp builds consistent facts from two yes-or-no answers, and the
 * table sends them, some altered, through JudgeLog. The last test pins the wording of the error
 * codes that those facts carry.
 */
#include "tools/obdoctor/log_check.h"

#include <gtest/gtest.h>

namespace ob::doctor {
namespace {

// The error is 0 where a folder can be written. Otherwise the application's folder gets appError,
// where 5 reads "access denied", and the temporary one gets 3, which reads "no such folder".
LogFacts ForApp(bool appWritable, bool tempWritable, uint32_t appError = 5) {
    LogFacts f;
    f.appPath = "C:\\Program Files\\App\\app.exe";
    f.appFolder = "C:\\Program Files\\App";
    f.app = {appWritable, appWritable ? 0 : appError};
    f.tempFolder = "C:\\Users\\me\\Temp";
    f.temp = {tempWritable, tempWritable ? 0u : 3u};
    // The application's folder wins even when both can be written, and the temporary folder is the
    // fallback. The place must agree with the two probe results above.
    f.place = appWritable    ? LogPlace::AppFolder
              : tempWritable ? LogPlace::TempFolder
                             : LogPlace::Nowhere;
    f.fileName = "ObAudioCap(20240131-235959).txt";
    f.iDebugLog = 1;
    return f;
}

TEST(JudgeLog, SaysWhereTheLogLands) {
    struct Case {
        LogFacts facts;
        Verdict verdict;
        const char* fact;
    };
    LogFacts noApp = ForApp(false, true);
    noApp.appPath.clear();
    noApp.appFolder.clear();
    // With neither an application nor a writable temporary folder the verdict is Warn, not Fail:
    // the application's own folder, still unknown, might take the log.
    LogFacts noAppNoTemp = ForApp(false, false);
    noAppNoTemp.appPath.clear();
    noAppNoTemp.appFolder.clear();
    LogFacts off = ForApp(true, true);
    off.iDebugLog = 0;
    const Case cases[] = {
        {ForApp(true, true), Verdict::Ok,
         "a log of C:\\Program Files\\App\\app.exe lands in its folder C:\\Program Files\\App "
         "(as ObAudioCap(20240131-235959).txt)"},
        {ForApp(false, true), Verdict::Ok,
         "the application's folder C:\\Program Files\\App cannot be written (access denied), so "
         "its log lands in the temporary folder C:\\Users\\me\\Temp (as "
         "ObAudioCap(20240131-235959).txt)"},
        {ForApp(false, true, 267), Verdict::Ok, "cannot be written (not a folder), so its log"},
        {ForApp(false, false), Verdict::Fail,
         "cannot be written (access denied), and the temporary folder C:\\Users\\me\\Temp cannot "
         "be written (no such folder): no log can be written"},
        {noApp, Verdict::Ok,
         "no application given (--app PATH tells where its log lands); when its folder cannot "
         "be written, the log lands in the temporary folder C:\\Users\\me\\Temp, which can be "
         "written"},
        {noAppNoTemp, Verdict::Warn, "the temporary folder C:\\Users\\me\\Temp cannot be written"},
        {off, Verdict::Ok, "; the log is off (iDebugLog=1 in the settings file turns it on)"},
    };
    for (const Case& c : cases) {
        const CheckLine l = JudgeLog(c.facts);
        EXPECT_EQ(l.verdict, c.verdict) << l.fact;
        // The text may stand anywhere in the fact, since the row for the switched-off log gives
        // just the tail that follows the landing place.
        EXPECT_NE(l.fact.find(c.fact), std::string::npos) << l.fact;
        EXPECT_EQ(l.advice.empty(), c.verdict == Verdict::Ok) << l.advice;
    }
}

TEST(ProbeErrorText, NamesTheCommonFailures) {
    EXPECT_EQ(ProbeErrorText(3), "no such folder");
    EXPECT_EQ(ProbeErrorText(5), "access denied");
    EXPECT_EQ(ProbeErrorText(32), "in use by another program");
    EXPECT_EQ(ProbeErrorText(kErrorPathTooLong), "the log's path would pass 259 characters");
    // A code without wording of its own is shown as its decimal number.
    EXPECT_EQ(ProbeErrorText(1234), "error 1234");
}

} // namespace
} // namespace ob::doctor
