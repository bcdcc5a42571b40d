#pragma once
#include "dshow_base/base_pin.h"

// An output pin that delivers through the downstream pin's IMemInputPin, with the allocator
// chosen at connection: the downstream pin's own, else a new system memory allocator, sized by
// DecideBufferSize.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const wchar_t* objectName, CSource* filter, CCritSec* lock, HRESULT* hr,
                   const wchar_t* pinName);
    ~CBaseOutputPin() override;

    // Sets the buffer count and size on the allocator (SetProperties) and checks what it
    // granted. request comes with the downstream pin's requirements (zeros when it gives
    // none, cbAlign at least 1, never a "don't care" -1).
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An empty sample from the allocator (may wait until one is free).
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags);
    // IMemInputPin::Receive on the downstream pin.
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

protected:
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // Chooses and sizes the allocator and tells the downstream pin (NotifyAllocator).
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);

    ob::win::ComPtr<IMemAllocator> m_pAllocator;
    ob::win::ComPtr<IMemInputPin> m_pInputPin;

private:
    HRESULT TryAllocator(IMemInputPin* pin, IMemAllocator* allocator);
};
