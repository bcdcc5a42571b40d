#pragma once
// The system's audio endpoints: listing them, and finding the one a route names.
#include "obaudio/win/com_ptr.h"

#include <mmdeviceapi.h>

#include <string>
#include <vector>

namespace ob::route {

struct EndpointInfo {
    std::wstring id;
    std::string name;      // friendly name, UTF-8
    DWORD state = 0;       // DEVICE_STATE_*
    std::string mixFormat; // for active endpoints: "48000 Hz, 2 ch, float32"; else empty
};

// Every endpoint of one direction in the states of stateMask (DEVICE_STATE_*), in the system's
// order. withMixFormat activates each active one to read its mix format.
std::vector<EndpointInfo> ListEndpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                                        DWORD stateMask, bool withMixFormat);

// "active", "disabled", "not present", "unplugged".
const char* EndpointStateText(DWORD state);

// The endpoint a route names: "default" (the system's default of that direction) or a name
// chosen by ChooseEndpoint among the active ones. On failure, error says why and lists the
// endpoints that exist.
struct FoundEndpoint {
    win::ComPtr<IMMDevice> device;
    std::wstring id;
    std::string name;
    std::string error;
};
FoundEndpoint FindEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                           const std::string& typed);

// The id of the current default endpoint of flow; empty when there is none.
std::wstring DefaultEndpointId(IMMDeviceEnumerator* enumerator, EDataFlow flow);

win::ComPtr<IMMDeviceEnumerator> CreateEnumerator(HRESULT& hr);

} // namespace ob::route
