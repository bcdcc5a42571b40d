/*
 * Builds the --list text: the endpoints of both directions, the capture endpoints that carry a
 * render endpoint's sound, and the state of each line. The lines do not depend on the audio
 * system, so they are reported even when no enumerator could be created and ok is false.
 */
#include "tools/obroute/list_report.h"

#include "host_link/header_reader.h"
#include "obaudio/published_header.h"
#include "obaudio/win/handle.h"
#include "tools/obroute/capture_stream.h"
#include "tools/obroute/endpoint_names.h"
#include "tools/obroute/endpoints.h"
#include "tools/obroute/line_state.h"

namespace ob::route {

namespace {

constexpr DWORD kAnyState = DEVICE_STATEMASK_ALL;

std::string EndpointLines(const std::vector<EndpointInfo>& list) {
    if (list.empty()) {
        return "  (none)\n";
    }
    std::string s;
    for (const EndpointInfo& e : list) {
        s += "  \"" + e.name + "\"  " + EndpointStateText(e.state);
        // Empty for endpoints that are not active; for an active one it can also be a bracketed
        // text saying why there is no format.
        if (!e.mixFormat.empty()) {
            s += ", mix format " + e.mixFormat;
        }
        s += "\n";
    }
    return s;
}

std::vector<std::string> ActiveNames(const std::vector<EndpointInfo>& list) {
    std::vector<std::string> names;
    for (const EndpointInfo& e : list) {
        if (e.state == DEVICE_STATE_ACTIVE) {
            names.push_back(e.name);
        }
    }
    return names;
}

LineFacts FactsOf(LineIndex line) {
    LineFacts f;
    char claim[kMappingNameChars];
    host::FormatHostClaimName(line, claim);
    // The claim is a named event that exists while a handle to it is open, so being able to open
    // it means a host is running. The temporary handle closes at once, so that this check does not
    // keep the claim alive itself.
    f.hostRunning = static_cast<bool>(win::OwnedHandle(OpenEventA(SYNCHRONIZE, FALSE, claim)));
    HeaderReader reader;
    f.headerExists = reader.Open(line);
    // Without a header the fields stay zero, and LineStateText does not read them.
    if (f.headerExists) {
        f.fields = reader.ReadLinkFields();
    }
    return f;
}

} // namespace

std::string ListReport(bool& ok) {
    HRESULT hr = S_OK;
    win::ComPtr<IMMDeviceEnumerator> enumerator = CreateEnumerator(hr);
    // Reflects the enumerator only; a system with no endpoints still counts as ok and prints
    // "(none)".
    ok = static_cast<bool>(enumerator);
    std::string s;
    if (!ok) {
        s += "The system's audio endpoints cannot be listed (" + AudioErrorName(hr) + ").\n";
    } else {
        const auto captures = ListEndpoints(enumerator.Get(), eCapture, kAnyState, true);
        const auto renders = ListEndpoints(enumerator.Get(), eRender, kAnyState, true);
        s += "Capture endpoints (--capture NAME):\n" + EndpointLines(captures);
        s += "Render endpoints (--loopback NAME):\n" + EndpointLines(renders);
        const std::vector<std::string> captureNames = ActiveNames(captures);
        std::string carriers;
        for (const std::string& render : ActiveNames(renders)) {
            // The indices refer to captureNames, which holds active endpoints only, and not to
            // captures.
            for (size_t i : MonitorsOf(render, captureNames)) {
                carriers += "  \"" + render + "\": --capture \"" + captureNames[i] + "\"\n";
            }
        }
        // The heading appears only when at least one pair was found.
        if (!carriers.empty()) {
            s += "Capture endpoints that carry what a render endpoint plays (where the system "
                 "cannot capture a loopback):\n" +
                 carriers;
        }
    }
    s += "Lines:\n";
    for (LineIndex i = 0; i < kLineCount; ++i) {
        // Printed from 1, as the route options count lines, while LineIndex starts at 0.
        s += "  line " + std::to_string(i + 1) + "  " + LineStateText(FactsOf(i)) + "\n";
    }
    return s;
}

} // namespace ob::route
