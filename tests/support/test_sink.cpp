/*
 * Acts as the downstream end of an audio connection and keeps a record of what arrives. The source
 * talks to the pin, which passes samples and end of stream on to the filter; the filter updates
 * its records under its one mutex and then wakes a test waiting on the condition variable. The
 * pin's connection, type and allocator are guarded by the same mutex. Pin and filter share one
 * reference count and one lifetime, while the enumerators count for themselves.
 */
#include "tests/support/test_sink.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <new>

namespace ob::test {

using win::ComPtr;

namespace {

// {6B0C4E8A-3A1D-4F55-9E21-7E0D2C3B4A59}: the sink's own class identifier.
constexpr CLSID kSinkClass = {
    0x6B0C4E8A, 0x3A1D, 0x4F55, {0x9E, 0x21, 0x7E, 0x0D, 0x2C, 0x3B, 0x4A, 0x59}};
// Serves as both the pin's name and its id, so the string QueryId returns is the one FindPin
// accepts. It must fit the 128 characters of PIN_INFO's achName, because wcscpy checks no bounds.
constexpr const wchar_t* kPinName = L"In";

// The IUnknown of an object with the one interface I: counted from 1, deleted at 0.
template <typename I> class OneInterface : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(I))) {
            *out = static_cast<I*>(this);
            // The reference added here belongs to the caller, who must release it.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because refs_ no longer exists once delete has run.
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            delete this;
        }
        return n;
    }

protected:
    // Virtual, so that the delete in Release destroys the derived object; protected, so that
    // outside code has to go through Release.
    virtual ~OneInterface() = default;

private:
    // The creator owns this first reference. EnumPins, EnumMediaTypes and the Clone methods
    // therefore hand out a new enumerator without calling AddRef.
    volatile LONG refs_ = 1;
};

// An enumerator of no media types: the sink has none of its own.
class EmptyTypes : public OneInterface<IEnumMediaTypes> {
public:
    // S_FALSE says that fewer items came than were asked for, so here a request for zero is the
    // one that succeeds in full.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** /*types*/,
                                   ULONG* fetched) override {
        if (fetched != nullptr) {
            *fetched = 0;
        }
        return count == 0 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override { return count == 0 ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = new (std::nothrow) EmptyTypes;
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    ~EmptyTypes() override = default;
};

// An enumerator of the one pin.
class OnePin : public OneInterface<IEnumPins> {
public:
    // The position is 0 before the pin has been given out and 1 after it.
    explicit OnePin(IPin* pin, ULONG position = 0)
        : pin_(ComPtr<IPin>::Share(pin)), pos_(position) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (pins == nullptr) {
            return E_POINTER;
        }
        ULONG n = 0;
        if (count > 0 && pos_ == 0) {
            // The copy brings a reference of its own, and Detach passes that one to the caller
            // while pin_ keeps the enumerator's.
            pins[0] = ComPtr<IPin>(pin_).Detach();
            pos_ = 1;
            n = 1;
        }
        if (fetched != nullptr) {
            *fetched = n;
        }
        // A fresh enumerator asked for 3 pins gives one and answers S_FALSE; asked for 1, it gives
        // one and answers S_OK. The next call for 1 finds pos_ at 1, gives none and answers
        // S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // Taken before pos_ moves, since the answer depends on what was left at the start: Skip(2)
        // from position 0 stops at 1 and returns S_FALSE, as 2 is more than the 1 left.
        const ULONG left = 1 - pos_;
        pos_ = std::min<ULONG>(1, pos_ + count);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        pos_ = 0;
        return S_OK;
    }
    // The copy starts at the current position, so a clone of a spent enumerator is spent too until
    // Reset.
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = new (std::nothrow) OnePin(pin_.Get(), pos_);
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    ~OnePin() override = default;
    ComPtr<IPin> pin_;
    ULONG pos_;
};

} // namespace

// The input pin. Its reference count is the filter's.
class SinkPin final : public IPin, public IMemInputPin {
public:
    explicit SinkPin(TestSink* filter) : filter_(filter) {}
    virtual ~SinkPin() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        // Both bases derive from IUnknown, so a cast has to choose one. IUnknown must always give
        // the same pointer, because COM compares it to tell whether two interfaces belong to one
        // object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) {
            *out = static_cast<IPin*>(this);
        } else if (IsEqualIID(iid, IID_IMemInputPin)) {
            *out = static_cast<IMemInputPin*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // A caller holding just the pin keeps the whole filter alive this way. The pin never deletes
    // itself; the filter's destructor does that.
    ULONG STDMETHODCALLTYPE AddRef() override { return filter_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return filter_->Release(); }

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector,
                                                const AM_MEDIA_TYPE* type) override {
        if (connector == nullptr || type == nullptr) {
            return E_POINTER;
        }
        // Held from the check to the store, so that two connectors cannot both find the pin free.
        // The mutex is not recursive: the connector must not call back into a locking method of
        // this sink from QueryDirection.
        std::lock_guard<std::mutex> hold(filter_->lock_);
        if (connected_) {
            return VFW_E_ALREADY_CONNECTED;
        }
        // Starts as the direction that gets refused, so a connector has to report output
        // explicitly to pass.
        PIN_DIRECTION dir = PINDIR_INPUT;
        if (FAILED(connector->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) {
            return VFW_E_INVALID_DIRECTION;
        }
        if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio)) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        // The type is stored before connected_ is set, so a failure here leaves the pin
        // unconnected.
        const HRESULT hr = type_.Set(*type);
        if (FAILED(hr)) {
            return hr;
        }
        connected_ = ComPtr<IPin>::Share(connector);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override {
        std::lock_guard<std::mutex> hold(filter_->lock_);
        if (!connected_) {
            return S_FALSE;
        }
        // The allocator and type go with the connection, but the samples and counters in the
        // filter stay for the test to read.
        connected_.Reset();
        allocator_.Reset();
        type_.InitMediaType();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
        if (pin == nullptr) {
            return E_POINTER;
        }
        // An empty copy detaches to null, so the unconnected case needs no branch of its own: the
        // caller gets null and VFW_E_NOT_CONNECTED.
        std::lock_guard<std::mutex> hold(filter_->lock_);
        *pin = ComPtr<IPin>(connected_).Detach();
        return *pin == nullptr ? VFW_E_NOT_CONNECTED : S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (type == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(filter_->lock_);
        // The structure is cleared on this path, so a caller that frees it regardless finds null
        // pointers in it.
        if (!connected_) {
            *type = AM_MEDIA_TYPE{};
            return VFW_E_NOT_CONNECTED;
        }
        return ds::CopyMediaType(type, &type_);
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
        if (info == nullptr) {
            return E_POINTER;
        }
        info->pFilter = filter_;
        // The caller releases pFilter, as with any interface pointer returned through COM.
        filter_->AddRef();
        info->dir = PINDIR_INPUT;
        wcscpy(info->achName, kPinName);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* dir) override {
        if (dir == nullptr) {
            return E_POINTER;
        }
        *dir = PINDIR_INPUT;
        return S_OK;
    }
    // The caller frees the string with CoTaskMemFree, hence the COM allocator. For "In" the size
    // is (2 + 1) * 2 = 6 bytes, terminator included.
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override {
        if (id == nullptr) {
            return E_POINTER;
        }
        *id = static_cast<LPWSTR>(CoTaskMemAlloc((wcslen(kPinName) + 1) * sizeof(wchar_t)));
        if (*id == nullptr) {
            return E_OUTOFMEMORY;
        }
        wcscpy(*id, kPinName);
        return S_OK;
    }
    // Applies the same test on the major type as ReceiveConnection; keep the two in step, or a
    // source may be told yes here and refused there.
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
        return type != nullptr && IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        if (types == nullptr) {
            return E_POINTER;
        }
        *types = new (std::nothrow) EmptyTypes;
        return *types == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
        filter_->RecordEndOfStream();
        return S_OK;
    }
    // Flushing discards nothing: samples already recorded stay, and the expected byte pattern
    // carries on across it.
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return S_OK;
    }

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
        if (allocator == nullptr) {
            return E_POINTER;
        }
        *allocator = nullptr;
        // The options are read without the lock because nothing assigns them after the
        // constructor.
        if (!filter_->options_.offerAllocator) {
            return VFW_E_NO_ALLOCATOR;
        }
        return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    }
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator,
                                              BOOL /*readOnly*/) override {
        if (allocator == nullptr) {
            return E_POINTER;
        }
        std::lock_guard<std::mutex> hold(filter_->lock_);
        // A later call replaces the earlier choice, so NotifiedAllocator reports the last one.
        allocator_ = ComPtr<IMemAllocator>::Share(allocator);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        if (props == nullptr) {
            return E_POINTER;
        }
        // The caller's structure is written just when the configured result is a success; with the
        // default E_NOTIMPL it stays as the caller left it.
        if (SUCCEEDED(filter_->options_.requirementsResult)) {
            *props = filter_->options_.requirements;
        }
        return filter_->options_.requirementsResult;
    }
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override {
        if (sample == nullptr) {
            return E_POINTER;
        }
        return filter_->Record(sample);
    }
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count,
                                              long* processed) override {
        if (samples == nullptr || processed == nullptr) {
            return E_POINTER;
        }
        // The output parameter is itself the loop counter, so it ends as the number of samples
        // recorded. If the second of 3 is refused, it is 1 and the third is not tried.
        for (*processed = 0; *processed < count; ++*processed) {
            if (filter_->Record(samples[*processed]) != S_OK) {
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }

    // Guarded by the filter's lock.
    ComPtr<IPin> connected_;
    ComPtr<IMemAllocator> allocator_;
    CMediaType type_;

private:
    // A plain pointer without a reference: the filter owns the pin, and a counted pointer back
    // would keep the count from ever reaching 0.
    TestSink* filter_;
};

ComPtr<TestSink> TestSink::Create(const SinkOptions& options) {
    // Attach takes over the reference that refs_ starts with, so releasing the returned pointer
    // can destroy the sink.
    return ComPtr<TestSink>::Attach(new TestSink(options));
}

// The pin is built while the filter is still under construction, before lock_ and the members
// declared after it exist. SinkPin's constructor may therefore store the pointer but not use it.
TestSink::TestSink(const SinkOptions& options) : options_(options), pin_(new SinkPin(this)) {}
// Runs from Release at count 0. References to the pin are counted in the same number, so none can
// be outstanding when it is deleted.
TestSink::~TestSink() {
    delete pin_;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // These interfaces form a single line of inheritance up to IBaseFilter, so one pointer serves
    // them all.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) ||
        IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IPersist)) {
        *out = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE TestSink::AddRef() {
    return InterlockedIncrement(&refs_);
}
ULONG STDMETHODCALLTYPE TestSink::Release() {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) {
        delete this;
    }
    return n;
}
HRESULT STDMETHODCALLTYPE TestSink::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) {
        return E_POINTER;
    }
    *clsid = kSinkClass;
    return S_OK;
}
// The state changes at once and has one effect on samples: Record checks it when
// refuseWhileStopped is set.
HRESULT STDMETHODCALLTYPE TestSink::Stop() {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State_Stopped;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::Pause() {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State_Paused;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::Run(REFERENCE_TIME) {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State_Running;
    return S_OK;
}
// The timeout is ignored because no state change is ever pending.
HRESULT STDMETHODCALLTYPE TestSink::GetState(DWORD, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock_);
    *state = state_;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard<std::mutex> hold(lock_);
    clock_ = ComPtr<IReferenceClock>::Share(clock);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::GetSyncSource(IReferenceClock** clock) {
    if (clock == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) {
        return E_POINTER;
    }
    *pins = new (std::nothrow) OnePin(pin_);
    return *pins == nullptr ? E_OUTOFMEMORY : S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr) {
        return E_POINTER;
    }
    // The comparison is case-sensitive, and the output is set to null on a miss.
    if (wcscmp(id, kPinName) != 0) {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *pin = pin_;
    pin_->AddRef();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    wcscpy(info->achName, L"Test sink");
    info->pGraph = graph_;
    // The sink's own pointer is uncounted, so a reference is added here for the caller to release.
    // Outside a graph the caller gets null.
    if (graph_ != nullptr) {
        graph_->AddRef();
    }
    return S_OK;
}
// A graph passes null when it removes the filter, and that clears the pointer.
HRESULT STDMETHODCALLTYPE TestSink::JoinFilterGraph(IFilterGraph* graph, LPCWSTR) {
    graph_ = graph;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

// No reference is added, so the pointer is good for as long as the caller keeps the sink alive.
IPin* TestSink::InputPin() {
    return pin_;
}

AM_MEDIA_TYPE TestSink::ConnectionType() {
    std::lock_guard<std::mutex> hold(lock_);
    // Copies the plain fields alone. The length in cbFormat is kept even though pbFormat becomes
    // null, so it must not be used to read a block.
    AM_MEDIA_TYPE t = pin_->type_;
    t.pbFormat = nullptr; // the caller sees the fields; the block and pUnk stay the pin's
    t.pUnk = nullptr;
    return t;
}

// Empty before NotifyAllocator and after Disconnect. The returned pointer holds its own reference
// and outlasts either change.
ComPtr<IMemAllocator> TestSink::NotifiedAllocator() {
    std::lock_guard<std::mutex> hold(lock_);
    return pin_->allocator_;
}

HRESULT TestSink::Record(IMediaSample* sample) {
    ReceivedSample r;
    // The sample is queried before the lock is taken, so calls into the source's object do not run
    // under the sink's mutex.
    r.timeResult = sample->GetTime(&r.start, &r.stop);
    // Compared with S_OK because "no" comes back as S_FALSE, which SUCCEEDED would count as yes.
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    r.syncPoint = sample->IsSyncPoint() == S_OK;
    r.length = sample->GetActualDataLength();
    r.size = sample->GetSize();
    BYTE* data = nullptr;
    const bool readable = SUCCEEDED(sample->GetPointer(&data)) && data != nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Comes before all bookkeeping, so a refused sample leaves the counters, the pattern and
        // the list as they were.
        if (options_.refuseWhileStopped && state_ == State_Stopped) {
            return VFW_E_WRONG_STATE;
        }
        lastBufferSize_ = r.size;
        if (r.length != r.size) {
            ++wrongLengths_;
        }
        if (!readable) {
            ++brokenPatterns_;
        } else {
            for (long i = 0; i < r.length; ++i) {
                // The first byte ever recorded sets the start of the pattern, whatever its value.
                // After that the check runs on from one sample to the next, and a sample adds at
                // most one break.
                if (havePattern_ && data[i] != expected_) {
                    ++brokenPatterns_;
                    break;
                }
                havePattern_ = true;
                // The cast makes the count wrap: after 255 the sum is 256, which becomes 0.
                expected_ = static_cast<uint8_t>(data[i] + 1);
            }
            if (r.length > 0) {
                // With the default keepBytes of 8192, a sample of 10000 bytes is checked in full
                // above but keeps its first 8192 here. The bytes must be copied, as the source may
                // reuse the buffer once Receive returns.
                r.bytes.assign(data, data + std::min(r.length, options_.keepBytes));
            }
        }
        samples_.push_back(std::move(r));
    }
    // Notified after the lock is released, so a woken test does not run straight into a held
    // mutex.
    arrived_.notify_all();
    return S_OK;
}

void TestSink::RecordEndOfStream() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++endOfStreams_;
    }
    arrived_.notify_all();
}

std::vector<ReceivedSample> TestSink::Samples() {
    std::lock_guard<std::mutex> hold(lock_);
    // Returns a copy made under the lock, so a test can walk it while the source goes on
    // delivering.
    return samples_;
}

int TestSink::EndOfStreamCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return endOfStreams_;
}

bool TestSink::WaitForSamples(size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // The condition is tested before any sleep, so samples that arrived before the call count as
    // well. The total runs from the sink's creation, not from this call: to wait for 5 more after
    // 10, ask for 15.
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return samples_.size() >= count; });
}

bool TestSink::WaitForEndOfStream(DWORD timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // The counter is never reset, so once one stream has ended, later calls return true at once.
    return arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return endOfStreams_ > 0; });
}

int TestSink::WrongLengths() {
    std::lock_guard<std::mutex> hold(lock_);
    return wrongLengths_;
}

int TestSink::BrokenPatterns() {
    std::lock_guard<std::mutex> hold(lock_);
    return brokenPatterns_;
}

// Zero until a first sample is recorded.
long TestSink::LastBufferSize() {
    std::lock_guard<std::mutex> hold(lock_);
    return lastBufferSize_;
}

} // namespace ob::test
