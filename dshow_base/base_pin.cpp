/*
 * Connects an output pin to a receiving pin and answers queries about the connection. Connect
 * takes the filter's lock and checks the state, AgreeMediaType decides where candidate types come
 * from, TryMediaTypes walks one enumerator, and AttemptConnection carries out a single try. That
 * try fills m_mt and m_Connected, which Disconnect clears again; both Connect and Disconnect need
 * a stopped filter. Derived classes take part through CheckMediaType, CheckConnect,
 * CompleteConnect and BreakConnect.
 */
#include "dshow_base/base_pin.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "dshow_base/enum_media_types.h"
#include "dshow_base/source.h"

using ob::win::ComPtr;

namespace {

// A caller's type looked at in place, its format block neither copied nor freed: a type is
// checked before it is copied, since a copy reads all of cbFormat whatever the check decides.
class BorrowedMediaType : public CMediaType {
public:
    explicit BorrowedMediaType(const AM_MEDIA_TYPE& type) {
        // The cast selects the plain struct assignment, which copies the pbFormat pointer and not
        // the block behind it.
        static_cast<AM_MEDIA_TYPE&>(*this) = type;
    }
    BorrowedMediaType(const BorrowedMediaType&) = delete;
    BorrowedMediaType& operator=(const BorrowedMediaType&) = delete;
    // Clears the borrowed pointers before the base destructor runs, so the format block and pUnk
    // stay the caller's.
    ~BorrowedMediaType() {
        pbFormat = nullptr;
        cbFormat = 0;
        pUnk = nullptr;
    }
};

} // namespace

CBasePin::CBasePin(const wchar_t* objectName, CSource* filter, CCritSec* lock, HRESULT* /*hr*/,
                   const wchar_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_pFilter(filter), m_pLock(lock),
      m_pName(pinName != nullptr ? pinName : L""), m_dir(direction) {}

CBasePin::~CBasePin() = default;

HRESULT STDMETHODCALLTYPE CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IPin)) {
        return ob::ds::GetInterface(static_cast<IPin*>(this), out);
    }
    if (IsEqualIID(iid, IID_IQualityControl)) {
        return ob::ds::GetInterface(static_cast<IQualityControl*>(this), out);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// The filter owns its pins, so a reference on a pin is a reference on the filter.
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}
ULONG STDMETHODCALLTYPE CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION theirs = PINDIR_INPUT;
    const HRESULT hr = pin->QueryDirection(&theirs);
    if (FAILED(hr)) {
        return hr;
    }
    // Equal directions cannot connect: an output pin offered another output pin answers
    // VFW_E_INVALID_DIRECTION.
    return theirs == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) {
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) {
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    return m_mt.Set(*type);
}

// One try in a fixed order: the pin check, the type check, storing the type, the receiver's
// consent, then CompleteConnect. Each failure path calls BreakConnect, so what a derived
// CheckConnect set up is undone before the next candidate is tried.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType& type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    if (CheckMediaType(&type) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(&type);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // Set before the receiver is asked, so code that runs during ReceiveConnection and
    // CompleteConnect already finds the peer and the type.
    m_Connected = ComPtr<IPin>::Share(receivePin);
    hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), &type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receivePin);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        // The receiver had accepted and would go on believing it is connected; one that refused
        // gets no such call.
        receivePin->Disconnect();
    }
    m_Connected.Reset();
    m_mt.InitMediaType();
    BreakConnect();
    return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial,
                                IEnumMediaTypes* types) {
    // Holds the error of the latest attempt. If the first type does not match, the second fails
    // with VFW_E_TYPE_NOT_ACCEPTED and the third with E_FAIL, the caller gets E_FAIL; if nothing
    // matches, this initial value is returned.
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || next == nullptr) {
            ob::ds::DeleteMediaType(next);
            return last;
        }
        CMediaType candidate;
        // The candidate has its own copy, so the enumerator's struct is freed at once, before any
        // of the exits below. A failed copy ends the walk, while a failed attempt only moves it
        // on.
        const HRESULT copied = candidate.Set(*next);
        ob::ds::DeleteMediaType(next);
        if (FAILED(copied)) {
            return copied;
        }
        if (!candidate.MatchesPartial(partial)) {
            continue;
        }
        const HRESULT hr = AttemptConnection(receivePin, candidate);
        if (SUCCEEDED(hr)) {
            return hr;
        }
        last = hr;
    }
}

// A complete type gets exactly one try, with no fallback to the enumerators. A missing or partial
// type goes through both lists, and the partial one acts as a filter on each.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (type != nullptr) {
        const BorrowedMediaType view(*type);
        if (!view.IsPartiallySpecified()) {
            // A refused type is turned away before the receiving pin is called at all.
            // AttemptConnection repeats the check on the copy.
            if (CheckMediaType(&view) != S_OK) {
                return VFW_E_TYPE_NOT_ACCEPTED;
            }
            CMediaType given;
            const HRESULT copied = given.Set(*type);
            if (FAILED(copied)) {
                return copied;
            }
            return AttemptConnection(receivePin, given);
        }
    }
    // Our own types first, then the receiving pin's. A receiving pin that offers none (or no
    // enumerator) is common: it is simply skipped.
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IEnumMediaTypes> ours;
    if (SUCCEEDED(EnumMediaTypes(ours.Put())) && ours) {
        result = TryMediaTypes(receivePin, type, ours.Get());
        if (SUCCEEDED(result)) {
            return result;
        }
    }
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(theirs.Put())) && theirs) {
        const HRESULT hr = TryMediaTypes(receivePin, type, theirs.Get());
        if (SUCCEEDED(hr)) {
            return hr;
        }
        // Keeps the more telling error: if our types ended in VFW_E_TYPE_NOT_ACCEPTED and none of
        // the receiver's matched, the result stays VFW_E_TYPE_NOT_ACCEPTED.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) {
            result = hr;
        }
    }
    return result;
}

HRESULT STDMETHODCALLTYPE CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (receivePin == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!m_pFilter->IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    // A C++ exception must not cross the COM boundary, so whatever is thrown is reported as
    // E_OUTOFMEMORY.
    try {
        return AgreeMediaType(receivePin, type);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    // Only output pins are built on this class; they never receive a connection.
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    // Tested before the connection, so an unconnected pin on a running filter answers
    // VFW_E_NOT_STOPPED and not S_FALSE.
    if (!m_pFilter->IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    if (!m_Connected) {
        return S_FALSE;
    }
    // Runs while m_Connected is still set, so an override can still reach the peer while it undoes
    // its part.
    BreakConnect();
    m_Connected.Reset();
    m_mt.InitMediaType();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) {
        return E_POINTER;
    }
    // The temporary copy below takes its own reference and Detach passes it on, so the caller must
    // release the pin. An unconnected pin stores null.
    CAutoLock lock(m_pLock);
    *pin = ComPtr<IPin>(m_Connected).Detach();
    return *pin == nullptr ? VFW_E_NOT_CONNECTED : S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    // The struct is zeroed on failure, so a caller that frees it regardless finds no stray format
    // pointer.
    if (!m_Connected) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    return ob::ds::CopyMediaType(type, &m_mt);
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    info->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    // This reference goes to the caller, who must release pFilter.
    info->pFilter->AddRef();
    info->dir = m_dir;
    // Leaves room for the terminator: with MAX_PIN_NAME at 128, a name of 200 characters is cut to
    // 127.
    const size_t n = std::min(m_pName.size(), size_t{MAX_PIN_NAME - 1});
    std::wmemcpy(info->achName, m_pName.c_str(), n);
    info->achName[n] = L'\0';
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) {
        return E_POINTER;
    }
    *direction = m_dir;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryId(LPWSTR* id) {
    if (id == nullptr) {
        return E_POINTER;
    }
    // The added 1 covers the terminator, which the memcpy below copies too: a name of 6 characters
    // takes 14 bytes with the 2-byte wchar_t of Windows. The caller frees the block with
    // CoTaskMemFree.
    const size_t bytes = (m_pName.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, m_pName.c_str(), bytes);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    const BorrowedMediaType view(*type);
    // Every refusal becomes S_FALSE, whatever error CheckMediaType gave. S_FALSE passes SUCCEEDED,
    // so callers must compare with S_OK.
    return CheckMediaType(&view) == S_OK ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = new (std::nothrow) CEnumMediaTypes(this);
    return *types == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::EndOfStream() {
    return E_UNEXPECTED;
}
HRESULT STDMETHODCALLTYPE CBasePin::BeginFlush() {
    return E_UNEXPECTED;
}
HRESULT STDMETHODCALLTYPE CBasePin::EndFlush() {
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                               double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePin::Notify(IBaseFilter* /*sender*/, Quality /*q*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePin::SetSink(IQualityControl* sink) {
    m_pQSink = sink;
    return S_OK;
}
