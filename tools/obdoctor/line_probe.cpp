#include "tools/obdoctor/line_probe.h"

#include "tools/obcapture/audio_devices.h"
#include "tools/obdoctor/text_codes.h"

namespace ob::doctor {

LineFacts ProbeLines() {
    LineFacts f;
    std::vector<capture::AudioInputDevice> devices;
    const HRESULT hr = capture::ListAudioInputs(devices);
    f.listed = SUCCEEDED(hr);
    f.listError = static_cast<int32_t>(hr);
    for (const capture::AudioInputDevice& d : devices) {
        // By class: an entry of another product that happens to carry a line's name is not ours.
        for (LineIndex i = 0; i < kLineCount; ++i) {
            if (IsEqualCLSID(d.classId, kLineTable[i].classId)) {
                f.names[static_cast<size_t>(i)].push_back(Utf8FromWide(d.friendlyName));
            }
        }
    }
    return f;
}

} // namespace ob::doctor
