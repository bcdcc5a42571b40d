/*
 * Lists the system's audio endpoints and turns the name a route was given into an opened device.
 * The caller first gets an enumerator from CreateEnumerator, on a thread where COM is initialised,
 * and passes it to the other calls. FindEndpoint takes the system default directly; for other
 * names it lists the active endpoints, lets ChooseEndpoint pick one by name and opens that one by
 * its id. Failures come back as values: an empty string or list, a text in brackets, or the error
 * field.
 */
#include "tools/obroute/endpoints.h"

#include "tools/obroute/endpoint_names.h"
#include "tools/obroute/mix_format.h"
#include "tools/obroute/text_conversion.h"

#include <audioclient.h>
#include <initguid.h> // defines the property key below in this file
#include <functiondiscoverykeys_devpkey.h>

namespace ob::route {

namespace {

// Owns a PROPVARIANT's contents.
class PropVariant {
public:
    // PropVariantClear frees what the type tag says is there, so the tag must be set to empty
    // before the first Clear.
    PropVariant() { PropVariantInit(&v_); }
    // A copy would hold the same string pointer and free it a second time.
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;
    ~PropVariant() { PropVariantClear(&v_); }
    PROPVARIANT* Put() {
        // Frees the earlier value before the caller overwrites it, so one object can be filled
        // repeatedly.
        PropVariantClear(&v_);
        return &v_;
    }
    const PROPVARIANT& Get() const { return v_; }

private:
    PROPVARIANT v_;
};

std::wstring IdOf(IMMDevice* device) {
    win::CoTaskMemPtr<wchar_t> id;
    // GetId allocates the string with the COM allocator; the wrapper frees it after the return
    // value has been copied from it.
    if (FAILED(device->GetId(id.Put())) || !id) {
        return {};
    }
    return id.Get();
}

std::string FriendlyNameOf(IMMDevice* device) {
    win::ComPtr<IPropertyStore> store;
    if (FAILED(device->OpenPropertyStore(STGM_READ, store.Put()))) {
        return {};
    }
    PropVariant name;
    // GetValue also succeeds for a property that is not set and then gives VT_EMPTY, so the type
    // is checked before the string member of the union is read.
    if (FAILED(store->GetValue(PKEY_Device_FriendlyName, name.Put())) ||
        name.Get().vt != VT_LPWSTR || name.Get().pwszVal == nullptr) {
        return {};
    }
    return Utf8FromWide(name.Get().pwszVal);
}

std::string MixFormatOf(IMMDevice* device) {
    win::ComPtr<IAudioClient> client;
    // The mix format can only be asked of an activated client. A failure gives a text rather than
    // an empty string, so the listing still shows something for the endpoint.
    if (FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.PutVoid()))) {
        return "(cannot be opened)";
    }
    win::CoTaskMemPtr<WAVEFORMATEX> mix;
    if (FAILED(client->GetMixFormat(mix.Put())) || !mix) {
        return "(no mix format)";
    }
    SourceFormat f;
    return DescribeWaveFormat(*mix.Get(), f);
}

// Keeps the order and length of list, so an index that ChooseEndpoint returns for the names also
// fits the endpoints.
std::vector<std::string> NamesOf(const std::vector<EndpointInfo>& list) {
    std::vector<std::string> names;
    for (const EndpointInfo& e : list) {
        names.push_back(e.name);
    }
    return names;
}

} // namespace

const char* EndpointStateText(DWORD state) {
    // Compares whole values: a mask of several states gives "unknown".
    switch (state) {
    case DEVICE_STATE_ACTIVE:
        return "active";
    case DEVICE_STATE_DISABLED:
        return "disabled";
    case DEVICE_STATE_NOTPRESENT:
        return "not present";
    case DEVICE_STATE_UNPLUGGED:
        return "unplugged";
    default:
        return "unknown";
    }
}

win::ComPtr<IMMDeviceEnumerator> CreateEnumerator(HRESULT& hr) {
    win::ComPtr<IMMDeviceEnumerator> e;
    hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                          __uuidof(IMMDeviceEnumerator), e.PutVoid());
    return e;
}

std::vector<EndpointInfo> ListEndpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                                        DWORD stateMask, bool withMixFormat) {
    std::vector<EndpointInfo> list;
    win::ComPtr<IMMDeviceCollection> all;
    UINT count = 0;
    // The order matters: all is null when the enumeration failed, and || then skips GetCount.
    if (FAILED(enumerator->EnumAudioEndpoints(flow, stateMask, all.Put())) ||
        FAILED(all->GetCount(&count))) {
        return list;
    }
    for (UINT i = 0; i < count; ++i) {
        win::ComPtr<IMMDevice> device;
        // An entry that cannot be fetched is left out, so the list can be shorter than count.
        if (FAILED(all->Item(i, device.Put()))) {
            continue;
        }
        EndpointInfo e;
        e.id = IdOf(device.Get());
        e.name = FriendlyNameOf(device.Get());
        device->GetState(&e.state);
        if (withMixFormat && e.state == DEVICE_STATE_ACTIVE) {
            e.mixFormat = MixFormatOf(device.Get());
        }
        list.push_back(std::move(e));
    }
    return list;
}

std::wstring DefaultEndpointId(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
    win::ComPtr<IMMDevice> device;
    // Asks for the same eConsole role as FindEndpoint does for "default", so the two ids can be
    // compared to notice a new default.
    if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.Put()))) {
        return {};
    }
    return IdOf(device.Get());
}

FoundEndpoint FindEndpoint(IMMDeviceEnumerator* enumerator, EDataFlow flow,
                           const std::string& typed) {
    FoundEndpoint found;
    const char* kind = flow == eCapture ? "capture" : "render";
    // Matched exactly and before the endpoint names; "Default" with a capital would be looked up
    // as a name.
    if (typed == "default") {
        if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, found.device.Put()))) {
            found.error = std::string("there is no default ") + kind + " endpoint";
            return found;
        }
        found.id = IdOf(found.device.Get());
        found.name = FriendlyNameOf(found.device.Get());
        return found;
    }
    const std::vector<EndpointInfo> active =
        ListEndpoints(enumerator, flow, DEVICE_STATE_ACTIVE, false);
    const std::vector<std::string> names = NamesOf(active);
    const EndpointChoice choice = ChooseEndpoint(typed, names);
    // The index is used only for a Found match. The list keeps no devices, so the endpoint is
    // opened again by id; if that fails because it has just gone, control falls through to the "no
    // active" message below.
    if (choice.match == NameMatch::Found &&
        SUCCEEDED(enumerator->GetDevice(active[choice.index].id.c_str(), found.device.Put()))) {
        found.id = active[choice.index].id;
        found.name = active[choice.index].name;
        return found;
    }
    if (choice.match == NameMatch::Ambiguous) {
        std::vector<std::string> partial;
        for (size_t i : choice.partials) {
            partial.push_back(names[i]);
        }
        found.error = std::string("\"") + typed + "\" is part of several " + kind +
                      " endpoint names; give more of the name:\n" + NameList(partial);
    } else {
        found.error = std::string("no active ") + kind + " endpoint is named \"" + typed +
                      "\"; the " + kind + " endpoints are:\n" + NameList(names);
    }
    // Leaves device null on failure, even after a failed GetDevice.
    found.device.Reset();
    return found;
}

} // namespace ob::route
