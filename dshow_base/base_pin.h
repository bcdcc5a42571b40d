#pragma once
#include <windows.h>
#include <dshow.h>

#include <string>

#include "dshow_base/crit_sec.h"
#include "dshow_base/media_type.h"
#include "dshow_base/unknown.h"
#include "obaudio/win/com_ptr.h"

class CSource;

// The IPin and IQualityControl side of an output pin: connection with media type agreement,
// disconnection and the queries. The pin is its own COM identity, but its reference count is
// its filter's (the filter owns and deletes its pins).
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // lock: the filter's state lock, which guards the connection.
    CBasePin(const wchar_t* objectName, CSource* filter, CCritSec* lock, HRESULT* hr,
             const wchar_t* pinName, PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl, IUnknown.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Counted on the filter.
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    // Tries the given type when it is complete; otherwise the pin's own types (GetMediaType
    // positions), then the receiving pin's, each matching a partial type when one is given.
    // A type CheckMediaType refuses gives VFW_E_TYPE_NOT_ACCEPTED.
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    // CheckMediaType on the caller's type itself, not on a copy.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    // An output pin receives no stream calls: E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                         double rate) override;

    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;
    // Kept without a counted reference (the sink is upstream or the graph).
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // The pin's media types, asked from position 0 until not S_OK. Default: none.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Stores the connection type; called only after CheckMediaType accepted it.
    virtual HRESULT SetMediaType(const CMediaType* type);

    // Called by the filter when it leaves and returns to the stopped state (connected pins).
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    bool IsConnected() const { return static_cast<bool>(m_Connected); }
    IPin* GetConnected() const { return m_Connected.Get(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::wstring& Name() const { return m_pName; }
    CSource* Filter() const { return m_pFilter; }

protected:
    // Checks a receiving pin before a type is tried (direction; output pins add IMemInputPin).
    virtual HRESULT CheckConnect(IPin* pin);
    // Finishes a connection the receiving pin accepted (output pins choose the allocator).
    virtual HRESULT CompleteConnect(IPin* receivePin);
    // Undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect() { return S_OK; }

    CSource* m_pFilter;
    CCritSec* m_pLock;
    std::wstring m_pName;
    PIN_DIRECTION m_dir;
    ob::win::ComPtr<IPin> m_Connected;
    CMediaType m_mt;
    IQualityControl* m_pQSink = nullptr;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    double m_dRate = 1.0;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const AM_MEDIA_TYPE* type);
    HRESULT TryMediaTypes(IPin* receivePin, const AM_MEDIA_TYPE* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type);
};
