#pragma once
// The settings file of the module a line is registered with, set for one run of the tool and put
// back afterwards, so that the buffer duration a user would set there is in force during the
// run and nothing of it is left behind.
#include "obaudio/line_table.h"

#include <string>

namespace ob::latency {

// The file the module registered for the line's class (its InprocServer32 entry) reads:
// "ObAudioCapture.ini" beside it. False with the reason when there is no such entry or the path
// is longer than the module reads.
bool RegisteredSettingsPath(LineIndex line, std::string& iniPath, std::string& why);

class SettingsOverride {
public:
    SettingsOverride() = default;
    SettingsOverride(const SettingsOverride&) = delete;
    SettingsOverride& operator=(const SettingsOverride&) = delete;
    ~SettingsOverride() { Restore(); }

    // Keeps the file's bytes (or that there was none), then sets iDefaultAllocatorMS to
    // bufferMs; the file's other keys stay. False with the reason, the file untouched, when the
    // file cannot be read or is far larger than a settings file, or the key cannot be written.
    // driftCorrection 0 or more also sets iDriftCorrection.
    bool Apply(const std::string& iniPath, int bufferMs, int driftCorrection, std::string& error);
    // Writes the kept bytes back (or removes the file the run created); false when that fails.
    // Does nothing when nothing was applied or it was already restored.
    bool Restore();

private:
    std::string path_;
    bool applied_ = false;
    bool existed_ = false;
    std::string original_;
};

} // namespace ob::latency
