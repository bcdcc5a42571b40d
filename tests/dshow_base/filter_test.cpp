/*
 * Checks the COM surface of a source filter with a single output pin by calling filter and pin
 * directly, without ever connecting the pin. The fixture builds a new filter for each test and
 * keeps two views of it: an owning interface pointer for COM calls and a raw class pointer for
 * what COM does not show. References and allocated blocks that a call hands out belong to the
 * test, which wraps them in a smart pointer or frees them by hand.
 */
#include <gtest/gtest.h>

#include "test_source.h"

namespace {

using ob::test::CTestSource;
using ob::win::ComPtr;

class FilterTest : public testing::Test {
protected:
    // The raw pointer adds no reference of its own, so source is usable just as long as filter is
    // held.
    void SetUp() override { filter = ob::test::MakeTestSource(&source); }

    // Members are destroyed in reverse order, so declaring com first lets filter be released while
    // com still exists.
    ob::win::ComInit com{COINIT_MULTITHREADED};
    CTestSource* source = nullptr;
    ComPtr<IBaseFilter> filter;
};

TEST_F(FilterTest, AnswersItsInterfaces) {
    ComPtr<IUnknown> identity;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, identity.PutVoid()), S_OK);
    // These three interfaces form one inheritance chain, so a single pointer can serve them all;
    // comparing as void* checks that it does.
    for (REFIID iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(filter->QueryInterface(iid, itf.PutVoid()), S_OK);
        EXPECT_EQ(static_cast<void*>(itf.Get()), static_cast<void*>(filter.Get()));
    }
    ComPtr<IAMovieSetup> setup;
    EXPECT_EQ(filter->QueryInterface(IID_IAMovieSetup, setup.PutVoid()), S_OK);
    // S_FALSE is a success code, so only an exact comparison tells it from a registration that did
    // something.
    EXPECT_EQ(setup->Register(), S_FALSE) << "no setup data";
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->QueryInterface(IID_IPin, pin.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);

    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, ob::test::kTestSourceClsid));
    LPWSTR vendor = nullptr;
    EXPECT_EQ(filter->QueryVendorInfo(&vendor), E_NOTIMPL);
}

TEST_F(FilterTest, ListsItsPin) {
    EXPECT_EQ(source->GetPinCount(), 1);
    // Indexes start at 0, so with one pin index 1 is the first one out of range.
    EXPECT_EQ(source->GetPin(1), nullptr);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);
    IPin* got[2] = {};
    ULONG fetched = 0;
    // Two are asked for and one exists: the short read gives S_FALSE with fetched at 1, and only
    // got[0] may be used.
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    // Next already added a reference for the caller; Attach takes it over instead of adding
    // another.
    auto pin = ComPtr<IPin>::Attach(got[0]);
    EXPECT_EQ(pin.Get(), static_cast<IPin*>(source->Stream()));

    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.Put()), S_OK);
    // pins stands at its end, so a clone at the same place has nothing to give. The fetched
    // pointer may be null only because a single item is asked for.
    EXPECT_EQ(clone->Next(1, got, nullptr), S_FALSE) << "the clone keeps the position";
    EXPECT_EQ(clone->Reset(), S_OK);
    // After the reset one pin lies ahead: the first skip uses it up and the second finds none.
    EXPECT_EQ(clone->Skip(1), S_OK);
    EXPECT_EQ(clone->Skip(1), S_FALSE);

    ComPtr<IPin> found;
    EXPECT_EQ(filter->FindPin(ob::test::kTestPinName, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), pin.Get());
    EXPECT_EQ(filter->FindPin(L"nothing", found.Put()), VFW_E_NOT_FOUND);

    PIN_INFO info{};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    // QueryPinInfo hands out pFilter with a reference, which the caller has to release.
    auto owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
    EXPECT_EQ(owner.Get(), filter.Get());
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    EXPECT_STREQ(info.achName, ob::test::kTestPinName);
    LPWSTR id = nullptr;
    ASSERT_EQ(pin->QueryId(&id), S_OK);
    EXPECT_STREQ(id, ob::test::kTestPinName);
    // The pin allocates the id with the COM task allocator, and the caller frees it.
    CoTaskMemFree(id);
}

TEST_F(FilterTest, PinIsItsOwnIdentityButCountsOnTheFilter) {
    IPin* pin = source->Stream();
    ComPtr<IUnknown> pinIdentity;
    ComPtr<IUnknown> filterIdentity;
    ASSERT_EQ(pin->QueryInterface(IID_IUnknown, pinIdentity.PutVoid()), S_OK);
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, filterIdentity.PutVoid()), S_OK);
    // COM compares objects by their IUnknown pointers, so clients see two objects although these
    // share one reference count.
    EXPECT_NE(pinIdentity.Get(), filterIdentity.Get());
    ComPtr<IQualityControl> quality;
    EXPECT_EQ(pin->QueryInterface(IID_IQualityControl, quality.PutVoid()), S_OK);
    Quality q{};
    EXPECT_EQ(quality->Notify(filter.Get(), q), E_NOTIMPL);

    // A reference on the pin keeps the filter alive.
    const ULONG before = filter->AddRef();
    filter->Release();
    pin->AddRef();
    // AddRef returns the new count, so an AddRef and Release pair reads it. From a count of 3,
    // before is 4; the pin's reference then raises the count to 4 and during reads 5.
    const ULONG during = filter->AddRef();
    filter->Release();
    pin->Release();
    EXPECT_EQ(during, before + 1);
}

TEST_F(FilterTest, EnumeratesThePinsMediaTypes) {
    IPin* pin = source->Stream();
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    for (int i = 0; i < 2; ++i) {
        CMediaType expected;
        ob::test::FillTestType(i, expected);
        EXPECT_TRUE(CMediaType(*got[i]) == expected) << i;
        // Each returned type is an allocation of its own, with its own format block, and must be
        // deleted one by one.
        ob::ds::DeleteMediaType(got[i]);
    }
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(1), S_OK);
    ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Clone(clone.Put()), S_OK);
    // The clone starts at position 1, where the reset and the skip left types, so it yields the
    // second type.
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    CMediaType second;
    ob::test::FillTestType(1, second);
    EXPECT_TRUE(CMediaType(*got[0]) == second);
    ob::ds::DeleteMediaType(got[0]);
    // One type is left after position 1, so skipping two runs past the end.
    EXPECT_EQ(types->Skip(2), S_FALSE);

    CMediaType accepted;
    ob::test::FillTestType(0, accepted);
    EXPECT_EQ(pin->QueryAccept(&accepted), S_OK);
    CMediaType refused(&MEDIATYPE_Video);
    // A refusal is S_FALSE, not a failure code: a caller testing with SUCCEEDED would take it for
    // acceptance.
    EXPECT_EQ(pin->QueryAccept(&refused), S_FALSE);
    // These three calls travel downstream with the data, into input pins, so an output pin answers
    // that it did not expect them.
    EXPECT_EQ(pin->EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(pin->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(pin->EndFlush(), E_UNEXPECTED);
    IPin* internal = nullptr;
    ULONG count = 0;
    EXPECT_EQ(pin->QueryInternalConnections(&internal, &count), E_NOTIMPL);

    // Starting from a non-null value proves that the pin writes null even when the call fails.
    IPin* connected = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(pin->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(connected, nullptr);
    AM_MEDIA_TYPE mt;
    EXPECT_EQ(pin->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin->Disconnect(), S_FALSE);
}

TEST_F(FilterTest, StreamTimeNeedsAClockAndMayBeNegative) {
    REFERENCE_TIME t = 12345;
    EXPECT_EQ(source->StreamTime(t), VFW_E_NO_CLOCK);
    EXPECT_EQ(t, 12345) << "unchanged without a clock";

    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IReferenceClock, clock.PutVoid()),
              S_OK);
    ASSERT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
    ComPtr<IReferenceClock> got;
    ASSERT_EQ(filter->GetSyncSource(got.Put()), S_OK);
    EXPECT_EQ(got.Get(), clock.Get());

    // A stream start a second after now: the stream time is negative at first.
    REFERENCE_TIME now = 0;
    ASSERT_EQ(clock->GetTime(&now), S_OK);
    // Times are in units of 100 ns, so 10000000 is one second.
    ASSERT_EQ(filter->Run(now + 10000000), S_OK);
    ASSERT_EQ(source->StreamTime(t), S_OK);
    EXPECT_LT(t, 0);
    // Stream time is clock time minus start time. The clock was read before Run, so the result
    // cannot lie below -10000000, and it stays negative until the second has passed.
    EXPECT_GT(t, -10000000 - 1);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(filter->Pause(), S_OK);
    // A success code: the filter is paused but delivers no data in that state. The state is still
    // written.
    EXPECT_EQ(filter->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(filter->Stop(), S_OK);

    ASSERT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(source->StreamTime(t), VFW_E_NO_CLOCK);
    EXPECT_FALSE(source->Stream()->ThreadExists()) << "an unconnected pin starts no thread";
}

TEST_F(FilterTest, KeepsNoReferenceOnTheGraph) {
    ComPtr<IFilterGraph> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                               graph.PutVoid()),
              S_OK);
    // A graph holds references on its filters. One held in return would form a cycle that keeps
    // both alive, so adding the filter must leave the graph's count as it was.
    const ULONG before = graph->AddRef();
    graph->Release();
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"source"), S_OK);
    const ULONG after = graph->AddRef();
    graph->Release();
    EXPECT_EQ(after, before);

    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    // pGraph comes with a reference for the caller, who must release it.
    auto infoGraph = ComPtr<IFilterGraph>::Attach(info.pGraph);
    EXPECT_EQ(infoGraph.Get(), graph.Get());
    EXPECT_STREQ(info.achName, L"source");
    infoGraph.Reset();
    EXPECT_EQ(graph->RemoveFilter(filter.Get()), S_OK);
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
}

} // namespace
