/*
 * Implements the filter side of a source: state changes, clock, graph membership and the list of
 * pins. Leaving the stopped state activates the connected pins, which start their workers, and
 * Stop deactivates them again; moving between paused and running only changes the state and the
 * start time. The state lock covers these changes and the pin list, while clock and start time
 * have their own lock so that StreamTime never waits for a state change. Where both are needed,
 * the state lock is taken first.
 */
#include "dshow_base/source.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "dshow_base/base_pin.h"
#include "dshow_base/enum_pins.h"
#include "dshow_base/filter_setup.h"

using ob::win::ComPtr;

CSource::CSource(const wchar_t* name, LPUNKNOWN outer, REFCLSID clsid)
    : CUnknown(name, outer), m_clsid(clsid) {}

// The HRESULT pointer is accepted but never written, so the caller's value stays as it was.
CSource::CSource(const wchar_t* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* /*hr*/)
    : CSource(name, outer, clsid) {}

CSource::~CSource() {
    // Each pin leaves the list in its destructor.
    while (!m_paStreams.empty()) {
        CBasePin* pin = m_paStreams.back();
        delete pin;
        // Removes the entry if the pin's destructor did not, since the loop would otherwise delete
        // the same pointer again.
        if (!m_paStreams.empty() && m_paStreams.back() == pin) {
            m_paStreams.pop_back();
        }
    }
}

HRESULT STDMETHODCALLTYPE CSource::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three. The casts matter: each base has its own vtable, and the raw object pointer would
    // be the wrong one.
    if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
        IsEqualIID(iid, IID_IPersist)) {
        return ob::ds::GetInterface(static_cast<IBaseFilter*>(this), out);
    }
    if (IsEqualIID(iid, IID_IAMovieSetup)) {
        return ob::ds::GetInterface(static_cast<IAMovieSetup*>(this), out);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CSource::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    *clsid = m_clsid;
    return S_OK;
}

// Called with the state lock held and the filter stopped. Unconnected pins are skipped, and a
// success code such as S_FALSE from an already active pin counts as activated.
HRESULT CSource::ActivatePins() {
    for (size_t i = 0; i < m_paStreams.size(); ++i) {
        CBasePin* pin = m_paStreams[i];
        if (!pin->IsConnected()) {
            continue;
        }
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) {
            // Leave no worker running behind a failed pause.
            for (size_t j = 0; j < i; ++j) {
                if (m_paStreams[j]->IsConnected()) {
                    m_paStreams[j]->Inactive();
                }
            }
            return hr;
        }
    }
    return S_OK;
}

// Waits for the workers inside Inactive while holding the state lock, so worker code must not take
// that lock. A failing pin doesn't keep the others from being stopped: the first error is
// returned, and the state becomes stopped regardless.
HRESULT STDMETHODCALLTYPE CSource::Stop() {
    CAutoLock lock(&m_cStateLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        for (CBasePin* pin : m_paStreams) {
            if (pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result)) {
                    result = hr;
                }
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

HRESULT STDMETHODCALLTYPE CSource::Pause() {
    CAutoLock lock(&m_cStateLock);
    // Coming from running, the pins are already active and only the state changes.
    if (m_State == State_Stopped) {
        const HRESULT hr = ActivatePins();
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_cStateLock);
    if (m_State == State_Stopped) {
        // Pause takes the state lock again, which works because the lock is recursive. From
        // stopped, the filter thus passes through paused, and a failed activation leaves it
        // stopped.
        const HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    {
        // Stored before the state turns to running, so a worker that sees the running state
        // computes with the new start time.
        CAutoLock clock(&clockLock_);
        start_ = start;
    }
    // The worker threads are not told: they watch the state themselves.
    m_State = State_Running;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::GetState(DWORD /*timeoutMs*/, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = m_State;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(&m_cStateLock);
    // Lock order is state, then clock. A null clock is valid and leaves the filter without one.
    CAutoLock guard(&clockLock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) {
        return E_POINTER;
    }
    CAutoLock guard(&clockLock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

HRESULT CSource::StreamTime(REFERENCE_TIME& time) {
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME start = 0;
    {
        // The copy keeps the clock alive after the lock is dropped, so GetTime runs outside it and
        // a concurrent SetSyncSource can't free the clock in use.
        CAutoLock guard(&clockLock_);
        clock = clock_;
        start = start_;
    }
    if (!clock) {
        return VFW_E_NO_CLOCK;
    }
    REFERENCE_TIME now = 0;
    const HRESULT hr = clock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    // In 100 ns units: a start of 50,000,000 and a clock at 49,000,000 give -1,000,000, a tenth of
    // a second before the start.
    time = now - start;
    return S_OK;
}

HRESULT CSource::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = sink_;
    if (sink == nullptr) {
        return E_NOTIMPL;
    }
    return sink->Notify(code, param1, param2);
}

HRESULT STDMETHODCALLTYPE CSource::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    *pins = new (std::nothrow) CEnumPins(this);
    return *pins == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    *pin = nullptr;
    CAutoLock lock(&m_cStateLock);
    for (CBasePin* p : m_paStreams) {
        // A pin's name serves as its identifier; with duplicate names the first pin in the list is
        // found.
        if (p->Name() == id) {
            return ob::ds::GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CSource::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(&m_cStateLock);
    // Longer names are cut to leave room for the terminator: with a limit of 128, a 200 character
    // name keeps its first 127.
    const size_t n = std::min(graphName_.size(), size_t{MAX_FILTER_NAME - 1});
    std::wmemcpy(info->achName, graphName_.c_str(), n);
    info->achName[n] = L'\0';
    info->pGraph = m_pGraph;
    // This reference belongs to the caller, who releases it, unlike the uncounted one kept in the
    // filter.
    if (m_pGraph != nullptr) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(&m_cStateLock);
    // No counted references: the graph holds the filter, and one back would be a cycle.
    m_pGraph = graph;
    sink_ = nullptr;
    if (graph != nullptr) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(
                graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            sink_ = sink;
            // The pointer stays usable after this release because the sink belongs to the graph. A
            // null graph means leaving, and clears both pointers.
            sink->Release();
        }
    }
    try {
        graphName_ = (name != nullptr) ? name : L"";
    } catch (...) {
        // The filter has still joined the graph at this point, only with an empty name.
        graphName_.clear();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSource::QueryVendorInfo(LPWSTR* /*info*/) {
    return E_NOTIMPL;
}

// Deals with the mapper entry alone; the COM server keys are written by AMovieDllRegisterServer2.
HRESULT STDMETHODCALLTYPE CSource::Register() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (setup == nullptr) {
        return S_FALSE;
    }
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = ob::ds::CreateFilterMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    return ob::ds::RegisterFilterSetup(mapper.Get(), *setup);
}

HRESULT STDMETHODCALLTYPE CSource::Unregister() {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (setup == nullptr) {
        return S_FALSE;
    }
    ComPtr<IFilterMapper2> mapper;
    const HRESULT hr = ob::ds::CreateFilterMapper(mapper);
    if (FAILED(hr)) {
        return hr;
    }
    return ob::ds::UnregisterFilterSetup(mapper.Get(), *setup->clsID);
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

// Returns a plain pointer without adding a reference. An index out of range gives null, which can
// end a loop over the pins.
CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || static_cast<size_t>(n) >= m_paStreams.size()) {
        return nullptr;
    }
    return m_paStreams[static_cast<size_t>(n)];
}

// Stores the pointer without a reference, yet the destructor deletes whatever is listed, so a
// listed pin belongs to the filter. When the list can't grow, it stays unchanged and the pin
// remains the caller's.
HRESULT CSource::AddPin(CBasePin* pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(&m_cStateLock);
    try {
        m_paStreams.push_back(pin);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Only takes the pin off the list and never deletes it, since pins call this from their own
// destructor. An unlisted pin gives S_FALSE, still a success code.
HRESULT CSource::RemovePin(CBasePin* pin) {
    CAutoLock lock(&m_cStateLock);
    const auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pin);
    if (it == m_paStreams.end()) {
        return S_FALSE;
    }
    m_paStreams.erase(it);
    return S_OK;
}
