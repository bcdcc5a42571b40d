#pragma once
#include "obaudio/win/com_ptr.h"

#include <dshow.h>

#include <string>
#include <vector>

namespace ob::capture {

// One entry of the system's audio input category, as the device enumerator lists it.
struct AudioInputDevice {
    std::wstring friendlyName;
    int line = 0;              // 1 to 4 for one of ours, else 0
    CLSID classId = GUID_NULL; // the class the entry creates; GUID_NULL when it names none
    win::ComPtr<IMoniker> moniker;
};

// Lists the audio input category through the system device enumerator, the way capture
// applications find microphones. An empty category is no failure.
HRESULT ListAudioInputs(std::vector<AudioInputDevice>& devices);

// The device with this exact friendly name (the command line's ANSI text), or null.
const AudioInputDevice* FindByAnsiName(const std::vector<AudioInputDevice>& devices,
                                       const std::string& name);
const AudioInputDevice* FindByLine(const std::vector<AudioInputDevice>& devices, int line);

// The friendly name in the ANSI code page, for printing; "?" when it does not convert.
std::string AnsiName(const std::wstring& name);

} // namespace ob::capture
