#pragma once
// A source filter of the tests' own on the base layer: one CSourceStream that fills a
// counter pattern, with behaviours chosen by the test.
#include <atomic>
#include <cstdint>

#include "dshow_base/source.h"
#include "dshow_base/source_stream.h"
#include "obaudio/win/handle.h"

namespace ob::test {

// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B001}
inline constexpr CLSID kTestSourceClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0x01}};
inline constexpr const wchar_t* kTestPinName = L"Test Output";

enum class StreamEnd {
    Never,       // S_OK for ever
    FalseAfter,  // S_FALSE after `after` samples
    ErrorAfter,  // `error` after `after` samples
    WaitForStop, // waits (polling the command) until CMD_STOP is pending, then S_FALSE
};

struct StreamBehaviour {
    StreamEnd end = StreamEnd::Never;
    int after = 0;
    HRESULT error = E_FAIL;
    HRESULT threadCreateResult = S_OK;
    long buffers = 3;
    long bufferBytes = 1000;
    DWORD fillSleepMs = 1;
    HRESULT decideResult = S_OK; // a failure here refuses the allocator
};

struct StreamRecord {
    std::atomic<int> threadCreates{0};
    std::atomic<int> threadDestroys{0};
    std::atomic<int> filled{0};
    std::atomic<int> notMultithreaded{0}; // worker threads found outside the MTA
    std::atomic<int> streamTimeCalls{0};
    std::atomic<int> streamTimeFailures{0};
    std::atomic<long> lastSampleSize{0};
    ob::win::OwnedHandle waiting{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

class CTestStream : public CSourceStream {
public:
    CTestStream(HRESULT* hr, CSource* filter);

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    StreamBehaviour behaviour;
    StreamRecord record;
    ALLOCATOR_PROPERTIES lastRequest{};
    ALLOCATOR_PROPERTIES lastActual{};

    using CAMThread::ThreadExists;

protected:
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

private:
    uint8_t counter_ = 0;
};

class CTestSource : public CSource {
public:
    explicit CTestSource(LPUNKNOWN outer, HRESULT* hr);

    // A live source: paused produces nothing the graph can wait for.
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;

    static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

    CTestStream* Stream() { return stream_; }
    // The filter's IBaseFilter with a reference of the caller's.
    ob::win::ComPtr<IBaseFilter> Filter();

private:
    CTestStream* stream_ = nullptr; // owned by the pin list
};

// A new test source (reference held by the returned pointer) and its object.
ob::win::ComPtr<IBaseFilter> MakeTestSource(CTestSource** object);

// The two media types the test pin offers (position 0 and 1).
void FillTestType(int position, CMediaType& type);

} // namespace ob::test
