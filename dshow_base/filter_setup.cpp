/*
 * Adds and removes a filter's entry in the DirectShow filter category through the system's filter
 * mapper. Both directions use the same category and no instance name, so removal finds the entry
 * that registration wrote.
 */
#include "dshow_base/filter_setup.h"

#include <dshow.h>

namespace ob::ds {

HRESULT CreateFilterMapper(ob::win::ComPtr<IFilterMapper2>& mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            mapper.PutVoid());
}

HRESULT RegisterFilterSetup(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup) {
    if (mapper == nullptr || setup.clsID == nullptr) {
        return E_POINTER;
    }
    REGFILTER2 filter{};
    // Version 1 selects the cPins and rgPins members of the structure's union. rgPins points at
    // the setup's own array, which must stay valid during the call.
    filter.dwVersion = 1;
    filter.dwMerit = setup.dwMerit;
    filter.cPins = setup.nPins;
    filter.rgPins = setup.lpPin;
    // No instance name: the mapper names the entry with the class identifier.
    return mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}

HRESULT UnregisterFilterSetup(IFilterMapper2* mapper, const CLSID& clsid) {
    if (mapper == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, clsid);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
        return S_OK;
    }
    return hr;
}

} // namespace ob::ds
