/*
 * Explains where an application's log would land, from folder probes and a place chosen
 * beforehand. JudgeLog stores the facts as details, works out why the application's own folder is
 * ruled out, and builds the sentence for the chosen place around that reason. Only the case
 * without a usable place changes the verdict.
 */
#include "tools/obdoctor/log_check.h"

namespace ob::doctor {

std::string ProbeErrorText(uint32_t error) {
    // Codes that mean the same to the user share a text; a code not listed keeps its number, so
    // 1450 reads "error 1450".
    switch (error) {
    case 2:   // ERROR_FILE_NOT_FOUND
    case 3:   // ERROR_PATH_NOT_FOUND
    case 123: // ERROR_INVALID_NAME
        return "no such folder";
    case 5: // ERROR_ACCESS_DENIED
        return "access denied";
    case 19: // ERROR_WRITE_PROTECT
        return "write-protected";
    case 32: // ERROR_SHARING_VIOLATION
    case 33: // ERROR_LOCK_VIOLATION
        return "in use by another program";
    case 112: // ERROR_DISK_FULL
        return "the disk is full";
    case kErrorPathTooLong:
        return "the log's path would pass 259 characters";
    case 267: // ERROR_DIRECTORY
        return "not a folder";
    default:
        return "error " + std::to_string(error);
    }
}

CheckLine JudgeLog(const LogFacts& f) {
    CheckLine l;
    l.name = "log";
    const bool given = !f.appPath.empty();
    l.Add("app", f.appPath);
    l.Add("app_folder", f.appFolder);
    l.Add("temp_folder", f.tempFolder);
    l.Add("place", std::string(f.place == LogPlace::AppFolder    ? "app_folder"
                               : f.place == LogPlace::TempFolder ? "temp_folder"
                                                                 : "nowhere"));
    l.Add("file_name", f.fileName);
    l.Add("log_on", f.iDebugLog == 1);

    // Says why the application's folder is not used; stays empty when no application was given or
    // its folder can be written.
    std::string appPart;
    if (given) {
        // Tested before the probe result, because a folder that was never probed has error 0 and
        // would read as "error 0".
        if (f.appFolder.empty()) {
            appPart = "the folder of " + f.appPath + " cannot be had";
        } else if (!f.app.writable) {
            appPart = "the application's folder " + f.appFolder + " cannot be written (" +
                      ProbeErrorText(f.app.error) + ")";
        }
    }
    switch (f.place) {
    case LogPlace::AppFolder:
        l.fact = "a log of " + f.appPath + " lands in its folder " + f.appFolder + " (as " +
                 f.fileName + ")";
        break;
    case LogPlace::TempFolder:
        // Without an application there is no folder to rule out, so the text describes the
        // fallback in general.
        l.fact = given ? appPart + ", so its log lands in the temporary folder " + f.tempFolder +
                             " (as " + f.fileName + ")"
                       : "no application given (--app PATH tells where its log lands); when "
                         "its folder cannot be written, the log lands in the temporary folder " +
                             f.tempFolder + ", which can be written";
        break;
    case LogPlace::Nowhere:
        l.fact = (given ? appPart + ", and " : std::string()) +
                 (f.tempFolder.empty()
                      ? std::string("the temporary folder cannot be had")
                      : "the temporary folder " + f.tempFolder + " cannot be written (" +
                            ProbeErrorText(f.temp.error) + ")") +
                 ": no log can be written";
        // A named application certainly loses its log, which is a FAIL; without one, its own
        // folder might still be writable, so this is only a WARN.
        l.Raise(given ? Verdict::Fail : Verdict::Warn,
                "set the TEMP variable to a folder you can write, or run the application from "
                "a folder you can write");
        break;
    }
    if (f.iDebugLog != 1) {
        // A log that is switched off is a setting, not a fault: the fact mentions it and the
        // verdict stays.
        l.fact += "; the log is off (iDebugLog=1 in the settings file turns it on)";
    }
    return l;
}

} // namespace ob::doctor
