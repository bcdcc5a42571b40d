#pragma once
#include <windows.h>
#include <strmif.h>

// Filter setup data for registration with the filter mapper. The pin and media type records
// have the filter mapper's own layouts.
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;
using AMOVIESETUP_PIN = REGFILTERPINS;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};
