#include "dshow_base/source_stream.h"

#include "dshow_base/source.h"
#include "obaudio/win/com_ptr.h"

using ob::win::ComPtr;

CSourceStream::CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter,
                             const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), hr, pinName) {
    const HRESULT joined = filter->AddPin(this);
    if (FAILED(joined) && hr != nullptr) {
        *hr = joined;
    }
}

CSourceStream::~CSourceStream() {
    // The filter stops its pins before it is released; a thread still running here would call
    // into a derived pin that no longer exists, so it is at least not left behind.
    if (ThreadExists()) {
        EndThread();
    }
    m_pFilter->RemovePin(this);
}

void CSourceStream::EndThread() {
    Stop();
    Exit();
    Close();
}

HRESULT CSourceStream::Active() {
    if (ThreadExists()) {
        return S_FALSE;
    }
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    if (!Create()) {
        CBaseOutputPin::Inactive();
        return E_FAIL;
    }
    hr = Init();
    if (FAILED(hr)) {
        // The worker ended after OnThreadCreate failed.
        Close();
        CBaseOutputPin::Inactive();
        return hr;
    }
    hr = Pause();
    if (FAILED(hr)) {
        Inactive();
    }
    return hr;
}

HRESULT CSourceStream::Inactive() {
    // Decommitting first wakes a worker waiting for a free buffer; it then sees CMD_STOP.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        EndThread();
    }
    return hr;
}

bool CSourceStream::IsCommandPending(Command command) {
    DWORD pending = 0;
    return CheckRequest(&pending) && pending == command;
}

DWORD CSourceStream::ThreadProc() {
    // Samples are made in the multithreaded apartment.
    const ob::win::ComInit com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);

    DWORD command = GetRequest();
    if (command != CMD_INIT) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        return 1;
    }
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    for (;;) {
        command = GetRequest();
        switch (command) {
        case CMD_EXIT:
            hr = OnThreadDestroy();
            Reply(static_cast<DWORD>(hr));
            return 0;
        case CMD_PAUSE:
        case CMD_RUN:
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        while (!CheckRequest(&command)) {
            ComPtr<IMediaSample> sample;
            HRESULT hr = GetDeliveryBuffer(sample.Put(), nullptr, nullptr, 0);
            if (FAILED(hr) || !sample) {
                // No buffer now (e.g. decommitted while a stop is on its way).
                Sleep(1);
                continue;
            }
            hr = FillBuffer(sample.Get());
            if (hr == S_OK) {
                hr = Deliver(sample.Get());
                if (hr != S_OK) {
                    // Downstream refuses more (stopping, flushing or at its end).
                    return S_OK;
                }
            } else if (hr == S_FALSE) {
                sample.Reset();
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample.Reset();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        // A command is pending: pause and run keep the loop going, anything else ends it and
        // stays pending for the thread's command loop.
        if (command == CMD_PAUSE || command == CMD_RUN) {
            Reply(S_OK);
            continue;
        }
        return S_OK;
    }
}
