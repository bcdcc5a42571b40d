/*
 * Implements a filter and its single input pin as one COM object that checks and counts what an
 * upstream pin delivers. ReceiveConnection stores the peer and the type, the allocator calls
 * settle the buffers, and once Pause or Run has left the stopped state, Receive compares each
 * sample's bytes with a running counter. The state, connection, type, allocator and pattern are
 * guarded by lock_. The result counters are atomic, so a test can read them while the source's
 * thread is still delivering.
 */
#include "test_sink.h"

#include <cstring>
#include <new>

namespace ob::test {

using ob::win::ComPtr;

namespace {

// {0B5E4C11-6A3E-4F0C-9D2B-7A1E55C3B0F0}
constexpr CLSID kTestSinkClsid = {
    0x0b5e4c11, 0x6a3e, 0x4f0c, {0x9d, 0x2b, 0x7a, 0x1e, 0x55, 0xc3, 0xb0, 0xf0}};
constexpr const wchar_t* kSinkPinName = L"In";

// IEnumPins over the sink's one pin.
class OnePinEnum : public IEnumPins {
public:
    OnePinEnum(IPin* pin, ULONG position) : pin_(ComPtr<IPin>::Share(pin)), position_(position) {}
    virtual ~OnePinEnum() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumPins)) {
            *out = static_cast<IEnumPins*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG r = InterlockedDecrement(&refs_);
        if (r == 0) {
            delete this;
        }
        // r is a local copy, so it can still be returned after the object has been deleted.
        return r;
    }
    // position_ is 0 until the pin has been handed out. From 0, Next(3) yields one pin, sets
    // *fetched to 1 and returns S_FALSE because 1 is not 3; a following Next(1) yields nothing and
    // also returns S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
        ULONG n = 0;
        if (count > 0 && position_ == 0) {
            // Detaching a temporary copy gives the caller a reference of its own and leaves pin_
            // holding the enumerator's.
            pins[0] = ComPtr<IPin>(pin_).Detach();
            position_ = 1;
            n = 1;
        }
        if (fetched != nullptr) {
            *fetched = n;
        }
        return n == count ? S_OK : S_FALSE;
    }
    // From position 0, Skip(1) lands on 1, the end, and succeeds; Skip(2) lands on 2 and returns
    // S_FALSE. Next then yields no pin until Reset.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        position_ += count;
        return position_ <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position_ = 0;
        return S_OK;
    }
    // The clone starts at the current position, so it continues from here and not from the
    // beginning.
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
        *out = new (std::nothrow) OnePinEnum(pin_.Get(), position_);
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }

private:
    // Starts at 1 because the raw pointer from new goes straight to the caller, who owns that
    // reference. TestSink starts at 0 instead.
    volatile LONG refs_ = 1;
    ComPtr<IPin> pin_;
    ULONG position_;
};

} // namespace

TestSink::TestSink(const SinkOptions& options) : options_(options) {}
TestSink::~TestSink() = default;

// The sink is born with no references and the returned pointer takes the first one. *object is
// only borrowed: it stays valid as long as some COM reference is held.
ComPtr<IBaseFilter> TestSink::Make(const SinkOptions& options, TestSink** object) {
    auto* sink = new TestSink(options);
    *object = sink;
    return ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(sink));
}

// The copy is made under the lock and carries its own reference, so it outlives a later
// Disconnect.
ComPtr<IMemAllocator> TestSink::NotifiedAllocator() {
    std::lock_guard<std::mutex> hold(lock_);
    return allocator_;
}

CMediaType TestSink::ConnectionType() {
    std::lock_guard<std::mutex> hold(lock_);
    return type_;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // Each of the three base interfaces brings its own IUnknown, so IUnknown must come from the
    // same base every time to keep COM identity. The casts matter too, since each base sits at a
    // different address in the object.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IBaseFilter) ||
        IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IPersist)) {
        *out = static_cast<IBaseFilter*>(this);
    } else if (IsEqualIID(iid, IID_IPin)) {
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

ULONG STDMETHODCALLTYPE TestSink::AddRef() {
    return InterlockedIncrement(&refs_);
}

ULONG STDMETHODCALLTYPE TestSink::Release() {
    const LONG r = InterlockedDecrement(&refs_);
    if (r == 0) {
        delete this;
    }
    return r;
}

HRESULT STDMETHODCALLTYPE TestSink::GetClassID(CLSID* clsid) {
    *clsid = kTestSinkClsid;
    return S_OK;
}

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

// The timeout is ignored because state changes finish inside Stop, Pause and Run, so there is no
// transition to wait for.
HRESULT STDMETHODCALLTYPE TestSink::GetState(DWORD, FILTER_STATE* state) {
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
    std::lock_guard<std::mutex> hold(lock_);
    *clock = ComPtr<IReferenceClock>(clock_).Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::EnumPins(IEnumPins** pins) {
    *pins = new (std::nothrow) OnePinEnum(Pin(), 0);
    return *pins == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::FindPin(LPCWSTR id, IPin** pin) {
    // The one valid id is the string QueryId returns, so an id taken from the pin leads back to
    // it.
    if (std::wcscmp(id, kSinkPinName) != 0) {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    *pin = ComPtr<IPin>::Share(Pin()).Detach();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryFilterInfo(FILTER_INFO* info) {
    std::wcscpy(info->achName, L"test sink");
    info->pGraph = graph_;
    // The caller of QueryFilterInfo must release pGraph, so a reference is added for it.
    if (graph_ != nullptr) {
        graph_->AddRef();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::JoinFilterGraph(IFilterGraph* graph, LPCWSTR) {
    // Kept without a reference, as DirectShow requires: the graph already holds its filters, and a
    // reference back would form a cycle that never frees.
    graph_ = graph;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

// An input pin does not start connections; the output pin does, by calling ReceiveConnection.
HRESULT STDMETHODCALLTYPE TestSink::Connect(IPin*, const AM_MEDIA_TYPE*) {
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE TestSink::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Tested before the type, so a second connection attempt gets VFW_E_ALREADY_CONNECTED whatever
    // type it brings.
    if (connected_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    // Only the major type is looked at; subtype and format block are accepted as they come.
    // QueryAccept applies the same test.
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Audio)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    connected_ = ComPtr<IPin>::Share(connector);
    type_ = *type;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::Disconnect() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!connected_) {
        return S_FALSE;
    }
    // Peer, allocator and type go together, so the next connection starts without leftovers. The
    // counters and the pattern state are kept.
    connected_.Reset();
    allocator_.Reset();
    type_.InitMediaType();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::ConnectedTo(IPin** pin) {
    std::lock_guard<std::mutex> hold(lock_);
    *pin = ComPtr<IPin>(connected_).Detach();
    return *pin == nullptr ? VFW_E_NOT_CONNECTED : S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!connected_) {
        return VFW_E_NOT_CONNECTED;
    }
    return ob::ds::CopyMediaType(type, &type_);
}

HRESULT STDMETHODCALLTYPE TestSink::QueryPinInfo(PIN_INFO* info) {
    info->pFilter = ComPtr<IBaseFilter>::Share(static_cast<IBaseFilter*>(this)).Detach();
    info->dir = PINDIR_INPUT;
    std::wcscpy(info->achName, kSinkPinName);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryDirection(PIN_DIRECTION* direction) {
    *direction = PINDIR_INPUT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryId(LPWSTR* id) {
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(L"In")));
    if (*id == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, L"In", sizeof(L"In"));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryAccept(const AM_MEDIA_TYPE* type) {
    return IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TestSink::EnumMediaTypes(IEnumMediaTypes** types) {
    if (types == nullptr) {
        return E_POINTER;
    }
    *types = nullptr;
    // Offering types is only asked for to show that ours are tried first.
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TestSink::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TestSink::EndOfStream() {
    // Counted before the event is set, so a test woken by the event already sees the new count.
    ++endOfStreams;
    SetEvent(endOfStream.Get());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::BeginFlush() {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::EndFlush() {
    return S_OK;
}
HRESULT STDMETHODCALLTYPE TestSink::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::GetAllocator(IMemAllocator** allocator) {
    if (allocator == nullptr) {
        return E_POINTER;
    }
    *allocator = nullptr;
    // Refusing here leaves it to the output pin to supply an allocator.
    if (!options_.offerAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(allocator));
}

HRESULT STDMETHODCALLTYPE TestSink::NotifyAllocator(IMemAllocator* allocator, BOOL) {
    std::lock_guard<std::mutex> hold(lock_);
    allocator_ = ComPtr<IMemAllocator>::Share(allocator);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    // *props is written only with a success code; with the default E_NOTIMPL the caller's
    // structure stays untouched.
    if (SUCCEEDED(options_.requirementsResult)) {
        *props = options_.requirements;
    }
    return options_.requirementsResult;
}

HRESULT STDMETHODCALLTYPE TestSink::Receive(IMediaSample* sample) {
    std::lock_guard<std::mutex> hold(lock_);
    // Paused counts as streaming: only the stopped state turns samples away.
    if (state_ == State_Stopped) {
        return VFW_E_WRONG_STATE;
    }
    BYTE* data = nullptr;
    // An unreadable sample is recorded as a pattern error, yet S_OK is returned so the source
    // keeps streaming. It is not added to samples.
    if (FAILED(sample->GetPointer(&data))) {
        ++badPattern;
        return S_OK;
    }
    const long size = sample->GetSize();
    const long actual = sample->GetActualDataLength();
    bufferSize = size;
    if (actual != size) {
        ++wrongSize;
    }
    // The first byte ever received sets the starting point, and each later one must be its
    // predecessor plus 1, with 255 followed by 0. The expectation carries over between samples: if
    // 1000 bytes start at 0 they end at 231, and the next sample must begin with 232.
    for (long i = 0; i < actual; ++i) {
        if (havePattern_ && data[i] != expected_) {
            ++badPattern;
            // Stopping at the first mismatch makes badPattern count samples and not bytes.
            break;
        }
        havePattern_ = true;
        expected_ = static_cast<uint8_t>(data[i] + 1);
    }
    ++samples;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::ReceiveMultiple(IMediaSample** samplesIn, LONG count,
                                                    LONG* processed) {
    LONG n = 0;
    for (; n < count; ++n) {
        // Receive takes lock_ itself, so the lock must not be held here; std::mutex is not
        // recursive.
        const HRESULT hr = Receive(samplesIn[n]);
        if (hr != S_OK) {
            break;
        }
    }
    *processed = n;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSink::ReceiveCanBlock() {
    return S_FALSE;
}

} // namespace ob::test
