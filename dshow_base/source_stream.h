#pragma once
#include "dshow_base/am_thread.h"
#include "dshow_base/output_pin.h"

// An output pin with a worker thread that fills and delivers samples. Activation (the filter
// leaving the stopped state) starts the thread; deactivation stops and ends it.
class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    enum Command : DWORD { CMD_INIT = 0, CMD_PAUSE = 1, CMD_RUN = 2, CMD_STOP = 3, CMD_EXIT = 4 };

    // Joins the filter's pin list; leaves it in the destructor. When joining fails (*hr is
    // then E_OUTOFMEMORY) the filter does not own the pin and its creator deletes it.
    CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter, const wchar_t* pinName);
    ~CSourceStream() override;

    // Commits the allocator, starts the thread, CMD_INIT (OnThreadCreate; a failure fails the
    // activation), then CMD_PAUSE (the buffer processing loop starts).
    HRESULT Active() override;
    // Decommits the allocator, CMD_STOP, CMD_EXIT (OnThreadDestroy) and waits for the thread.
    // Takes no lock, so the worker can finish whatever it is doing.
    HRESULT Inactive() override;

    // The pin's negotiation, for the derived pin to give.
    HRESULT GetMediaType(int position, CMediaType* type) override = 0;
    HRESULT CheckMediaType(const CMediaType* type) override = 0;
    HRESULT SetMediaType(const CMediaType* type) override {
        return CBaseOutputPin::SetMediaType(type);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override = 0;

    // True when the given command is pending (e.g. CMD_STOP while FillBuffer waits).
    bool IsCommandPending(Command command);

protected:
    // Fills one sample: S_OK delivers it, S_FALSE ends the stream (end of stream downstream),
    // an error ends it too and sends EC_ERRORABORT to the graph.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Run on the worker thread at CMD_INIT and CMD_EXIT.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    // Run on the worker thread each time the buffer processing loop starts.
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    // Until a command is pending: get a buffer, fill it, deliver it.
    virtual HRESULT DoBufferProcessingLoop();

    DWORD ThreadProc() override;

    // The commands, posted from the filter's side.
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }

private:
    // Ends a thread that was started, after the allocator was decommitted.
    void EndThread();
};
