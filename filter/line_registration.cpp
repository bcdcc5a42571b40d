#include "filter/line_registration.h"

#include <dshow.h>

#include <string_view>

#include "dshow_base/filter_setup.h"
#include "filter/setup_data.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"
#include "settings/module_locale.h"

namespace ob {

namespace {

using win::ComPtr;

// The narrow name buffers of the comparison: at most 259 bytes and the terminating zero.
constexpr size_t kNarrowNameBytes = 260;

// A VARIANT cleared on every path.
class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&v_); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ~ScopedVariant() { VariantClear(&v_); }
    VARIANT* Get() { return &v_; }
    const VARIANT& operator*() const { return v_; }

private:
    VARIANT v_;
};

// The narrow form of a name in the module locale's code page. A name with a character that
// has no form in that code page, or longer than 259 bytes, has no narrow form: it then equals
// no line's name (a replacement character could otherwise make two different names equal).
bool NarrowName(const wchar_t* name, char (&out)[kNarrowNameBytes]) {
    return WideToNarrowInModuleLocale(name, out, sizeof out);
}

// Whether a device moniker's "FriendlyName" has the narrow form lineName.
bool DeviceHasName(IMoniker* device, std::string_view lineName) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid())) || !bag) {
        return false;
    }
    char deviceName[kNarrowNameBytes] = {};
    ScopedVariant value;
    if (FAILED(bag->Read(L"FriendlyName", value.Get(), nullptr))) {
        return false;
    }
    // A bag may hand back another type than asked for; only a string is a name.
    if ((*value).vt != VT_BSTR || (*value).bstrVal == nullptr) {
        return false;
    }
    if (!NarrowName((*value).bstrVal, deviceName)) {
        return false;
    }
    return std::string_view(deviceName) == lineName;
}

} // namespace

HRESULT RegisterLine(const CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = ds::CreateFilterMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    const LineInfo& line = LineForClassId(*clsid);
    return mapper->RegisterFilter(line.classId, line.friendlyName, nullptr,
                                  &CLSID_AudioInputDeviceCategory, line.friendlyName,
                                  &kLineRegFilter);
}

HRESULT UnregisterLine(const CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = ds::CreateFilterMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    const LineInfo& line = LineForClassId(*clsid);
    return mapper->UnregisterFilter(&CLSID_AudioInputDeviceCategory, line.friendlyName,
                                    line.classId);
}

int32_t IsLineRegistered(const CLSID* clsid) {
    if (clsid == nullptr) {
        return 0;
    }
    const wchar_t* name = FriendlyNameForClassId(*clsid);
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ICreateDevEnum,
                                devices.PutVoid()))) {
        return 0;
    }
    // An empty category answers S_FALSE without an enumerator.
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0)) ||
        !monikers) {
        return 0;
    }
    SelectUserDefaultLocale();
    char lineName[kNarrowNameBytes] = {};
    if (!NarrowName(name, lineName)) {
        return 0;
    }
    ComPtr<IMoniker> device;
    while (monikers->Next(1, device.Put(), nullptr) == S_OK) {
        if (device && DeviceHasName(device.Get(), lineName)) {
            return 1;
        }
    }
    return 0;
}

} // namespace ob
