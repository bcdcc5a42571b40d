// The module's class table: the four lines, then the line registration page.
#include "dshow_base/factory_template.h"
#include "filter/bouncing_ball.h"
#include "filter/setup_data.h"
#include "obaudio/line_table.h"

#if defined(OB_HAVE_PAGE)
#include "page/dlg_prop.h"
#endif

namespace {

using ob::kLineTable;

template <int Line> CUnknown* CreateLine(LPUNKNOWN outer, HRESULT* hr) {
    return CBouncingBall::CreateInstance(outer, hr, kLineTable[Line].classId);
}

#if !defined(OB_HAVE_PAGE)
// Stands in for the page until its code is part of the module: the class stays registered and
// creating it fails cleanly.
CUnknown* CreatePageUnavailable(LPUNKNOWN /*outer*/, HRESULT* hr) {
    if (hr != nullptr) {
        *hr = E_NOTIMPL;
    }
    return nullptr;
}
#endif

CUnknown* CreatePage(LPUNKNOWN outer, HRESULT* hr) {
#if defined(OB_HAVE_PAGE)
    return CDlgProp::CreateInstance(outer, hr);
#else
    return CreatePageUnavailable(outer, hr);
#endif
}

} // namespace

const CFactoryTemplate g_Templates[] = {
    {kLineTable[0].friendlyName, &kLineTable[0].classId, CreateLine<0>, nullptr,
     &ob::kLineSetup[0]},
    {kLineTable[1].friendlyName, &kLineTable[1].classId, CreateLine<1>, nullptr,
     &ob::kLineSetup[1]},
    {kLineTable[2].friendlyName, &kLineTable[2].classId, CreateLine<2>, nullptr,
     &ob::kLineSetup[2]},
    {kLineTable[3].friendlyName, &kLineTable[3].classId, CreateLine<3>, nullptr,
     &ob::kLineSetup[3]},
    {L"ObAudioCapture Props", &ob::kPropertyPageClassId, CreatePage, nullptr, nullptr},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
