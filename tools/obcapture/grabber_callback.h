#pragma once
#include <windows.h>
#include <qedit.h>

namespace ob::capture {

// The IUnknown and SampleCB of a sample grabber callback that lives on its owner's stack and must
// outlive the graph that calls it: its reference count never deletes it. The grabber is set to
// call BufferCB, which each sink implements.
class StackGrabberCallback : public ISampleGrabberCB {
public:
    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // ISampleGrabberCB
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override;

protected:
    StackGrabberCallback() = default;
    ~StackGrabberCallback() = default;

private:
    LONG refs_ = 0;
};

} // namespace ob::capture
