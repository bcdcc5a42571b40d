#pragma once
#include <windows.h>
#include <dshow.h>

#include "ObAudioCapture64Control.h"
#include "dshow_base/source.h"
#include "obaudio/format_entry.h"
#include "obaudio/line_table.h"

// The filter object of a line: a live source with one output pin (CBallStream), the control
// interface and the line registration page. The class identifier it was created for decides
// which line it serves.
class CBouncingBall : public CSource,
                      public IOBAudioCapture64Control,
                      public ISpecifyPropertyPages {
public:
    // The class factory's creation function for a line's class identifier: null with
    // E_OUTOFMEMORY through hr when the object cannot be allocated.
    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr, const CLSID& clsid);

    // Stores a failure through hr (E_OUTOFMEMORY when the pin cannot be made or join).
    CBouncingBall(LPUNKNOWN outer, HRESULT* hr, const CLSID& clsid);
    // A filter released while it still streams stops first: its pin's thread asks this object
    // for its state and settings until it ends.
    ~CBouncingBall() override;

    DECLARE_IUNKNOWN
    // ISpecifyPropertyPages, IOBAudioCapture64Control, then the base filter's interfaces.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMediaFilter: a live source produces nothing while paused (VFW_S_CANT_CUE). Never waits.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    // IOBAudioCapture64Control
    int32_t STDMETHODCALLTYPE GetValue(int32_t command, void* data) override;
    int32_t STDMETHODCALLTYPE SetValue(int32_t command, void* data) override;

    // ISpecifyPropertyPages
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    ob::LineIndex Line() const { return m_LineIndex; }
    const ob::FilterSettings& Settings() const { return m_Settings; }

private:
    CLSID m_ClassId;
    ob::LineIndex m_LineIndex = 0;
    ob::FilterSettings m_Settings;
};
