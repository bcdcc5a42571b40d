#pragma once
#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <string>
#include <vector>

#include "dshow_base/crit_sec.h"
#include "dshow_base/setup_data.h"
#include "dshow_base/unknown.h"
#include "obaudio/win/com_ptr.h"

class CBasePin;

// A source filter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup over a list of
// output pins, with a recursive state lock that also guards the pin list.
//
// Lock use: the state lock is held by state changes, the pin list and the pins' negotiation.
// The worker threads never take it: GetState reads the state without a lock and StreamTime
// takes only a small clock lock, so Stop may hold the state lock while it waits for a worker.
class CSource : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    CSource(const wchar_t* name, LPUNKNOWN outer, REFCLSID clsid);
    CSource(const wchar_t* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* hr);
    // Deletes the pins still in the list.
    ~CSource() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist (all with the IBaseFilter interface), IAMovieSetup.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // Takes no lock and never waits.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;

    // IAMovieSetup: registers GetSetupData() with the filter mapper (S_FALSE without it).
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // The pin list. Pins join when constructed and leave when destroyed.
    int GetPinCount();
    CBasePin* GetPin(int n);
    HRESULT AddPin(CBasePin* pin);
    HRESULT RemovePin(CBasePin* pin);

    // The reference clock's time minus the start time given to Run (negative before the
    // graph's stream start). Without a clock VFW_E_NO_CLOCK, time unchanged.
    HRESULT StreamTime(REFERENCE_TIME& time);
    // Sends an event to the graph (through its IMediaEventSink), e.g. EC_ERRORABORT.
    // E_NOTIMPL when the filter is in no graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    CCritSec* pStateLock() { return &m_cStateLock; }
    bool IsActive() const { return m_State != State_Stopped; }
    bool IsStopped() const { return m_State == State_Stopped; }
    // The graph the filter joined (no counted reference: the graph holds the filter).
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }

protected:
    CCritSec m_cStateLock;
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    CLSID m_clsid;
    std::vector<CBasePin*> m_paStreams;

private:
    // Activates the connected pins; on a failure deactivates those it activated.
    HRESULT ActivatePins();

    // Guards clock_ and start_ for StreamTime, which worker threads call.
    CCritSec clockLock_;
    ob::win::ComPtr<IReferenceClock> clock_;
    REFERENCE_TIME start_ = 0;

    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* sink_ = nullptr;
    std::wstring graphName_;
};
