#pragma once
#include "dshow_base/setup_data.h"
#include "dshow_base/unknown.h"

// Creates an object for a class factory. Stores the construction result through hr (when hr
// is given); a failed result makes the class factory delete the object again.
using LPFNNewCOMObject = CUnknown* (*)(LPUNKNOWN outer, HRESULT* hr);
// Called with TRUE when the module loads and FALSE when it unloads.
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

// One class the module serves. An aggregate, so that the module can write its table with
// braces: {name, &clsid, create, init, &setup}.
struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    bool IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid) != FALSE; }
    CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr) const { return m_lpfnNew(outer, hr); }
};

// The module's class table, defined by the module (one per program or DLL that links the
// class factory, the entry routine or the registration).
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
