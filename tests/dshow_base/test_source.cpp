/*
 * Implements a source filter with one stream whose worker thread fills samples with a running byte
 * counter, labelled as 16-bit stereo PCM. While connecting, the stream offers its types and
 * settles the buffers in DecideBufferSize; the thread then passes through OnThreadCreate, repeated
 * FillBuffer calls and OnThreadDestroy. The behaviour member steers each of these steps, and
 * record collects what happened. MakeTestSource hands a test both the counted interface and the
 * plain object needed to reach those members.
 */
#include "test_source.h"

#include <mmreg.h>
#include <new>

namespace ob::test {

void FillTestType(int position, CMediaType& type) {
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetTemporalCompression(FALSE);
    WAVEFORMATEX wf{};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 2;
    // Position 0 gives 48000 * 4 = 192000 bytes a second; other positions give 44100 * 4 = 176400.
    // The 4 is two channels of 2 bytes.
    wf.nSamplesPerSec = position == 0 ? 48000 : 44100;
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = 4;
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * 4;
    type.SetSampleSize(4);
    type.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
}

CTestStream::CTestStream(HRESULT* hr, CSource* filter)
    : CSourceStream(L"test stream", hr, filter, kTestPinName) {}

HRESULT CTestStream::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    if (position > 1) {
        // This is a success code, so SUCCEEDED does not detect the end of the list; callers must
        // compare with S_OK.
        return VFW_S_NO_MORE_ITEMS;
    }
    FillTestType(position, *type);
    return S_OK;
}

HRESULT CTestStream::CheckMediaType(const CMediaType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    // The 2 bytes subtracted are the trailing cbSize field: the structure has 18 bytes, so a plain
    // 16-byte PCM format passes too. Rate and channel count are not examined.
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio) ||
        !IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM) ||
        !IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) ||
        type->cbFormat < sizeof(WAVEFORMATEX) - 2) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CTestStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) {
        return E_POINTER;
    }
    request->cBuffers = behaviour.buffers;
    request->cbBuffer = behaviour.bufferBytes;
    // Recorded before the refusal below, so a test can inspect the request even when decideResult
    // fails.
    lastRequest = *request;
    if (FAILED(behaviour.decideResult)) {
        return behaviour.decideResult;
    }
    HRESULT hr = allocator->SetProperties(request, &lastActual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may succeed and still grant less than was asked. With 1000 bytes requested, an
    // actual 512 is refused while 1024 is accepted.
    return lastActual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestStream::OnThreadCreate() {
    // CoInitializeEx for another apartment fails with RPC_E_CHANGED_MODE inside the MTA.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (hr != RPC_E_CHANGED_MODE) {
        ++record.notMultithreaded;
        // A successful call has initialised COM on this thread and must be balanced. A failed one
        // must not be.
        if (SUCCEEDED(hr)) {
            CoUninitialize();
        }
    }
    ++record.threadCreates;
    return behaviour.threadCreateResult;
}

HRESULT CTestStream::OnThreadDestroy() {
    ++record.threadDestroys;
    return S_OK;
}

HRESULT CTestStream::FillBuffer(IMediaSample* sample) {
    // Completed samples so far. With after = 5, calls that find 0 to 4 fill a sample and the one
    // that finds 5 ends the stream; after = 0 ends it before the first sample.
    const int n = record.filled;
    switch (behaviour.end) {
    case StreamEnd::Never:
        break;
    case StreamEnd::FalseAfter:
        if (n >= behaviour.after) {
            return S_FALSE;
        }
        break;
    case StreamEnd::ErrorAfter:
        if (n >= behaviour.after) {
            return behaviour.error;
        }
        break;
    case StreamEnd::WaitForStop:
        // Set before the loop, so a test can wait until the worker is parked here before it sends
        // the stop.
        SetEvent(record.waiting.Get());
        // Pacing that only a stop command ends, as a live source waits for its clock.
        while (!IsCommandPending(CMD_STOP)) {
            Sleep(1);
        }
        return S_FALSE;
    }
    REFERENCE_TIME now = 0;
    ++record.streamTimeCalls;
    if (FAILED(m_pFilter->StreamTime(now))) {
        ++record.streamTimeFailures;
    }
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) {
        return hr;
    }
    const long size = sample->GetSize();
    for (long i = 0; i < size; ++i) {
        // The counter wraps from 255 to 0 and lives in the stream, so the pattern runs on from one
        // sample to the next, as TestSink expects.
        data[i] = counter_++;
    }
    record.lastSampleSize = size;
    hr = sample->SetActualDataLength(size);
    if (FAILED(hr)) {
        return hr;
    }
    // Counted last, so a sample that failed on the way does not bring the `after` limit nearer.
    ++record.filled;
    if (behaviour.fillSleepMs != 0) {
        Sleep(behaviour.fillSleepMs);
    }
    return S_OK;
}

CTestSource::CTestSource(LPUNKNOWN outer, HRESULT* hr)
    : CSource(L"test source", outer, kTestSourceClsid) {
    CAutoLock lock(&m_cStateLock);
    stream_ = new (std::nothrow) CTestStream(hr, this);
    if (stream_ == nullptr && hr != nullptr) {
        *hr = E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE CTestSource::GetState(DWORD timeoutMs, FILTER_STATE* state) {
    const HRESULT hr = CSource::GetState(timeoutMs, state);
    // Paused replaces whichever success code the base returned; *state is still filled in.
    if (SUCCEEDED(hr) && *state == State_Paused) {
        return VFW_S_CANT_CUE;
    }
    return hr;
}

CUnknown* CTestSource::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
    auto* object = new (std::nothrow) CTestSource(outer, hr);
    // A non-null object may come with a failure in *hr from building the stream, so callers must
    // check both.
    if (object == nullptr && hr != nullptr) {
        *hr = E_OUTOFMEMORY;
    }
    return object;
}

ob::win::ComPtr<IBaseFilter> CTestSource::Filter() {
    return ob::win::ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(this));
}

ob::win::ComPtr<IBaseFilter> MakeTestSource(CTestSource** object) {
    HRESULT hr = S_OK;
    auto* source = new CTestSource(nullptr, &hr);
    // A temporary reference guards the object while Filter() takes the one that is returned. After
    // the release, the returned pointer is the sole owner, and *object is borrowed from it.
    source->NonDelegatingAddRef();
    auto filter = source->Filter();
    source->NonDelegatingRelease();
    *object = source;
    return filter;
}

} // namespace ob::test
