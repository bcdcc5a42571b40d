#pragma once
#include "dshow_base/setup_data.h"
#include "obaudio/win/com_ptr.h"

namespace ob::ds {

// The system's filter mapper (COM initialised by the caller).
HRESULT CreateFilterMapper(ob::win::ComPtr<IFilterMapper2>& mapper);

// Registers one filter's setup data with the filter mapper in the DirectShow filters category
// (name, merit and pins as REGFILTER2 version 1).
HRESULT RegisterFilterSetup(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup);
// Removes it again; an entry that is not there counts as removed.
HRESULT UnregisterFilterSetup(IFilterMapper2* mapper, const CLSID& clsid);

} // namespace ob::ds
