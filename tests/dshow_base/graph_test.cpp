// The test source in real graphs of the system's filter graph manager.
#include <gtest/gtest.h>

#include <thread>

#include <windows.h>
#include <tlhelp32.h>

#include "test_source.h"
#include "tests/support/test_sink.h"

namespace {

using ob::test::CTestSource;
using ob::test::SinkOptions;
using ob::test::StreamEnd;
using ob::test::TestSink;
using ob::win::ComPtr;

// {C1F400A4-3F08-11D3-9F0B-006008039E37}: mingw's headers do not declare it.
constexpr CLSID kNullRenderer = {
    0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Returns an empty pointer when the filter gives no enumerator or has no pin.
ComPtr<IPin> FirstPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (SUCCEEDED(filter->EnumPins(pins.Put()))) {
        pins->Next(1, pin.Put(), nullptr);
    }
    return pin;
}

// Threads of this process now.
int ThreadCount() {
    // For threads the snapshot ignores the process id and covers the whole system, hence the owner
    // check in the loop.
    ob::win::OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    int n = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
         more = Thread32Next(snapshot.Get(), &entry)) {
        n += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    return n;
}

// Gives each test a graph that already holds the source, not yet connected. A test sets the
// stream's behaviour, adds a renderer or sink, connects, runs, and stops before it reads final
// counts. Samples go from the source's worker thread into the peer pin, while events come back
// through the graph's queue.
class GraphTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid()),
                  S_OK);
        ASSERT_EQ(graph.As(control), S_OK);
        ASSERT_EQ(graph->QueryInterface(IID_IMediaEvent, events.PutVoid()), S_OK);
        sourceFilter = ob::test::MakeTestSource(&source);
        ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"source"), S_OK);
    }

    void TearDown() override {
        // Stopping here ends the streaming while graph and filters still exist. control is null if
        // SetUp failed early.
        if (control) {
            control->Stop();
        }
    }

    IPin* SourcePin() { return source->Stream(); }
    ob::test::CTestStream& Stream() { return *source->Stream(); }

    HRESULT ConnectToNullRenderer() {
        HRESULT hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                      renderer.PutVoid());
        if (FAILED(hr)) {
            return hr;
        }
        hr = graph->AddFilter(renderer.Get(), L"renderer");
        if (FAILED(hr)) {
            return hr;
        }
        // ConnectDirect joins just these two pins, both of whose filters must already be in the
        // graph; the null type leaves the choice to the pins. The temporary from FirstPin keeps
        // its reference until the call returns.
        return graph->ConnectDirect(SourcePin(), FirstPin(renderer.Get()).Get(), nullptr);
    }

    HRESULT AddSink(const SinkOptions& options) {
        SinkOptions refusing = options;
        // Switched on for every sink of these tests, whatever the caller passed.
        refusing.refuseWhileStopped = true;
        sink = TestSink::Create(refusing);
        return graph->AddFilter(sink.Get(), L"sink");
    }

    HRESULT RunAndSettle() {
        const HRESULT hr = control->Run();
        if (FAILED(hr)) {
            return hr;
        }
        OAFilterState state = State_Stopped;
        // Run may return before the change is complete, so GetState waits up to five seconds. Its
        // answer for a change still under way is also a success code, so only S_OK together with
        // the running state counts.
        return control->GetState(5000, &state) == S_OK && state == State_Running ? S_OK : E_FAIL;
    }

    // The count comes by reference because another thread raises it during the wait; a copy would
    // never change.
    template <typename Count> bool WaitFor(Count& count, int atLeast, DWORD timeoutMs = 5000) {
        const DWORD start = GetTickCount();
        while (count < atLeast) {
            // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10
            // is 32 ms.
            if (GetTickCount() - start > timeoutMs) {
                return false;
            }
            Sleep(5);
        }
        return true;
    }

    // Waits for an event of the given code; returns its first parameter.
    bool WaitForEvent(long wanted, DWORD timeoutMs, LONG_PTR* param1) {
        const DWORD start = GetTickCount();
        for (;;) {
            // The timeout covers the whole search, not each event: with 5000 ms allowed and 1200
            // spent, GetEvent gets 3800.
            const DWORD spent = GetTickCount() - start;
            if (spent > timeoutMs) {
                return false;
            }
            long code = 0;
            LONG_PTR p1 = 0;
            LONG_PTR p2 = 0;
            // Wine's queue may answer E_ABORT at once while it is empty: poll until the end.
            if (events->GetEvent(&code, &p1, &p2, static_cast<long>(timeoutMs - spent)) != S_OK) {
                Sleep(5);
                continue;
            }
            // Each event taken from the queue must be freed, wanted or not. Afterwards the first
            // parameter is of use only if it is a plain number, such as an HRESULT. Events that
            // come before the wanted one are used up and cannot be waited for later.
            events->FreeEventParams(code, p1, p2);
            if (code == wanted) {
                *param1 = p1;
                return true;
            }
        }
    }

    // Declared first so that it outlives the interface pointers below.
    ob::win::ComInit com{COINIT_MULTITHREADED};
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    // Points into the object that sourceFilter owns.
    CTestSource* source = nullptr;
    ComPtr<IBaseFilter> sourceFilter;
    ComPtr<IBaseFilter> renderer;
    ComPtr<TestSink> sink;
};

TEST_F(GraphTest, StreamsIntoTheNullRendererThroughStateCycles) {
    ASSERT_EQ(ConnectToNullRenderer(), S_OK);
    EXPECT_EQ(graph->ConnectDirect(SourcePin(), FirstPin(renderer.Get()).Get(), nullptr),
              VFW_E_ALREADY_CONNECTED);

    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(SourcePin()->ConnectionMediaType(&mt), S_OK);
    CMediaType first;
    ob::test::FillTestType(0, first);
    EXPECT_TRUE(CMediaType(mt) == first) << "our first type is tried first";
    // ConnectionMediaType fills mt with a format block that the caller must free.
    ob::ds::FreeMediaType(mt);

    ASSERT_NE(Stream().Allocator(), nullptr);
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(Stream().Allocator()->GetProperties(&props), S_OK);
    // Only lower bounds, since an allocator may grant more than was asked.
    EXPECT_GE(props.cBuffers, 3);
    EXPECT_GE(props.cbBuffer, 1000);
    EXPECT_GE(props.cbAlign, 1);

    for (int cycle = 1; cycle <= 3; ++cycle) {
        const int before = Stream().record.filled;
        ASSERT_EQ(RunAndSettle(), S_OK) << cycle;
        // The count runs on through the cycles, so the target is relative: from 50 filled samples
        // the wait goes to 70.
        EXPECT_TRUE(WaitFor(Stream().record.filled, before + 20)) << cycle;
        // A pin can be disconnected only while its filter is stopped.
        EXPECT_EQ(SourcePin()->Disconnect(), VFW_E_NOT_STOPPED);
        ASSERT_EQ(control->Stop(), S_OK);
        // The worker is gone once Stop returns, so the record can be read without a race, and each
        // cycle has used exactly one thread.
        EXPECT_FALSE(Stream().ThreadExists());
        EXPECT_EQ(Stream().record.threadCreates, cycle);
        EXPECT_EQ(Stream().record.threadDestroys, cycle);
    }
    // Paused and stopped again without running.
    EXPECT_TRUE(SUCCEEDED(control->Pause()));
    ASSERT_EQ(control->Stop(), S_OK);
    // Three run cycles and this pause make four: pausing alone already starts the worker.
    EXPECT_EQ(Stream().record.threadCreates, 4);
    EXPECT_EQ(Stream().record.threadDestroys, 4);

    EXPECT_EQ(Stream().record.notMultithreaded, 0);
    EXPECT_EQ(Stream().record.lastSampleSize, 1000);
    EXPECT_EQ(Stream().record.streamTimeFailures, 0) << "the graph gave its clock";
    EXPECT_EQ(SourcePin()->Disconnect(), S_OK);
    // Disconnecting also drops the allocator that the connection had agreed on.
    EXPECT_EQ(Stream().Allocator(), nullptr);
}

struct SinkCase {
    const char* name;
    SinkOptions options;
    LONG expectedAlign;
};

// GoogleTest finds this function by its name and parameter type, and prints the case name instead
// of raw bytes.
void PrintTo(const SinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SinkGraphTest : public GraphTest, public testing::WithParamInterface<SinkCase> {};

TEST_P(SinkGraphTest, ConnectsSizesAndDelivers) {
    const SinkCase& c = GetParam();
    ASSERT_EQ(AddSink(c.options), S_OK);

    CMediaType video(&MEDIATYPE_Video);
    video.SetSubtype(&MEDIASUBTYPE_RGB24);
    video.SetFormatType(&FORMAT_VideoInfo);
    // The source refuses a complete video type. It must come out of the failure unconnected, or
    // the next attempt would meet a pin that is already taken.
    EXPECT_TRUE(FAILED(graph->ConnectDirect(SourcePin(), sink->InputPin(), &video)));
    EXPECT_FALSE(Stream().IsConnected());

    ASSERT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
    auto allocator = sink->NotifiedAllocator();
    ASSERT_TRUE(allocator);
    // Both ends must use one allocator: the one announced to the sink is the one the source keeps.
    EXPECT_EQ(allocator.Get(), Stream().Allocator());
    ALLOCATOR_PROPERTIES props{};
    ASSERT_EQ(allocator->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 3);
    EXPECT_EQ(props.cbBuffer, 1000);
    EXPECT_EQ(props.cbAlign, c.expectedAlign);
    EXPECT_EQ(props.cbPrefix, 0);
    EXPECT_EQ(Stream().lastRequest.cbAlign, c.expectedAlign);

    ASSERT_EQ(RunAndSettle(), S_OK);
    EXPECT_TRUE(sink->WaitForSamples(20, 5000));
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(sink->LastBufferSize(), 1000);
    EXPECT_EQ(sink->WrongLengths(), 0);
    EXPECT_EQ(sink->BrokenPatterns(), 0) << "every filled sample arrives, in order";
}

// The four numbers are buffer count, size, alignment and prefix, with -1 for no preference. The
// last case wants 1 buffer of 10 bytes aligned to 16: the source's own 3 buffers of 1000 bytes
// win, while the alignment of 16 carries through. Without a stated wish the alignment is 1.
INSTANTIATE_TEST_SUITE_P(
    Sinks, SinkGraphTest,
    testing::Values(SinkCase{"NoAllocatorNoRequirements", {false, E_NOTIMPL, {}}, 1},
                    SinkCase{"NoAllocatorDontCareRequirements", {false, S_OK, {-1, -1, -1, -1}}, 1},
                    SinkCase{"OwnAllocatorAligned", {true, S_OK, {1, 10, 16, 0}}, 16}),
    [](const testing::TestParamInfo<SinkCase>& info) { return std::string(info.param.name); });

TEST_F(GraphTest, RefusedAllocatorLeavesBothPinsUnconnected) {
    Stream().behaviour.decideResult = E_FAIL;
    ASSERT_EQ(AddSink({}), S_OK);
    // The source's own error reaches the caller unchanged, and the connection is undone on both
    // sides.
    EXPECT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), E_FAIL);
    EXPECT_FALSE(Stream().IsConnected());
    EXPECT_EQ(Stream().Allocator(), nullptr);
    ComPtr<IPin> peer;
    EXPECT_EQ(sink->InputPin()->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);

    Stream().behaviour.decideResult = S_OK;
    // The same two pins connect at the second try, so the failed one left nothing behind.
    EXPECT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
}

TEST_F(GraphTest, StateCyclesLeaveNoThreadsBehind) {
    ASSERT_EQ(AddSink({}), S_OK);
    ASSERT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
    auto cycle = [&] {
        ASSERT_EQ(RunAndSettle(), S_OK);
        const size_t before = sink->Samples().size();
        // The target is relative to the samples already stored, so those of earlier cycles cannot
        // satisfy the wait.
        EXPECT_TRUE(sink->WaitForSamples(before + 3, 5000));
        ASSERT_EQ(control->Stop(), S_OK);
    };
    cycle(); // lets the system objects make what they keep
    // Taken after one full cycle. A worker left behind by each of the five cycles below would show
    // as threads + 5.
    const int threads = ThreadCount();
    for (int i = 0; i < 5; ++i) {
        cycle();
    }
    // Wine answers GetProcessHandleCount with 0, so only the worker threads are counted.
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(GraphTest, FillBufferFalseEndsTheStream) {
    Stream().behaviour.end = StreamEnd::FalseAfter;
    Stream().behaviour.after = 5;
    ASSERT_EQ(ConnectToNullRenderer(), S_OK);
    ASSERT_EQ(RunAndSettle(), S_OK);
    long code = 0;
    // The graph reports completion once its renderer has seen the end of the stream, so this also
    // shows that the source passed the end on.
    EXPECT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_EQ(Stream().record.filled, 5);
    EXPECT_TRUE(Stream().ThreadExists()) << "the worker waits for the stop";
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(Stream().record.threadDestroys, 1);
}

TEST_F(GraphTest, FillBufferErrorAbortsTheStream) {
    Stream().behaviour.end = StreamEnd::ErrorAfter;
    Stream().behaviour.after = 3;
    Stream().behaviour.error = E_ABORT;
    ASSERT_EQ(AddSink({}), S_OK);
    ASSERT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(RunAndSettle(), S_OK);
    LONG_PTR param = 0;
    EXPECT_TRUE(WaitForEvent(EC_ERRORABORT, 5000, &param));
    // The event carries the HRESULT in a pointer-sized integer; narrowing it first makes the
    // comparison independent of how the upper half was filled.
    EXPECT_EQ(static_cast<HRESULT>(param), E_ABORT);
    // After an error the source still sends the end of the stream downstream, besides telling the
    // graph.
    EXPECT_TRUE(sink->WaitForEndOfStream(5000));
    EXPECT_EQ(sink->Samples().size(), 3u);
    ASSERT_EQ(control->Stop(), S_OK);
}

TEST_F(GraphTest, StopFromAnotherThreadWhileFillBufferWaits) {
    Stream().behaviour.end = StreamEnd::WaitForStop;
    ASSERT_EQ(AddSink({}), S_OK);
    ASSERT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
    ASSERT_EQ(RunAndSettle(), S_OK);
    // Waiting for this signal makes sure that the worker is already inside FillBuffer when Stop is
    // called.
    ASSERT_EQ(WaitForSingleObject(Stream().record.waiting.Get(), 5000), WAIT_OBJECT_0);

    // A thread join has no timeout, so the stopper sets an event that can be waited for with one.
    // It is manual-reset and stays set.
    ob::win::OwnedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HRESULT stopped = E_PENDING;
    std::thread stopper([&] {
        // COM is entered per thread, so the new thread needs its own initialisation before it
        // calls the graph.
        const ob::win::ComInit threadCom(COINIT_MULTITHREADED);
        stopped = control->Stop();
        SetEvent(done.Get());
    });
    const DWORD waited = WaitForSingleObject(done.Get(), 5000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "Stop hangs while the worker waits";
    if (waited != WAIT_OBJECT_0) {
        stopper.detach();
        control = nullptr; // the graph is stuck; leave it
        GTEST_SKIP();
    }
    stopper.join();
    // Read after the join, which orders the other thread's write before this read.
    EXPECT_EQ(stopped, S_OK);
    EXPECT_FALSE(Stream().ThreadExists());
    EXPECT_EQ(Stream().record.threadDestroys, 1);
    // A stopped stream also ends with one end of stream, not with none or two.
    EXPECT_EQ(sink->EndOfStreamCount(), 1);
}

TEST_F(GraphTest, FailedThreadCreationFailsThePause) {
    Stream().behaviour.threadCreateResult = E_ABORT;
    ASSERT_EQ(AddSink({}), S_OK);
    ASSERT_EQ(graph->ConnectDirect(SourcePin(), sink->InputPin(), nullptr), S_OK);
    // Called on the filter itself to see the exact error; for the graph's Pause below any failure
    // will do.
    EXPECT_EQ(sourceFilter->Pause(), E_ABORT);
    EXPECT_FALSE(Stream().ThreadExists());
    EXPECT_EQ(Stream().record.threadCreates, 1);
    // The destroy step runs even though the create step failed, so the two stay paired.
    EXPECT_EQ(Stream().record.threadDestroys, 1);
    // Starts with a different value, so the check shows that GetState wrote the stopped state.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(sourceFilter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(FAILED(control->Pause()));
    control->Stop();

    Stream().behaviour.threadCreateResult = S_OK;
    // The same connected filter starts normally after the failure.
    ASSERT_EQ(RunAndSettle(), S_OK);
    EXPECT_TRUE(sink->WaitForSamples(5, 5000));
    ASSERT_EQ(control->Stop(), S_OK);
}

} // namespace
