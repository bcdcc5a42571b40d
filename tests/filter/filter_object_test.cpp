// The filter object and its pin, created in this process through the class table's creation
// functions, as the class factory does.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>
#include <dshow.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <string>
#include <vector>

#include "ObAudioCapture64Control.h"
#include "dshow_base/media_type.h"
#include "filter/ball_stream.h"
#include "filter/bouncing_ball.h"
#include "obaudio/host_publisher.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"
#include "settings/settings_file.h"
#include "tests/filter/granting_allocator.h"
#include "tests/support/test_sink.h"

// tests/filter/control_from_c.c: the same interface used from C.
extern "C" int32_t CallGetValueFromC(IUnknown* filter, int32_t command, int32_t* value);
extern "C" int32_t CallSetValueFromC(IUnknown* filter, int32_t command, LineRecord* record);

namespace ob {
namespace {

using win::ComPtr;

const CLSID& LineClass(int i) {
    return kLineTable[i].classId;
}

// A filter of the given line, held by its non-delegating unknown.
class Filter {
public:
    // The result is kept even when no object comes back, so a test can check it before it touches
    // ball. NonDelegatingAddRef takes the one reference that Attach then hands to unknown_, which
    // keeps the filter alive as long as this holder.
    explicit Filter(const CLSID& clsid) {
        HRESULT hr = S_OK;
        CUnknown* object = CBouncingBall::CreateInstance(nullptr, &hr, clsid);
        result = hr;
        if (object != nullptr) {
            object->NonDelegatingAddRef();
            unknown_ = ComPtr<IUnknown>::Attach(object->NonDelegatingUnknown());
            ball = static_cast<CBouncingBall*>(object);
        }
    }
    // The HRESULT is dropped, so a refused interface shows only as an empty pointer. Tests that
    // call through the result at once rely on the filter having that interface.
    template <typename I> ComPtr<I> As() const {
        ComPtr<I> out;
        unknown_->QueryInterface(__uuidof(I), out.PutVoid());
        return out;
    }
    // The pin is borrowed: nothing here releases it, so it may be used only while the Filter
    // lives. The cast relies on pin 0 being a CBallStream.
    CBallStream* Pin() const { return static_cast<CBallStream*>(ball->GetPin(0)); }

    HRESULT result = E_FAIL;
    // Borrowed from the object that unknown_ keeps alive; null when creation gave no object.
    CBouncingBall* ball = nullptr;

private:
    ComPtr<IUnknown> unknown_;
};

// COM is initialised by a fixture member, so it outlives the filters and interface pointers that a
// test body holds as locals. The assertion in SetUp keeps the body from running when COM could not
// be initialised.
class FilterObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.Result()); }
    win::ComInit com_;
};

std::wstring PinName(IPin* pin) {
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return L"";
    }
    // QueryPinInfo hands out pFilter with a reference of its own. Without this release the filter
    // would outlive its Filter holder.
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return info.achName;
}

TEST_F(FilterObject, EachLineClassServesItsLineWithOneCapturePinOfTheSameName) {
    for (int i = 0; i < kLineCount; ++i) {
        SCOPED_TRACE(i);
        Filter f(LineClass(i));
        ASSERT_EQ(f.result, S_OK);
        EXPECT_EQ(f.ball->Line(), i);
        ASSERT_EQ(f.ball->GetPinCount(), 1);
        EXPECT_EQ(PinName(f.Pin()), L"Obrisk Audio Capture x64");
        CLSID clsid = {};
        ASSERT_EQ(f.As<IPersist>()->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, LineClass(i)));
    }
    // Any other identifier serves line 1.
    const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    Filter f(other);
    ASSERT_EQ(f.result, S_OK);
    EXPECT_EQ(f.ball->Line(), 0);
}

TEST_F(FilterObject, FilterAnswersItsInterfacesAndSharesOneIdentity) {
    Filter f(LineClass(1));
    ComPtr<IUnknown> identity = f.As<IUnknown>();
    const IID answered[] = {IID_ISpecifyPropertyPages,
                            IID_IOBAudioCapture64Control,
                            IID_IBaseFilter,
                            IID_IMediaFilter,
                            IID_IPersist,
                            IID_IAMovieSetup,
                            IID_IUnknown};
    // COM identity is judged by the IUnknown pointer alone. Pointers to different interfaces of
    // one object may differ, so each is asked for IUnknown again and that answer is compared.
    for (const IID& iid : answered) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(identity->QueryInterface(iid, itf.PutVoid()), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(itf->QueryInterface(IID_IUnknown, back.PutVoid()), S_OK);
        EXPECT_EQ(back.Get(), identity.Get());
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(identity->QueryInterface(IID_IKsPropertySet, none.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(f.ball->NonDelegatingQueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
}

TEST_F(FilterObject, GetStateMarksALiveSourceWhilePaused) {
    Filter f(LineClass(0));
    auto filter = f.As<IBaseFilter>();
    FILTER_STATE s = State_Running;
    EXPECT_EQ(filter->GetState(0, &s), S_OK);
    EXPECT_EQ(s, State_Stopped);
    ASSERT_EQ(filter->Pause(), S_OK);
    // A live source delivers nothing while paused, so it never finishes cueing: even with an
    // INFINITE timeout the call has to return at once. VFW_S_CANT_CUE is a success code and the
    // state is still written, hence the exact comparison.
    EXPECT_EQ(filter->GetState(INFINITE, &s), VFW_S_CANT_CUE);
    EXPECT_EQ(s, State_Paused);
    ASSERT_EQ(filter->Run(0), S_OK);
    EXPECT_EQ(filter->GetState(0, &s), S_OK);
    EXPECT_EQ(s, State_Running);
    ASSERT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
}

TEST_F(FilterObject, GetPagesNamesTheLineRegistrationPage) {
    Filter f(LineClass(2));
    auto pages = f.As<ISpecifyPropertyPages>();
    CAUUID ids = {};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    // The caller owns the array that GetPages allocates. Taking it over before the next assertion
    // frees it even if that assertion leaves the test early.
    win::CoTaskMemPtr<GUID> owned(ids.pElems);
    ASSERT_EQ(ids.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(ids.pElems[0], kPropertyPageClassId));
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

// The return value tells whether a command was carried out, 1 or 0, apart from the data it writes.
// Commands belong to one direction: a SetValue command given to GetValue, or the reverse, yields 0
// just as an unknown number does.
TEST_F(FilterObject, GetValueGivesTheVersionsAndLeavesOtherCommandsAlone) {
    Filter f(LineClass(0));
    auto control = f.As<IOBAudioCapture64Control>();
    ASSERT_TRUE(control);
    int32_t v = -1;
    EXPECT_EQ(control->GetValue(CmdFilterVersion, &v), 1);
    EXPECT_EQ(v, 411);
    EXPECT_EQ(control->GetValue(CmdMapVersion, &v), 1);
    EXPECT_EQ(v, 230);
    // The -7 is a marker: if a command that is not carried out wrote to the record all the same,
    // the later checks of result would show it.
    LineRecord r = {LineClass(1), -7};
    EXPECT_EQ(control->GetValue(CmdRegisterLine, &r), 0); // a SetValue command
    EXPECT_EQ(r.result, -7);
    EXPECT_EQ(control->SetValue(3, &r), 0);
    EXPECT_EQ(control->SetValue(CmdFilterVersion, &r), 0);
    EXPECT_EQ(control->GetValue(99, &r), 0);
    EXPECT_EQ(r.result, -7);
    EXPECT_TRUE(IsEqualCLSID(r.clsid, LineClass(1)));
    // No record to work on: nothing is carried out.
    EXPECT_EQ(control->GetValue(CmdFilterVersion, nullptr), 0);
    EXPECT_EQ(control->SetValue(CmdRegisterLine, nullptr), 0);
}

// Repeats part of the previous test through the C helpers, so a C view of the interface whose
// method order differs from the C++ one would fail here.
TEST_F(FilterObject, ACClientReachesTheSameMethodsThroughTheVtable) {
    Filter f(LineClass(0));
    int32_t v = -1;
    // The temporary that As returns lives until the end of the full expression, so its raw pointer
    // stays valid throughout the call.
    EXPECT_EQ(CallGetValueFromC(f.As<IUnknown>().Get(), CmdFilterVersion, &v), 1);
    EXPECT_EQ(v, 411);
    EXPECT_EQ(CallGetValueFromC(f.As<IUnknown>().Get(), CmdMapVersion, &v), 1);
    EXPECT_EQ(v, 230);
    LineRecord r = {LineClass(1), -7};
    EXPECT_EQ(CallSetValueFromC(f.As<IUnknown>().Get(), 3, &r), 0);
    EXPECT_EQ(r.result, -7);
}

TEST_F(FilterObject, GetValueTwelveAnswersForALineThatIsNotListed) {
    Filter f(LineClass(0));
    LineRecord r = {LineClass(3), -7};
    // Two answers are checked: the return value 1 says the command was carried out, and the 0 that
    // replaces -7 says the line is not registered. The test needs line index 3 to be unregistered
    // on the machine it runs on.
    EXPECT_EQ(f.As<IOBAudioCapture64Control>()->GetValue(CmdIsLineRegistered, &r), 1);
    EXPECT_EQ(r.result, 0);
}

// --- The pin ---------------------------------------------------------------------------------

TEST_F(FilterObject, PinAnswersItsInterfaces) {
    Filter f(LineClass(0));
    IPin* pin = f.Pin();
    const IID answered[] = {IID_IKsPropertySet, IID_IAMStreamConfig, IID_IAMBufferNegotiation,
                            IID_IPin,           IID_IQualityControl, IID_IUnknown};
    for (const IID& iid : answered) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(pin->QueryInterface(iid, itf.PutVoid()), S_OK);
    }
    ComPtr<IUnknown> none;
    // The pin has its own set of interfaces and does not pass a request for a filter interface on
    // to the filter that owns it.
    EXPECT_EQ(pin->QueryInterface(IID_IBaseFilter, none.PutVoid()), E_NOINTERFACE);
    EXPECT_EQ(pin->QueryInterface(IID_IPin, nullptr), E_POINTER);
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(pin->QueryInterface(IID_IQualityControl, quality.PutVoid()), S_OK);
    EXPECT_EQ(quality->Notify(nullptr, Quality{}), E_NOTIMPL);
}

// Reads the format block without checking its type or length, so the caller must know that it
// holds a WAVEFORMATEX. The reference is good only while t keeps its block.
const WAVEFORMATEX& Wave(const AM_MEDIA_TYPE& t) {
    return *reinterpret_cast<const WAVEFORMATEX*>(t.pbFormat);
}

TEST_F(FilterObject, GetMediaTypeOffersTheCurrentFormatTwice) {
    Filter f(LineClass(0));
    CMediaType first;
    CMediaType second;
    CMediaType third;
    ASSERT_EQ(f.Pin()->GetMediaType(0, &first), S_OK);
    ASSERT_EQ(f.Pin()->GetMediaType(1, &second), S_OK);
    EXPECT_TRUE(first == second);
    // The end of the list is a success code, so a caller that tests only for failure would not
    // notice it. A negative position is an error instead.
    EXPECT_EQ(f.Pin()->GetMediaType(2, &third), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(f.Pin()->GetMediaType(-1, &third), E_INVALIDARG);
    EXPECT_EQ(f.Pin()->GetMediaType(0, nullptr), E_POINTER);

    EXPECT_TRUE(IsEqualGUID(first.majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(first.subtype, MEDIASUBTYPE_PCM));
    EXPECT_TRUE(IsEqualGUID(first.formattype, FORMAT_WaveFormatEx));
    EXPECT_TRUE(first.bFixedSizeSamples);
    EXPECT_FALSE(first.bTemporalCompression);
    // One sample is a frame over both channels: 2 channels * 16 bits / 8 = 4 bytes.
    EXPECT_EQ(first.lSampleSize, 4u);
    // A WAVEFORMATEX is packed to 18 bytes: five 2-byte fields before the extra size and rates
    // would not fit the sum, which is 2 + 2 + 4 + 4 + 2 + 2 + 2.
    ASSERT_EQ(first.cbFormat, 18u);
    const WAVEFORMATEX& w = Wave(first);
    EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.nSamplesPerSec, 48000u);
    EXPECT_EQ(w.nChannels, 2);
    EXPECT_EQ(w.wBitsPerSample, 16);
    EXPECT_EQ(w.nBlockAlign, 4);
    // 48000 frames a second * 4 bytes a frame = 192000.
    EXPECT_EQ(w.nAvgBytesPerSec, 192000u);
    EXPECT_EQ(w.cbSize, 0);

    // The same, field for field, as IAMStreamConfig::GetFormat before any SetFormat.
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(f.Pin()->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(config->GetFormat(&got), S_OK);
    EXPECT_TRUE(first == CMediaType(*got));
    // GetFormat allocates both the structure and its format block for the caller, and this frees
    // the two together. The comparison above works on a copy, so the order is sound.
    ob::ds::DeleteMediaType(got);
}

TEST_F(FilterObject, CheckMediaTypeDemandsTheCurrentFormat) {
    Filter f(LineClass(0));
    CMediaType offered;
    ASSERT_EQ(f.Pin()->GetMediaType(0, &offered), S_OK);

    struct Case {
        const char* name;
        // A plain function pointer: only lambdas that capture nothing convert to it, so each
        // change works on its argument alone.
        void (*change)(CMediaType&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"as offered", [](CMediaType&) {}, S_OK},
        {"variable-size samples", [](CMediaType& t) { t.bFixedSizeSamples = FALSE; }, E_INVALIDARG},
        {"video", [](CMediaType& t) { t.majortype = MEDIATYPE_Video; }, E_INVALIDARG},
        {"IEEE float", [](CMediaType& t) { t.subtype = MEDIASUBTYPE_IEEE_FLOAT; }, E_INVALIDARG},
        {"44100 Hz",
         [](CMediaType& t) { reinterpret_cast<WAVEFORMATEX*>(t.pbFormat)->nSamplesPerSec = 44100; },
         E_INVALIDARG},
        {"mono", [](CMediaType& t) { reinterpret_cast<WAVEFORMATEX*>(t.pbFormat)->nChannels = 1; },
         E_INVALIDARG},
        {"24 bits",
         [](CMediaType& t) { reinterpret_cast<WAVEFORMATEX*>(t.pbFormat)->wBitsPerSample = 24; },
         E_INVALIDARG},
        // Not examined: format type, sample size, compression, block align, byte rate, tag.
        {"other format type", [](CMediaType& t) { t.formattype = FORMAT_None; }, S_OK},
        {"odd fields",
         [](CMediaType& t) {
             // Five fields are spoiled together. Since the type must still pass, none of them can
             // be part of the check.
             t.lSampleSize = 7;
             t.bTemporalCompression = TRUE;
             auto* w = reinterpret_cast<WAVEFORMATEX*>(t.pbFormat);
             w->nBlockAlign = 3;
             w->nAvgBytesPerSec = 1;
             w->wFormatTag = 0x55;
         },
         S_OK},
        // A block of 16 bytes holds every field read; a shorter one is not read.
        {"16-byte block", [](CMediaType& t) { t.cbFormat = 16; }, S_OK},
        {"14-byte block", [](CMediaType& t) { t.cbFormat = 14; }, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a copy of its own, so that no change carries over into the next case.
        CMediaType t(offered);
        c.change(t);
        EXPECT_EQ(f.Pin()->CheckMediaType(&t), c.expected);
    }
    {
        CMediaType t(offered);
        // The block is freed by hand, then pointer and length are cleared. Without the clearing,
        // the destructor of t would free the same block again.
        CoTaskMemFree(t.pbFormat);
        t.pbFormat = nullptr;
        t.cbFormat = 0;
        EXPECT_EQ(f.Pin()->CheckMediaType(&t), E_INVALIDARG);
    }
    EXPECT_EQ(f.Pin()->CheckMediaType(nullptr), E_POINTER);

    // After SetFormat to 44100 Hz, 44100 Hz is the format demanded.
    CMediaType at44(offered);
    // Only the rate changes. The byte rate stays at 192000 although 44100 * 4 = 176400, so this
    // also shows that SetFormat accepts a type whose byte rate does not match.
    reinterpret_cast<WAVEFORMATEX*>(at44.pbFormat)->nSamplesPerSec = 44100;
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(f.Pin()->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    ASSERT_EQ(config->SetFormat(&at44), S_OK);
    EXPECT_EQ(f.Pin()->CheckMediaType(&at44), S_OK);
    EXPECT_EQ(f.Pin()->CheckMediaType(&offered), E_INVALIDARG);
}

// A buffer holds 10 ms of the default format: 192000 bytes a second / 100 = 1920 bytes. The
// granted size decides the outcome: 1900 is less than 1920 and fails although the allocator
// reported success, while 4096 passes.
TEST_F(FilterObject, DecideBufferSizeAsksForFourBuffersOfOneBufferEach) {
    Filter f(LineClass(0));
    struct Case {
        HRESULT result;
        long grantBuffers;
        long grantBytes;
        HRESULT expected;
    };
    const Case cases[] = {
        {S_OK, 4, 1920, S_OK},
        {S_OK, 4, 1900, E_FAIL},
        {S_OK, 2, 1920, S_OK}, // the number of buffers granted is not compared
        {S_OK, 8, 4096, S_OK},
        {VFW_E_BADALIGN, -1, -1, VFW_E_BADALIGN}, // the allocator's refusal unchanged
        {S_FALSE, 4, 1920, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grantBytes);
        // A new allocator for each case makes calls count this one request, so the 1 expected
        // below also shows that a refusal is not followed by a second try.
        test::GrantingAllocator allocator(c.result, c.grantBuffers, c.grantBytes);
        // Count and size start at 0, so the 4 and 1920 seen by the allocator can only come from
        // the pin.
        ALLOCATOR_PROPERTIES request = {0, 0, 16, 8};
        EXPECT_EQ(f.Pin()->DecideBufferSize(&allocator, &request), c.expected);
        EXPECT_EQ(allocator.calls, 1);
        EXPECT_EQ(allocator.lastRequest.cBuffers, 4);
        EXPECT_EQ(allocator.lastRequest.cbBuffer, 1920);
        EXPECT_EQ(allocator.lastRequest.cbAlign, 16); // the caller's alignment and prefix stay
        EXPECT_EQ(allocator.lastRequest.cbPrefix, 8);
    }
    test::GrantingAllocator allocator(S_OK, 4, 1920);
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    EXPECT_EQ(f.Pin()->DecideBufferSize(nullptr, &request), E_POINTER);
    EXPECT_EQ(f.Pin()->DecideBufferSize(&allocator, nullptr), E_POINTER);
    // Null arguments are refused before the allocator is asked for anything, so its counter stays
    // at 0.
    EXPECT_EQ(allocator.calls, 0);
}

TEST_F(FilterObject, DecideBufferSizeWithTheSystemAllocator) {
    Filter f(LineClass(0));
    ComPtr<IMemAllocator> allocator;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IMemAllocator, allocator.PutVoid()));
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    ASSERT_EQ(f.Pin()->DecideBufferSize(allocator.Get(), &request), S_OK);
    // Reads the properties back from the allocator itself, which shows that the request took
    // effect and was not merely made.
    ALLOCATOR_PROPERTIES held = {};
    ASSERT_EQ(allocator->GetProperties(&held), S_OK);
    EXPECT_EQ(held.cBuffers, 4);
    EXPECT_EQ(held.cbBuffer, 1920);
}

TEST_F(FilterObject, BufferNegotiationReportsThePinsOwnRequestAndIgnoresSuggestions) {
    Filter f(LineClass(0));
    ComPtr<IAMBufferNegotiation> negotiation;
    ASSERT_EQ(f.Pin()->QueryInterface(IID_IAMBufferNegotiation, negotiation.PutVoid()), S_OK);
    // In this interface -1 stands for no preference. This suggestion, the large one and even a
    // null pointer are all answered with S_OK, so a caller cannot tell from the result that its
    // wishes have no effect.
    const ALLOCATOR_PROPERTIES dontCare = {-1, -1, -1, -1};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&dontCare), S_OK);
    const ALLOCATOR_PROPERTIES big = {16, 65536, 64, 0};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&big), S_OK);
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(nullptr), S_OK);
    ALLOCATOR_PROPERTIES p = {};
    ASSERT_EQ(negotiation->GetAllocatorProperties(&p), S_OK);
    EXPECT_EQ(p.cBuffers, 4);
    EXPECT_EQ(p.cbBuffer, 1920);
    EXPECT_EQ(p.cbAlign, 1);
    EXPECT_EQ(p.cbPrefix, 0);
    EXPECT_EQ(negotiation->GetAllocatorProperties(nullptr), E_POINTER);

    // Suggestions leave the allocator request alone.
    test::GrantingAllocator allocator(S_OK, -1, -1);
    // The last suggestion with values asked for 16 buffers of 65536 bytes; had it been kept, it
    // would show in the request made here instead of 4 and 1920.
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    EXPECT_EQ(f.Pin()->DecideBufferSize(&allocator, &request), S_OK);
    EXPECT_EQ(allocator.lastRequest.cBuffers, 4);
    EXPECT_EQ(allocator.lastRequest.cbBuffer, 1920);
}

TEST_F(FilterObject, PropertySetTellsThePinCategoryOnly) {
    Filter f(LineClass(3));
    ComPtr<IKsPropertySet> props;
    ASSERT_EQ(f.Pin()->QueryInterface(IID_IKsPropertySet, props.PutVoid()), S_OK);

    GUID category = GUID_NULL;
    DWORD returned = 0;
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                         sizeof category, &returned),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    EXPECT_EQ(returned, 16u);

    // With no buffer at all, the call is a question about the size: it succeeds and reports 16,
    // the bytes in a GUID.
    returned = 0;
    EXPECT_EQ(
        props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned),
        S_OK);
    EXPECT_EQ(returned, 16u);

    // A buffer of 8 bytes is too small for the 16 needed. The size is reported all the same, and
    // the zero in the first byte shows that no partial GUID was written there.
    returned = 0;
    uint8_t small[8] = {};
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, small, sizeof small,
                         &returned),
              E_UNEXPECTED);
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(small[0], 0);

    // Either output may be left out, but not both: data without a size pointer succeeds, while two
    // null pointers leave nothing to answer and give E_POINTER.
    category = GUID_NULL;
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                         sizeof category, nullptr),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, nullptr),
              E_POINTER);
    // An unknown property in a known set and an unknown set have separate error codes, so a caller
    // can tell which of the two was not recognised.
    EXPECT_EQ(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, nullptr, 0, &category,
                         sizeof category, &returned),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(props->Get(PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                         sizeof category, &returned),
              E_PROP_SET_UNSUPPORTED);

    DWORD support = 0;
    EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    // The support pointer is optional; without it the call only tells whether the property exists.
    EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr), S_OK);
    EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_MEDIUM, &support),
              E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(props->QuerySupported(GUID_NULL, AMPROPERTY_PIN_CATEGORY, &support),
              E_PROP_SET_UNSUPPORTED);

    // The category is read-only. A known property and an unknown set get the same E_NOTIMPL,
    // unlike in Get, where the set and the property matter.
    EXPECT_EQ(props->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                         sizeof category),
              E_NOTIMPL);
    EXPECT_EQ(props->Set(GUID_NULL, 5, nullptr, 0, nullptr, 0), E_NOTIMPL);
}

TEST_F(FilterObject, StreamConfigStartsAtTheDefaultFormat) {
    Filter f(LineClass(0));
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(f.Pin()->QueryInterface(IID_IAMStreamConfig, config.PutVoid()), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ASSERT_EQ(config->GetFormat(&got), S_OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Wave(*got).nSamplesPerSec, 48000u);
    ob::ds::DeleteMediaType(got);
    int count = 0;
    int size = 0;
    EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 7);
    // The size of one AUDIO_STREAM_CONFIG_CAPS: a GUID of 16 bytes and nine 4-byte fields, 16 + 36
    // = 52. A caller uses it to size the buffer that GetStreamCaps fills.
    EXPECT_EQ(size, 52);
}

// The settings file beside the program that holds the filter's code (here: this test).
class SettingsBesideTheModule {
public:
    SettingsBesideTheModule() {
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        path_ = exe;
        // Keeps the path up to and including the last backslash, then adds the file name in place
        // of the program's.
        path_ = path_.substr(0, path_.find_last_of('\\') + 1) + kSettingsFileName;
        // Clears away a file left behind by a run that was cut short, so each test starts without
        // settings and adds only the keys it needs.
        DeleteFileA(path_.c_str());
    }
    // Filters created later in this process would otherwise pick up the settings of this test.
    ~SettingsBesideTheModule() { DeleteFileA(path_.c_str()); }
    void Set(const char* key, const char* value) {
        // The full path matters: the profile functions look for a bare file name in the Windows
        // directory. The file is created by the first key written.
        WritePrivateProfileStringA(kSettingsSection, key, value, path_.c_str());
    }

private:
    std::string path_;
};

TEST_F(FilterObject, TheSettingsAreReadBeforeThePinBuildsItsFormats) {
    SettingsBesideTheModule settings;
    settings.Set("iDefaultAllocatorMS", "20");
    settings.Set("iDefaultDelayMS", "150");
    // The filter is created only after both keys are written, because the settings are taken up
    // during creation. iDebugLog is not written, so the 0 below is its default.
    Filter f(LineClass(1));
    ASSERT_EQ(f.result, S_OK);
    EXPECT_EQ(f.ball->Settings().iDefaultAllocatorMS, 20);
    EXPECT_EQ(f.ball->Settings().iDefaultDelayMS, 150);
    EXPECT_EQ(f.ball->Settings().iDebugLog, 0);
    const FormatEntry current = f.Pin()->Formats().Current();
    // Durations are in units of 100 ns: 20 ms * 10000 = 200000. The buffer follows from the same
    // 20 ms: 192000 bytes a second * 0.02 = 3840 bytes.
    EXPECT_EQ(current.avgTimePerFrame, 200000);
    EXPECT_EQ(current.bufferBytes, 3840u);
    EXPECT_EQ(current.delayMs, 150u);
    test::GrantingAllocator allocator(S_OK, -1, -1);
    ALLOCATOR_PROPERTIES request = {0, 0, 1, 0};
    EXPECT_EQ(f.Pin()->DecideBufferSize(&allocator, &request), S_OK);
    EXPECT_EQ(allocator.lastRequest.cbBuffer, 3840);
}

TEST_F(FilterObject, AFilterReleasedWhileRunningEndsItsStreamFirst) {
    // Created outside the inner block, so the samples can still be counted once the filter is
    // gone.
    auto sink = test::TestSink::Create();
    {
        Filter f(LineClass(0));
        ASSERT_EQ(f.Pin()->Connect(sink->InputPin(), nullptr), S_OK);
        // No graph and no clock: the stream paces itself on the performance counter.
        ASSERT_EQ(f.As<IBaseFilter>()->Run(0), S_OK);
        // Three samples prove that the stream is really running before the filter is let go; no
        // Stop is called, so ending the stream is left to the release.
        ASSERT_TRUE(sink->WaitForSamples(3, 5000));
        // The downstream side lets go of the pin, then the last reference goes.
        ASSERT_EQ(sink->InputPin()->Disconnect(), S_OK);
    }
    // The count is taken once the holder has been destroyed. The 50 ms that follow are time for
    // five buffers of 10 ms, so a stream that was still running would raise it.
    const size_t count = sink->Samples().size();
    Sleep(50);
    EXPECT_EQ(sink->Samples().size(), count);
}

TEST_F(FilterObject, StopEndsTheWaitForASecondLongBufferAtOnce) {
    // Declared before the filter, so the file is in place when the filter is created and is
    // deleted only after the filter is gone.
    SettingsBesideTheModule settings;
    settings.Set("iDefaultAllocatorMS", "1000");
    auto sink = test::TestSink::Create();
    Filter f(LineClass(0));
    // 1000 ms * 10000 = 10000000 units. If the setting had not been taken up, the buffers would be
    // short and a quick stop would prove nothing.
    ASSERT_EQ(f.Pin()->Formats().Current().avgTimePerFrame, 10000000);
    ASSERT_EQ(f.Pin()->Connect(sink->InputPin(), nullptr), S_OK);
    // The best of three, so that one stop slowed by a busy machine does not decide; none of
    // them may come near waiting out the buffer.
    double fastestMs = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The sink keeps its samples from one attempt to the next, so each attempt waits for one
        // more than it finds at its start.
        const size_t before = sink->Samples().size();
        ASSERT_EQ(f.As<IBaseFilter>()->Run(0), S_OK);
        // The first buffer is due at once; the thread then waits a whole second for the next.
        ASSERT_TRUE(sink->WaitForSamples(before + 1, 5000));
        // Gives the thread time to finish the delivery and enter its wait. About 900 ms of that
        // wait are then left when Stop is called.
        Sleep(100);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        ASSERT_EQ(f.As<IBaseFilter>()->Stop(), S_OK);
        QueryPerformanceCounter(&end);
        // Ticks divided by ticks per second give seconds: 50000 ticks at 10000000 a second are
        // 0.005 s, or 5 ms.
        const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                          static_cast<double>(frequency.QuadPart);
        // Holds for each attempt: a Stop that sat out the remaining 900 ms or so would exceed it,
        // while a delay from a busy machine has room.
        EXPECT_LT(ms, 500.0);
        fastestMs = std::min(fastestMs, ms);
    }
    EXPECT_LE(fastestMs, 20.0);
}

TEST_F(FilterObject, LineThreeProbesTheHeaderOfLineIndexTwo) {
    host::HostPublisher host;
    host::PublishedFormat format;
    format.sampleRate = 22050;
    // The format is published and marked ready before either filter exists, so it is there
    // whenever the filter first looks. The host is declared first and thus also outlives both
    // filters.
    ASSERT_EQ(host.Publish(2, format), host::PublishError::None);
    host.SetReady(true);

    Filter line3(LineClass(2));
    // The counterpart for comparison: nothing is published here for index 0, so this filter has to
    // stay at the default 48000 Hz. A filter that looked at another line's header would report
    // 22050 instead.
    Filter line1(LineClass(0));
    ASSERT_EQ(line3.result, S_OK);
    EXPECT_EQ(line3.ball->Line(), 2);
    EXPECT_TRUE(line3.Pin()->Formats().FormatFromHost());
    EXPECT_EQ(line3.Pin()->Formats().Current().sampleRate, 22050u);
    EXPECT_FALSE(line1.Pin()->Formats().FormatFromHost());
    EXPECT_EQ(line1.Pin()->Formats().Current().sampleRate, 48000u);
}

} // namespace
} // namespace ob
