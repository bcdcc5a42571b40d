#pragma once
#include <windows.h>

// Registers (TRUE) or unregisters (FALSE) every class of g_Templates: the COM server entries
// under HKEY_CLASSES_ROOT\CLSID and, for templates with setup data, the entry in the DirectShow
// filters category. The first failing step ends the work with its HRESULT.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
