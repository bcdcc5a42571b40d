#pragma once
#include "dshow_base/property_page.h"

#include "ObAudioCapture64Control.h"
#include "obaudio/class_id.h"
#include "obaudio/win/com_ptr.h"

#include "page/page_resource.h"

// The line registration page: one check box per line, line 1 fixed; applying registers the
// checked lines 2 to 4 in the audio input category and unregisters the cleared ones.
class CDlgProp : public CBasePropertyPage {
public:
    // The factory template's creation function.
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

    explicit CDlgProp(LPUNKNOWN outer);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // 1 when the line is registered (resp. unregistered) afterwards as far as the filter tells.
    int32_t EnsureLineRegistered(const ob::ClassId& clsid);
    int32_t EnsureLineUnregistered(const ob::ClassId& clsid);
    int32_t IsLineRegistered(const ob::ClassId& clsid);
    int32_t RunLineCommand(int32_t command, const ob::ClassId& clsid);

    ob::win::ComPtr<IOBAudioCapture64Control> control_;
};
