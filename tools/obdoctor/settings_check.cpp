/*
 * Works out which settings are in force from the texts of the file and words the result as one
 * checklist line. ApplyKeyTexts keeps three stages of each key: its text, the value read from it
 * and the value after the bounds. JudgeSettings compares these stages to tell a missing key, a
 * text that is no number and a value moved by the bounds apart. It relies on ApplyKeyTexts having
 * filled the keys beforehand, since it only reports the values and computes none.
 */
#include "tools/obdoctor/settings_check.h"

namespace ob::doctor {

namespace {

// Both ends belong to the range. It serves the wording of the notes only; the confining is done by
// ApplySettingBounds.
struct KeyRange {
    int32_t min;
    int32_t max;
};
// The ranges the bounds keep; the log switch has none.
constexpr KeyRange kRanges[] = {
    {kMinAllocatorMs, kMaxAllocatorMs},
    {kMinDelayMs, kMaxDelayMs},
    {INT32_MIN, INT32_MAX},
    {INT32_MIN, INT32_MAX},
};
// The two tables are paired by index. This catches a key added to one of them only, but not a
// different order, which would put the wrong range in the advice.
static_assert(std::size(kRanges) == std::size(kSettingKeys));

} // namespace

void ApplyKeyTexts(SettingsFacts& facts,
                   const std::array<std::string, std::size(kSettingKeys)>& texts) {
    // Starts from the defaults of FilterSettings, so a field that its text does not change keeps
    // its default.
    FilterSettings s;
    for (size_t i = 0; i < std::size(kSettingKeys); ++i) {
        SettingKeyFacts& k = facts.keys[i];
        k.text = texts[i];
        k.use = UseSettingText(k.text, s.*kSettingKeys[i].field);
        k.read = s.*kSettingKeys[i].field;
    }
    // Runs once over the whole set after every key is read, so the values in force need a loop of
    // their own. Taking them in the first loop would record them before the bounds.
    ApplySettingBounds(s);
    for (size_t i = 0; i < std::size(kSettingKeys); ++i) {
        facts.keys[i].inForce = s.*kSettingKeys[i].field;
    }
    facts.inForce = s;
}

CheckLine JudgeSettings(const SettingsFacts& f) {
    CheckLine l;
    l.name = "settings";
    // Without a usable path there is no file to describe, so these states return before any detail
    // or value is added.
    switch (f.pathState) {
    case SettingsPathState::NoModule:
        l.fact = "the module is not registered, so there is no settings file to read";
        l.Raise(Verdict::Warn, "register the module first (see the module line)");
        return l;
    case SettingsPathState::NotAnsi:
        l.fact = "the module's folder name has characters outside the system's ANSI code "
                 "page: the module reads no settings and uses the defaults";
        l.Raise(Verdict::Warn, "install the module in a folder with a plainer name, for example "
                               "C:\\Program Files\\Obrisk Audio Capture, and register it there");
        return l;
    case SettingsPathState::TooLong:
        l.fact = "the settings path " + f.path +
                 " is longer than 259 characters: the module reads no settings and uses the "
                 "defaults";
        l.Raise(Verdict::Warn, "install the module in a folder with a shorter path and register "
                               "it there");
        return l;
    case SettingsPathState::Usable:
        break;
    }
    l.Add("path", f.path);
    l.Add("exists", f.exists);
    l.Add("readable", f.readable);
    l.Add("writable", f.writable);
    l.fact = f.path + ": ";
    // The folder's rights matter only here, where the file would have to be created; for an
    // existing file its own rights decide.
    if (!f.exists) {
        l.Add("folder_writable", f.folderWritable);
        if (f.folderWritable) {
            l.fact += "not there yet (the module writes it with the defaults when a line is "
                      "first created)";
        } else {
            l.fact += "not there, and the folder cannot be written (" + f.folderError + ")";
            l.Raise(Verdict::Warn, "to change a setting, copy the package's ObAudioCapture.ini "
                                   "into the module's folder as administrator");
        }
    } else if (!f.readable) {
        l.fact += "cannot be read";
        l.Raise(Verdict::Warn, "give your user the right to read the file; until then the "
                               "defaults are in force");
    } else {
        l.fact += f.writable ? "readable, writable" : "readable, not writable";
        if (!f.writable) {
            l.Raise(Verdict::Warn, "to change a setting, edit the file as administrator (for "
                                   "example Notepad started with \"Run as administrator\")");
        }
    }
    l.fact += "; in force:";
    // Collected apart and appended after the loop, so that the list of values is not broken up by
    // remarks on single keys.
    std::string notes;
    // When nothing was read, all key texts are empty and each key would be reported as missing.
    // The values in force, then the defaults, are still listed.
    const bool readKeys = f.exists && f.readable;
    for (size_t i = 0; i < std::size(kSettingKeys); ++i) {
        const SettingKeyFacts& k = f.keys[i];
        const std::string key = kSettingKeys[i].name;
        l.fact += (i == 0 ? " " : ", ") + key + "=" + std::to_string(k.inForce);
        l.Add(key, static_cast<int64_t>(k.inForce));
        if (!readKeys) {
            continue;
        }
        l.Add(key + "_text", k.text);
        // A missing key gets a note but raises no verdict.
        if (k.use == SettingTextUse::Missing) {
            notes += "; " + key + " is missing (written back with " + std::to_string(k.inForce) +
                     (f.writable ? ")" : " when the file can be written)");
        } else if (k.use == SettingTextUse::NotANumber) {
            notes += "; " + key + "=\"" + k.text + "\" is not a number, so " +
                     std::to_string(k.inForce) + " is in force";
            l.Raise(Verdict::Warn, "write a whole number for " + key);
        } else if (k.read != k.inForce) {
            notes += "; the file's " + key + "=" + std::to_string(k.read) + " is kept within " +
                     std::to_string(kRanges[i].min) + " to " + std::to_string(kRanges[i].max);
            l.Raise(Verdict::Warn, "write " + key + " within " + std::to_string(kRanges[i].min) +
                                       " to " + std::to_string(kRanges[i].max));
        }
    }
    // Any value but 1 counts as off. This is a remark, not a warning, and it is made for the
    // defaults too.
    if (f.inForce.iDebugLog != 1) {
        notes += "; the log is off (iDebugLog=1 turns it on)";
    }
    l.fact += notes;
    return l;
}

} // namespace ob::doctor
