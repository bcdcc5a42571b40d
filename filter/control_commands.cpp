/*
 * Carries out the numbered control commands on a caller's untyped buffer, whose layout the command
 * number alone determines.
 */
#include "filter/control_commands.h"

#include <windows.h>

#include "ObAudioCapture64Control.h"
#include "dshow_base/registration.h"
#include "filter/line_registration.h"
#include "obaudio/product.h"

namespace ob {

int32_t RunGetCommand(int32_t command, void* data) {
    if (data == nullptr) {
        return 0;
    }
    switch (command) {
    case CmdFilterVersion:
        *static_cast<int32_t*>(data) = kFilterVersion;
        return 1;
    case CmdMapVersion:
        *static_cast<int32_t*>(data) = kHeaderFormatVersion;
        return 1;
    case CmdIsLineRegistered: {
        auto* record = static_cast<LineRecord*>(data);
        record->result = IsLineRegistered(&record->clsid);
        return 1;
    }
    default:
        return 0;
    }
}

int32_t RunSetCommand(int32_t command, void* data) {
    // The command is checked before the cast, so a buffer for an unknown command is never treated
    // as a LineRecord.
    if (data == nullptr || (command != CmdRegisterLine && command != CmdUnregisterLine)) {
        return 0;
    }
    auto* record = static_cast<LineRecord*>(data);
    const bool registering = command == CmdRegisterLine;
    HRESULT hr = AMovieDllRegisterServer2(registering ? TRUE : FALSE);
    if (SUCCEEDED(hr)) {
        hr = registering ? RegisterLine(&record->clsid) : UnregisterLine(&record->clsid);
    }
    record->result = SUCCEEDED(hr) ? 1 : 0;
    // Returns 1 even if registration failed; the outcome is in record->result, so callers need to
    // look at both.
    return 1;
}

} // namespace ob
