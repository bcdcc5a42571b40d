/*
 * Enumerates the DirectShow audio input category into a list and looks entries up by name or line.
 * ListAudioInputs opens the property bag behind a moniker, reads the name and class from it and
 * derives the line number from the name. The lookups return pointers into the caller's vector, so
 * these hold only while the vector is left unchanged. COM must be initialised on the calling
 * thread before listing.
 */
#include "tools/obcapture/audio_devices.h"

#include "tools/obcapture/recording_text.h"

namespace ob::capture {
namespace {

// A VARIANT cleared on every path.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }
    VARIANT* Get() { return &v_; }

private:
    VARIANT v_;
};

// A string property of the entry; empty when it is missing or not a string.
std::wstring ReadText(IPropertyBag* bag, const wchar_t* property) {
    Variant value;
    if (bag == nullptr || FAILED(bag->Read(property, value.Get(), nullptr)) ||
        value.Get()->vt != VT_BSTR || value.Get()->bstrVal == nullptr) {
        return {};
    }
    // A BSTR carries its own length, so the text is not cut at an embedded null character.
    return std::wstring(value.Get()->bstrVal, SysStringLen(value.Get()->bstrVal));
}

} // namespace

HRESULT ListAudioInputs(std::vector<AudioInputDevice>& devices) {
    devices.clear();
    win::ComPtr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICreateDevEnum, devEnum.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    win::ComPtr<IEnumMoniker> monikers;
    hr = devEnum->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0);
    if (FAILED(hr)) {
        return hr;
    }
    if (!monikers) {
        return S_OK; // S_FALSE: the category is empty
    }
    for (;;) {
        win::ComPtr<IMoniker> moniker;
        if (monikers->Next(1, moniker.Put(), nullptr) != S_OK) {
            break;
        }
        AudioInputDevice d;
        win::ComPtr<IPropertyBag> bag;
        // An entry whose bag cannot be opened stays in the list, with an empty name and GUID_NULL
        // as its class.
        const bool haveBag =
            SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()));
        d.friendlyName = ReadText(haveBag ? bag.Get() : nullptr, L"FriendlyName");
        const std::wstring classId = ReadText(haveBag ? bag.Get() : nullptr, L"CLSID");
        if (classId.empty() || FAILED(CLSIDFromString(classId.c_str(), &d.classId))) {
            d.classId = GUID_NULL;
        }
        d.line = LineNumberOfFriendlyName(d.friendlyName);
        d.moniker = std::move(moniker);
        devices.push_back(std::move(d));
    }
    return S_OK;
}

std::string AnsiName(const std::wstring& name) {
    // The tool links no module code: a direct conversion to the ANSI code page.
    char text[520];
    const int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), static_cast<int>(name.size()), text,
                                      sizeof text, nullptr, nullptr);
    // Zero means failure, such as a result longer than the buffer, but an empty name gives zero
    // too and stays an empty text.
    if (n <= 0 && !name.empty()) {
        return "?";
    }
    return std::string(text, static_cast<size_t>(n > 0 ? n : 0));
}

const AudioInputDevice* FindByAnsiName(const std::vector<AudioInputDevice>& devices,
                                       const std::string& name) {
    for (const AudioInputDevice& d : devices) {
        // Names that differ only in characters the code page lacks can compare equal; the first
        // one listed then wins.
        if (AnsiName(d.friendlyName) == name) {
            return &d;
        }
    }
    return nullptr;
}

const AudioInputDevice* FindByLine(const std::vector<AudioInputDevice>& devices, int line) {
    for (const AudioInputDevice& d : devices) {
        if (d.line == line) {
            return &d;
        }
    }
    return nullptr;
}

} // namespace ob::capture
