// Every method of the filter, its pin, the control interface and the page, called with bad
// input: null pointers, wrong sizes, absurd format blocks, out-of-range indexes, unknown class
// identifiers, property sets and ids. Each row checks the exact result, then that the same
// filter still connects and streams one correct buffer. The objects come from the module's own
// class factories; the program runs on a private X display so that the page has its dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ObAudioCapture64Control.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"
#include "tests/filter/module_fixture.h"
#include "tests/page/page_support.h"
#include "tests/support/test_sink.h"

namespace ob {
namespace {

using win::ComPtr;

// HRESULT_FROM_WIN32(ERROR_NO_MATCH): SetFormat's answer to a request that is no wave format.
const HRESULT kNoMatch = HRESULT_FROM_WIN32(ERROR_NO_MATCH);
// The control interface's results: the command was carried out, or is not the method's.
constexpr HRESULT kDone = 1;
constexpr HRESULT kNotMine = 0;

// Rows pass this one value as a class, an interface and a property set identifier. The control
// rows also put it into a record to see that a refused command leaves the record as it was.
const CLSID kUnknownClass = {
    0x0BADC0DE, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};

// The module is loaded on the first call and stays for the whole run. Its registration and its
// lock count are therefore shared by the rows, while the filter, pin and page are made anew for
// each of them.
test::LoadedModule& Module() {
    static test::LoadedModule module;
    return module;
}

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// Calls the module's export directly and not CoCreateInstance, so the objects come from the loaded
// module whatever the registry names. The null and unknown arguments of the factory rows also
// reach the export unchanged this way.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return test::Export<GetClassObjectFn>(Module().Handle(), "DllGetClassObject")(clsid, iid, out);
}

// Goes through the class factory as a client would, with the interface taken from T. A failure at
// either step gives an empty pointer and no message, so the caller has to test the result, as
// Prepare does.
template <typename T> ComPtr<T> Create(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    ComPtr<T> object;
    if (SUCCEEDED(GetClassObject(clsid, IID_IClassFactory, factory.PutVoid()))) {
        factory->CreateInstance(nullptr, __uuidof(T), object.PutVoid());
    }
    return object;
}

// A format block of any claimed length over real memory: a block of 2^31 bytes is reserved and
// committed (untouched pages cost nothing), so that whatever the filter reads is really there.
class FormatBlock {
public:
    // The claimed length and the reserved memory differ for short blocks: a claim of 0, 8 or 15
    // still gets 18 bytes, the size of a WAVEFORMATEX, because RequestType fills in the whole
    // structure before the call. Fresh pages from VirtualAlloc are zero.
    explicit FormatBlock(ULONG bytes)
        : bytes_(bytes),
          memory_(static_cast<BYTE*>(VirtualAlloc(nullptr, std::max<ULONG>(bytes, 18),
                                                  MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
    // The block is the only owner of its memory; a copy would release the same address twice.
    FormatBlock(const FormatBlock&) = delete;
    FormatBlock& operator=(const FormatBlock&) = delete;
    ~FormatBlock() {
        if (memory_ != nullptr) {
            VirtualFree(memory_, 0, MEM_RELEASE);
        }
    }
    BYTE* Get() const { return memory_; }
    ULONG Bytes() const { return bytes_; }
    WAVEFORMATEX& Wave() const { return *reinterpret_cast<WAVEFORMATEX*>(memory_); }

private:
    ULONG bytes_;
    BYTE* memory_;
};

// A caller's media type: the offered format (48000 Hz stereo 16-bit PCM) with one field made
// absurd.
struct AbsurdType {
    // The rows set these fields by position, so their order is part of the tables: {"44100 Hz",
    // 18, 2, 44100} changes the rate and leaves 16 bits and a real block. A field added anywhere
    // but at the end would shift the values of the rows.
    const char* name;
    ULONG cbFormat = 18;
    WORD channels = 2;
    DWORD rate = 48000;
    WORD bits = 16;
    bool nullBlock = false;
};

// The type of a row with its block, kept alive for the call.
struct RequestType {
    // Starts from a well-formed type and derives the dependent fields from the absurd one, so that
    // a row differs from the offered format in one decision. pbFormat points into this object's
    // own block, which is not CoTaskMem memory: the type must not be freed with CoTaskMemFree and
    // must not outlive the object.
    explicit RequestType(const AbsurdType& a) : block(a.cbFormat) {
        WAVEFORMATEX& w = block.Wave();
        w.wFormatTag = WAVE_FORMAT_PCM;
        w.nChannels = a.channels;
        w.nSamplesPerSec = a.rate;
        w.wBitsPerSample = a.bits;
        // The absurd value carries over: 2 channels of 7 bits give 14 / 8 = 1 byte per frame, 64
        // bits give 16, and no channels or no bits give 0.
        w.nBlockAlign = static_cast<WORD>(a.channels * a.bits / 8);
        // The product is unsigned and wraps: 4 bytes at a rate of 0xFFFFFFFF give 0xFFFFFFFC.
        w.nAvgBytesPerSec = w.nBlockAlign * a.rate;
        w.cbSize = 0;
        type.majortype = MEDIATYPE_Audio;
        type.subtype = MEDIASUBTYPE_PCM;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = w.nBlockAlign;
        type.formattype = FORMAT_WaveFormatEx;
        type.cbFormat = a.cbFormat;
        // Only the pointer is dropped; cbFormat keeps its 18, so the type claims a block that is
        // not there.
        type.pbFormat = a.nullBlock ? nullptr : block.Get();
    }
    FormatBlock block;
    // The braces zero the fields that the constructor does not set, among them pUnk, which the
    // receiver of a media type may take for an interface pointer.
    AM_MEDIA_TYPE type{};
};

// What a row needs before its call.
enum class Before {
    Stopped,   // the filter stopped and unconnected
    Connected, // connected to a sink of the row's own, stopped
    Running,   // connected and running
    Page,      // the page on the filter, not activated
    PageShown, // the page activated in a window
};

// The COM pointers hold references of the row's own, while site and parent only point to members
// of the fixture, which outlive the row. page and sink stay empty unless the setup asks for them,
// and Undo goes by that to know what it has to take down.
struct Objects {
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> pin;
    ComPtr<IPropertyPage> page;
    ComPtr<test::TestSink> sink; // the row's own (Connected, Running)
    pagetest::TestPageSite* site = nullptr;
    pagetest::ParentWindow* parent = nullptr;

    // Asks the filter for another of its interfaces. The temporary lives to the end of the full
    // expression, so a row can chain its call to it, as in
    // Filter<ISpecifyPropertyPages>()->GetPages(nullptr).
    template <typename T> ComPtr<T> Filter() const {
        ComPtr<T> out;
        filter.As(out);
        return out;
    }
    template <typename T> ComPtr<T> Pin() const {
        ComPtr<T> out;
        pin.As(out);
        return out;
    }
    // Prepare and the row that activates twice both use this call, so the second activation has
    // the same window and rectangle as the first and is refused for the page's state alone.
    HRESULT ShowPage() const {
        const RECT area{0, 0, 420, 340};
        return page->Activate(parent->Get(), &area, FALSE);
    }
};

// One call and the result it must return. The call is a plain function pointer, so a lambda in the
// table cannot capture anything and takes what it needs from Objects; instances of the templates
// below fit the same field. Further checks stand inside the call as EXPECT, so they do not cut the
// row short.
struct Row {
    const char* name;
    Before setup;
    HRESULT expected;
    HRESULT (*call)(Objects&);
};

// The enumerators of the filter's pins and of the pin's media types, asked alike.
template <typename E> ComPtr<E> Enumerator(Objects& o);
// E occurs in the return type alone, so callers have to name it and the specialisation is matched
// by that type. Each call asks for a new enumerator, which starts at the first item.
template <> ComPtr<IEnumPins> Enumerator(Objects& o) {
    ComPtr<IEnumPins> e;
    EXPECT_EQ(o.filter->EnumPins(e.Put()), S_OK);
    return e;
}
template <> ComPtr<IEnumMediaTypes> Enumerator(Objects& o) {
    ComPtr<IEnumMediaTypes> e;
    EXPECT_EQ(o.pin->EnumMediaTypes(e.Put()), S_OK);
    return e;
}
// For a single item COM allows the count pointer to be null, so the missing array is the one thing
// wrong with this call.
template <typename E> HRESULT NextIntoNothing(Objects& o) {
    return Enumerator<E>(o)->Next(1, nullptr, nullptr);
}
// Two items are asked for with nowhere to say how many came, which the caller could not make out.
// The first slot has to stay null, since an item handed out along with an error would never be
// released.
template <typename E, typename Item> HRESULT NextSeveralUncounted(Objects& o) {
    Item got[2] = {};
    const HRESULT hr = Enumerator<E>(o)->Next(2, got, nullptr);
    EXPECT_EQ(got[0], nullptr);
    return hr;
}
// Skips further than any list reaches and then asks for one item, which shows whether the position
// stayed at the end and did not wrap back to an item. fetched starts at 7, a count that one item
// can never give, so the 0 must have been written by Next.
template <typename E, typename Item> HRESULT SkipPastTheEnd(Objects& o) {
    ComPtr<E> e = Enumerator<E>(o);
    EXPECT_EQ(e->Skip(ULONG_MAX), S_FALSE);
    Item got = nullptr;
    ULONG fetched = 7;
    const HRESULT hr = e->Next(1, &got, &fetched);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(got, nullptr);
    return hr;
}
template <typename E> HRESULT CloneIntoNothing(Objects& o) {
    return Enumerator<E>(o)->Clone(nullptr);
}

// GetStreamCaps at indexes that all give one result, which writes neither output.
HRESULT StreamCapsAt(Objects& o, std::initializer_list<int> indexes) {
    // Holds the answer for the first index, against which the answers for the others are compared;
    // the row then checks this one value against its expected result.
    HRESULT first = S_OK;
    for (int index : indexes) {
        AM_MEDIA_TYPE* t = nullptr;
        BYTE caps[sizeof(AUDIO_STREAM_CONFIG_CAPS)] = {};
        const HRESULT hr = o.Pin<IAMStreamConfig>()->GetStreamCaps(index, &t, caps);
        // The first turn is recognised by its value and not by its position: with {7, 8, INT_MAX}
        // the result for 7 is taken and those for 8 and INT_MAX are compared with it. A list that
        // repeated its first value would replace the reference midway.
        first = index == *indexes.begin() ? hr : first;
        EXPECT_EQ(hr, first) << index;
        EXPECT_EQ(t, nullptr) << index;
        // The structure begins with the major type's GUID, and for audio the first byte of that is
        // not zero, so this byte is enough to show a structure that was filled in.
        EXPECT_EQ(caps[0], 0) << index;
    }
    return first;
}

// The setup names the state that Prepare brings new objects to, and a row has to leave them so
// that Undo can take that state down again: a connected row stays connected, a stopped one
// unconnected. What the rows share is the module and its registration, so a row that changes the
// registration puts it back.
const Row kRows[] = {
    // --- The filter: IBaseFilter, IMediaFilter, IPersist, ISpecifyPropertyPages -----------
    {"filter QueryInterface, null out", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->QueryInterface(IID_IBaseFilter, nullptr); }},
    {"filter QueryInterface, unknown interface", Before::Stopped, E_NOINTERFACE,
     [](Objects& o) {
         // A failed QueryInterface must set the output to null, and a start value that is not null
         // is needed to see it. The address is never used as an interface.
         void* out = &o;
         const HRESULT hr = o.filter->QueryInterface(kUnknownClass, &out);
         EXPECT_EQ(out, nullptr);
         return hr;
     }},
    {"GetClassID, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->GetClassID(nullptr); }},
    {"GetState, null", Before::Running, E_POINTER,
     [](Objects& o) { return o.filter->GetState(INFINITE, nullptr); }},
    {"GetSyncSource, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->GetSyncSource(nullptr); }},
    {"SetSyncSource, no clock", Before::Stopped, S_OK,
     [](Objects& o) { return o.filter->SetSyncSource(nullptr); }},
    {"EnumPins, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->EnumPins(nullptr); }},
    {"IEnumPins::Next, null array", Before::Stopped, E_POINTER, NextIntoNothing<IEnumPins>},
    {"IEnumPins::Next, several without a count", Before::Stopped, E_INVALIDARG,
     NextSeveralUncounted<IEnumPins, IPin*>},
    {"IEnumPins::Skip past the end, then Next", Before::Stopped, S_FALSE,
     SkipPastTheEnd<IEnumPins, IPin*>},
    {"IEnumPins::Clone, null", Before::Stopped, E_POINTER, CloneIntoNothing<IEnumPins>},
    {"FindPin, null id", Before::Stopped, E_POINTER,
     [](Objects& o) {
         ComPtr<IPin> p;
         return o.filter->FindPin(nullptr, p.Put());
     }},
    {"FindPin, null out", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->FindPin(L"Obrisk Audio Capture x64", nullptr); }},
    {"FindPin, unknown id", Before::Stopped, VFW_E_NOT_FOUND,
     [](Objects& o) {
         // Starts as a pointer that is no pin, to show that the failed search clears it; nothing
         // is called through it.
         IPin* p = reinterpret_cast<IPin*>(&o);
         const HRESULT hr = o.filter->FindPin(L"Output", &p);
         EXPECT_EQ(p, nullptr);
         return hr;
     }},
    {"FindPin, empty id", Before::Stopped, VFW_E_NOT_FOUND,
     [](Objects& o) {
         ComPtr<IPin> p;
         return o.filter->FindPin(L"", p.Put());
     }},
    {"QueryFilterInfo, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.filter->QueryFilterInfo(nullptr); }},
    {"JoinFilterGraph, no graph and a name longer than the field", Before::Stopped, S_OK,
     [](Objects& o) {
         // FILTER_INFO has room for MAX_FILTER_NAME = 128 characters, so of the 300 letters 127
         // and the terminator must come back. Longer or unterminated text would make the
         // comparison below fail.
         const std::wstring name(300, L'n');
         const HRESULT hr = o.filter->JoinFilterGraph(nullptr, name.c_str());
         FILTER_INFO info{};
         EXPECT_EQ(o.filter->QueryFilterInfo(&info), S_OK);
         EXPECT_EQ(info.pGraph, nullptr);
         EXPECT_EQ(std::wstring(info.achName), name.substr(0, MAX_FILTER_NAME - 1));
         return hr;
     }},
    {"QueryVendorInfo, null", Before::Stopped, E_NOTIMPL,
     [](Objects& o) { return o.filter->QueryVendorInfo(nullptr); }},
    {"Run at the largest start time", Before::Connected, S_OK,
     [](Objects& o) {
         // The result under test is that of Run; Stop is checked at once, with the start time
         // still at the end of its range. Undo stops the filter a second time, which must also
         // give S_OK.
         const HRESULT hr = o.filter->Run(LLONG_MAX);
         EXPECT_EQ(o.filter->Stop(), S_OK);
         return hr;
     }},
    {"GetPages, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.Filter<ISpecifyPropertyPages>()->GetPages(nullptr); }},

    // --- The control interface --------------------------------------------------------------
    {"GetValue 1, null", Before::Stopped, kNotMine,
     [](Objects& o) {
         // The control interface answers with an int32_t, which the braces turn into an HRESULT
         // without narrowing. Here 1 means done and 0 not done, so the usual reading with 0 as
         // success does not hold for these rows.
         return HRESULT{o.Filter<IOBAudioCapture64Control>()->GetValue(CmdFilterVersion, nullptr)};
     }},
    {"GetValue 2, null", Before::Stopped, kNotMine,
     [](Objects& o) {
         return HRESULT{o.Filter<IOBAudioCapture64Control>()->GetValue(CmdMapVersion, nullptr)};
     }},
    {"GetValue 12, null", Before::Stopped, kNotMine,
     [](Objects& o) {
         return HRESULT{
             o.Filter<IOBAudioCapture64Control>()->GetValue(CmdIsLineRegistered, nullptr)};
     }},
    {"GetValue, commands that are not its own", Before::Stopped, kNotMine,
     [](Objects& o) {
         // The answers are joined with OR, so a single one that is not 0 stays in the result and
         // fails the row, while the loop still goes through all the commands.
         int32_t result = 0;
         // 10 and 11 are commands of SetValue and are therefore refused here; the matching
         // SetValue row lists 1, 2 and 12 for the same reason.
         for (int32_t command : {0, -1, 3, 10, 11, 13, INT_MIN, INT_MAX}) {
             // The record is valid, so it is the command that gets refused. The -7 is neither of
             // the results 0 and 1 and shows that the refused call wrote nothing.
             LineRecord r = {kUnknownClass, -7};
             result |= o.Filter<IOBAudioCapture64Control>()->GetValue(command, &r);
             EXPECT_EQ(r.result, -7) << command;
             EXPECT_TRUE(IsEqualCLSID(r.clsid, kUnknownClass)) << command;
         }
         return HRESULT{result};
     }},
    {"GetValue 12, unknown and null classes: looked up as line 1", Before::Stopped, kDone,
     [](Objects& o) {
         // Joined with AND from 1, so one answer of 0 is enough to fail the row.
         int32_t done = 1;
         for (const CLSID& clsid : {kUnknownClass, GUID_NULL}) {
             LineRecord r = {clsid, -7};
             done &= o.Filter<IOBAudioCapture64Control>()->GetValue(CmdIsLineRegistered, &r);
             EXPECT_EQ(r.result, 1);
         }
         return HRESULT{done};
     }},
    {"SetValue 10 and 11, null", Before::Stopped, kNotMine,
     [](Objects& o) {
         auto control = o.Filter<IOBAudioCapture64Control>();
         // The two answers are joined with OR, so both have to be 0. The order in which the
         // operands run is not fixed, which does not matter as long as neither command is carried
         // out.
         return HRESULT{control->SetValue(CmdRegisterLine, nullptr) |
                        control->SetValue(CmdUnregisterLine, nullptr)};
     }},
    {"SetValue, commands that are not its own", Before::Stopped, kNotMine,
     [](Objects& o) {
         int32_t result = 0;
         for (int32_t command : {0, -1, 1, 2, 12, 9, INT_MIN, INT_MAX}) {
             LineRecord r = {kUnknownClass, -7};
             result |= o.Filter<IOBAudioCapture64Control>()->SetValue(command, &r);
             EXPECT_EQ(r.result, -7) << command;
         }
         return HRESULT{result};
     }},
    {"SetValue 10 and 11, unknown class: done under line 1's name", Before::Stopped, kDone,
     [](Objects& o) {
         auto control = o.Filter<IOBAudioCapture64Control>();
         LineRecord r = {kUnknownClass, -7};
         int32_t done = control->SetValue(CmdRegisterLine, &r);
         EXPECT_EQ(r.result, 1);
         // Reset between the two commands, so that the second 1 must come from unregistering and
         // is not left over from registering.
         r.result = -7;
         done &= control->SetValue(CmdUnregisterLine, &r);
         EXPECT_EQ(r.result, 1);
         // Back to the module's own registration for the rows after.
         EXPECT_EQ(Module().Register(), S_OK);
         return HRESULT{done};
     }},

    // --- The pin: IPin, IQualityControl ---------------------------------------------------
    {"pin QueryInterface, null out", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->QueryInterface(IID_IPin, nullptr); }},
    {"pin QueryInterface, unknown interface", Before::Stopped, E_NOINTERFACE,
     [](Objects& o) {
         ComPtr<IUnknown> out;
         return o.pin->QueryInterface(kUnknownClass, out.PutVoid());
     }},
    {"Connect, no pin", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->Connect(nullptr, nullptr); }},
    {"Connect, already connected", Before::Connected, VFW_E_ALREADY_CONNECTED,
     [](Objects& o) {
         // This sink is new and unconnected, so the refusal can only come from the connection that
         // our own pin already has.
         auto other = test::TestSink::Create();
         return o.pin->Connect(other->InputPin(), nullptr);
     }},
    {"Connect, our own pin", Before::Stopped, VFW_E_INVALID_DIRECTION,
     [](Objects& o) { return o.pin->Connect(o.pin.Get(), nullptr); }},
    {"ReceiveConnection, no pin", Before::Stopped, E_POINTER,
     [](Objects& o) {
         // The type is the offered format without a flaw, which leaves the missing pin as the
         // reason for the error. The row after next passes a good pin and a good type, and there
         // the direction of the pin is what is refused.
         RequestType t(AbsurdType{"offered"});
         return o.pin->ReceiveConnection(nullptr, &t.type);
     }},
    {"ReceiveConnection, no type", Before::Stopped, E_POINTER,
     [](Objects& o) {
         auto other = test::TestSink::Create();
         return o.pin->ReceiveConnection(other->InputPin(), nullptr);
     }},
    {"ReceiveConnection, an output pin receives none", Before::Stopped, E_UNEXPECTED,
     [](Objects& o) {
         auto other = test::TestSink::Create();
         RequestType t(AbsurdType{"offered"});
         return o.pin->ReceiveConnection(other->InputPin(), &t.type);
     }},
    {"Disconnect, not connected", Before::Stopped, S_FALSE,
     [](Objects& o) { return o.pin->Disconnect(); }},
    {"Disconnect, running", Before::Running, VFW_E_NOT_STOPPED,
     [](Objects& o) { return o.pin->Disconnect(); }},
    {"ConnectedTo, null", Before::Connected, E_POINTER,
     [](Objects& o) { return o.pin->ConnectedTo(nullptr); }},
    {"ConnectedTo, not connected", Before::Stopped, VFW_E_NOT_CONNECTED,
     [](Objects& o) {
         IPin* p = reinterpret_cast<IPin*>(&o);
         const HRESULT hr = o.pin->ConnectedTo(&p);
         EXPECT_EQ(p, nullptr);
         return hr;
     }},
    {"ConnectionMediaType, null", Before::Connected, E_POINTER,
     [](Objects& o) { return o.pin->ConnectionMediaType(nullptr); }},
    {"ConnectionMediaType, not connected", Before::Stopped, VFW_E_NOT_CONNECTED,
     [](Objects& o) {
         AM_MEDIA_TYPE t;
         // Filled with garbage so that the pointer and the length have to be cleared by the call.
         // A caller that frees the type even after a failure would otherwise free an address that
         // was never allocated.
         std::memset(&t, 0xCD, sizeof t);
         const HRESULT hr = o.pin->ConnectionMediaType(&t);
         EXPECT_EQ(t.pbFormat, nullptr);
         EXPECT_EQ(t.cbFormat, 0u);
         return hr;
     }},
    {"QueryPinInfo, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->QueryPinInfo(nullptr); }},
    {"QueryDirection, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->QueryDirection(nullptr); }},
    {"QueryId, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->QueryId(nullptr); }},
    {"QueryAccept, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->QueryAccept(nullptr); }},
    {"EnumMediaTypes, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.pin->EnumMediaTypes(nullptr); }},
    {"IEnumMediaTypes::Next, null array", Before::Stopped, E_POINTER,
     NextIntoNothing<IEnumMediaTypes>},
    {"IEnumMediaTypes::Next, several without a count", Before::Stopped, E_INVALIDARG,
     NextSeveralUncounted<IEnumMediaTypes, AM_MEDIA_TYPE*>},
    {"IEnumMediaTypes::Next, a count far past the types", Before::Stopped, S_FALSE,
     [](Objects& o) {
         ComPtr<IEnumMediaTypes> types;
         EXPECT_EQ(o.pin->EnumMediaTypes(types.Put()), S_OK);
         // Four slots are enough for a count of ULONG_MAX only because the pin has two types to
         // give, and Next writes no more than it has. If the pin offered more than four, this
         // array would have to grow with them.
         AM_MEDIA_TYPE* got[4] = {};
         ULONG fetched = 0;
         const HRESULT hr = types->Next(ULONG_MAX, got, &fetched);
         EXPECT_EQ(fetched, 2u); // the current format at positions 0 and 1
         for (AM_MEDIA_TYPE* t : got) {
             if (t != nullptr) {
                 // The block goes first, since its address is read from the structure that is
                 // freed next. The slots past the second stay null and are passed over.
                 CoTaskMemFree(t->pbFormat);
                 CoTaskMemFree(t);
             }
         }
         return hr;
     }},
    {"IEnumMediaTypes::Skip past the end, then Next", Before::Stopped, S_FALSE,
     SkipPastTheEnd<IEnumMediaTypes, AM_MEDIA_TYPE*>},
    {"IEnumMediaTypes::Clone, null", Before::Stopped, E_POINTER,
     CloneIntoNothing<IEnumMediaTypes>},
    {"QueryInternalConnections, nulls", Before::Stopped, E_NOTIMPL,
     [](Objects& o) { return o.pin->QueryInternalConnections(nullptr, nullptr); }},
    {"EndOfStream on an output pin", Before::Running, E_UNEXPECTED,
     [](Objects& o) { return o.pin->EndOfStream(); }},
    {"BeginFlush and EndFlush on an output pin", Before::Running, E_UNEXPECTED,
     [](Objects& o) {
         // A row compares one result, so BeginFlush is checked here and EndFlush is left to the
         // row.
         EXPECT_EQ(o.pin->BeginFlush(), E_UNEXPECTED);
         return o.pin->EndFlush();
     }},
    {"NewSegment, stop before start and a rate of NaN", Before::Running, S_OK,
     [](Objects& o) { return o.pin->NewSegment(LLONG_MAX, LLONG_MIN, std::nan("")); }},
    {"IQualityControl::Notify, no sender and absurd quality", Before::Running, E_NOTIMPL,
     [](Objects& o) {
         // The fields are the type, the proportion, the lateness and the time stamp: a negative
         // proportion and both ends of the time range, in a message without a sender.
         const Quality q{Famine, -1, LLONG_MIN, LLONG_MAX};
         return o.Pin<IQualityControl>()->Notify(nullptr, q);
     }},
    {"IQualityControl::SetSink, none", Before::Stopped, S_OK,
     [](Objects& o) { return o.Pin<IQualityControl>()->SetSink(nullptr); }},

    // --- The pin: IKsPropertySet ------------------------------------------------------------
    {"IKsPropertySet::Get, unknown set", Before::Stopped, E_PROP_SET_UNSUPPORTED,
     [](Objects& o) {
         GUID g{};
         DWORD n = 0;
         return o.Pin<IKsPropertySet>()->Get(kUnknownClass, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                             &g, sizeof g, &n);
     }},
    {"IKsPropertySet::Get, unknown ids", Before::Stopped, E_PROP_ID_UNSUPPORTED,
     [](Objects& o) {
         HRESULT hr = S_OK;
         // AMPROPERTY_PIN_CATEGORY is 0, so 1 is the first id past it and 0xFFFFFFFF the last
         // there is. hr keeps only the last answer, hence the check inside the loop.
         for (DWORD id : {1ul, 2ul, 0xFFFFFFFFul}) {
             GUID g{};
             DWORD n = 0;
             hr = o.Pin<IKsPropertySet>()->Get(AMPROPSETID_Pin, id, nullptr, 0, &g, sizeof g, &n);
             EXPECT_EQ(hr, E_PROP_ID_UNSUPPORTED) << id;
         }
         return hr;
     }},
    {"IKsPropertySet::Get, no data and no size", Before::Stopped, E_POINTER,
     [](Objects& o) {
         return o.Pin<IKsPropertySet>()->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                             nullptr, 16, nullptr);
     }},
    {"IKsPropertySet::Get, 15-byte data", Before::Stopped, E_UNEXPECTED,
     [](Objects& o) {
         // The memory holds a whole GUID of 16 bytes and only the claimed size is one byte short,
         // so a write in spite of the refusal would land in data and be seen there. The call must
         // still report the 16 bytes it needs.
         BYTE data[16] = {};
         DWORD n = 0;
         const HRESULT hr = o.Pin<IKsPropertySet>()->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY,
                                                         nullptr, 0, data, 15, &n);
         EXPECT_EQ(n, 16u);
         EXPECT_EQ(data[0], 0);
         return hr;
     }},
    {"IKsPropertySet::Get, 0-byte data", Before::Stopped, E_UNEXPECTED,
     [](Objects& o) {
         BYTE data[16] = {};
         DWORD n = 0;
         return o.Pin<IKsPropertySet>()->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                             data, 0, &n);
     }},
    {"IKsPropertySet::Get, absurd instance data ignored", Before::Stopped, S_OK,
     [](Objects& o) {
         GUID g{};
         DWORD n = 0;
         // The instance data is a null pointer with a length of 4 GiB less one byte: the call can
         // only succeed if it never reads it.
         const HRESULT hr = o.Pin<IKsPropertySet>()->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY,
                                                         nullptr, 0xFFFFFFFF, &g, sizeof g, &n);
         EXPECT_TRUE(IsEqualGUID(g, PIN_CATEGORY_CAPTURE));
         return hr;
     }},
    {"IKsPropertySet::QuerySupported, unknown set", Before::Stopped, E_PROP_SET_UNSUPPORTED,
     [](Objects& o) {
         DWORD s = 0;
         return o.Pin<IKsPropertySet>()->QuerySupported(GUID_NULL, AMPROPERTY_PIN_CATEGORY, &s);
     }},
    {"IKsPropertySet::QuerySupported, unknown id", Before::Stopped, E_PROP_ID_UNSUPPORTED,
     [](Objects& o) {
         DWORD s = 0;
         return o.Pin<IKsPropertySet>()->QuerySupported(AMPROPSETID_Pin, 0xFFFFFFFF, &s);
     }},
    {"IKsPropertySet::QuerySupported, null support", Before::Stopped, S_OK,
     [](Objects& o) {
         return o.Pin<IKsPropertySet>()->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY,
                                                        nullptr);
     }},
    {"IKsPropertySet::Set, anything", Before::Stopped, E_NOTIMPL,
     [](Objects& o) {
         return o.Pin<IKsPropertySet>()->Set(kUnknownClass, 0xFFFFFFFF, nullptr, 0xFFFFFFFF,
                                             nullptr, 0x80000000u);
     }},

    // --- The pin: IAMStreamConfig, IAMBufferNegotiation -------------------------------------
    {"SetFormat, null", Before::Stopped, kNoMatch,
     [](Objects& o) { return o.Pin<IAMStreamConfig>()->SetFormat(nullptr); }},
    {"SetFormat, video", Before::Stopped, kNoMatch,
     [](Objects& o) {
         // The rest of the type is the offered format, so the major type decides. The next row
         // does the same with the format type and leaves a good block that nothing identifies.
         RequestType t(AbsurdType{"video"});
         t.type.majortype = MEDIATYPE_Video;
         return o.Pin<IAMStreamConfig>()->SetFormat(&t.type);
     }},
    {"SetFormat, no format type", Before::Stopped, kNoMatch,
     [](Objects& o) {
         RequestType t(AbsurdType{"no format type"});
         t.type.formattype = GUID_NULL;
         return o.Pin<IAMStreamConfig>()->SetFormat(&t.type);
     }},
    {"SetFormat, running", Before::Running, VFW_E_NOT_STOPPED,
     [](Objects& o) {
         // Asks for a rate other than the current one, so this is a real change and not a repeat
         // of what is set. The buffer streamed after the row must still have the 1920 bytes that
         // 48000 Hz gives in 10 ms.
         RequestType t(AbsurdType{"44100 Hz", 18, 2, 44100});
         return o.Pin<IAMStreamConfig>()->SetFormat(&t.type);
     }},
    {"GetFormat, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.Pin<IAMStreamConfig>()->GetFormat(nullptr); }},
    {"GetNumberOfCapabilities, nulls", Before::Stopped, E_POINTER,
     [](Objects& o) {
         // Both half-valid calls share n, which must keep its -1: a call that is refused for one
         // missing output must not fill in the other.
         int n = -1;
         auto config = o.Pin<IAMStreamConfig>();
         EXPECT_EQ(config->GetNumberOfCapabilities(&n, nullptr), E_POINTER);
         EXPECT_EQ(config->GetNumberOfCapabilities(nullptr, &n), E_POINTER);
         EXPECT_EQ(n, -1);
         return config->GetNumberOfCapabilities(nullptr, nullptr);
     }},
    {"GetStreamCaps, negative indexes", Before::Stopped, E_INVALIDARG,
     [](Objects& o) { return StreamCapsAt(o, {-1, INT_MIN}); }},
    {"GetStreamCaps, indexes past the last row", Before::Stopped, S_FALSE,
     [](Objects& o) { return StreamCapsAt(o, {7, 8, INT_MAX}); }},
    {"GetStreamCaps, null type", Before::Stopped, E_POINTER,
     [](Objects& o) {
         BYTE caps[sizeof(AUDIO_STREAM_CONFIG_CAPS)] = {};
         return o.Pin<IAMStreamConfig>()->GetStreamCaps(0, nullptr, caps);
     }},
    {"GetStreamCaps, null caps", Before::Stopped, E_POINTER,
     [](Objects& o) {
         // Must still be null after the call; a type allocated before the missing caps were
         // noticed would be lost to the caller.
         AM_MEDIA_TYPE* t = nullptr;
         const HRESULT hr = o.Pin<IAMStreamConfig>()->GetStreamCaps(0, &t, nullptr);
         EXPECT_EQ(t, nullptr);
         return hr;
     }},
    {"SuggestAllocatorProperties, null and absurd", Before::Stopped, S_OK,
     [](Objects& o) {
         auto negotiation = o.Pin<IAMBufferNegotiation>();
         // In ALLOCATOR_PROPERTIES -1 stands for no preference. The second suggestion has a count
         // and a size whose product is far beyond 32 bits, and an alignment of 0. All of them get
         // S_OK, and the stream after the row must still come with buffers of at least 1920 bytes.
         const ALLOCATOR_PROPERTIES dontCare{-1, -1, -1, -1};
         const ALLOCATOR_PROPERTIES huge{LONG_MAX, LONG_MAX, 0, LONG_MAX};
         EXPECT_EQ(negotiation->SuggestAllocatorProperties(&dontCare), S_OK);
         EXPECT_EQ(negotiation->SuggestAllocatorProperties(&huge), S_OK);
         return negotiation->SuggestAllocatorProperties(nullptr);
     }},
    {"GetAllocatorProperties, null", Before::Stopped, E_POINTER,
     [](Objects& o) { return o.Pin<IAMBufferNegotiation>()->GetAllocatorProperties(nullptr); }},

    // --- The page ---------------------------------------------------------------------------
    {"page QueryInterface, null out", Before::Page, E_POINTER,
     [](Objects& o) { return o.page->QueryInterface(IID_IPropertyPage, nullptr); }},
    {"SetPageSite, none", Before::Page, S_OK,
     [](Objects& o) { return o.page->SetPageSite(nullptr); }},
    {"SetObjects, one object and no array", Before::Page, E_POINTER,
     [](Objects& o) { return o.page->SetObjects(1, nullptr); }},
    {"SetObjects, one null object", Before::Page, E_POINTER,
     [](Objects& o) {
         // The array is there and its one entry is null, which is another check than the missing
         // array of the row before.
         IUnknown* objects[] = {nullptr};
         return o.page->SetObjects(1, objects);
     }},
    {"SetObjects, two objects", Before::Page, E_UNEXPECTED,
     [](Objects& o) {
         // The same valid filter twice, so the number of objects is what the page refuses.
         IUnknown* objects[] = {o.filter.Get(), o.filter.Get()};
         return o.page->SetObjects(2, objects);
     }},
    {"SetObjects, an object without the control interface", Before::Page, E_NOINTERFACE,
     [](Objects& o) {
         // A pin is a live COM object, so the page gets as far as asking it for the control
         // interface and has to pass on that it has none.
         IUnknown* objects[] = {o.pin.Get()};
         return o.page->SetObjects(1, objects);
     }},
    {"SetObjects, none with an array of garbage", Before::Page, S_OK,
     [](Objects& o) { return o.page->SetObjects(0, reinterpret_cast<IUnknown**>(&o)); }},
    {"Activate, no rectangle", Before::Page, E_POINTER,
     [](Objects& o) { return o.page->Activate(o.parent->Get(), nullptr, FALSE); }},
    {"Activate, twice", Before::PageShown, E_UNEXPECTED,
     [](Objects& o) { return o.ShowPage(); }},
    {"Deactivate, not activated", Before::Page, E_UNEXPECTED,
     [](Objects& o) { return o.page->Deactivate(); }},
    {"GetPageInfo, null", Before::Page, E_POINTER,
     [](Objects& o) { return o.page->GetPageInfo(nullptr); }},
    {"Show, not activated", Before::Page, E_UNEXPECTED,
     [](Objects& o) { return o.page->Show(SW_SHOW); }},
    {"Show, an unknown command", Before::PageShown, S_OK,
     [](Objects& o) { return o.page->Show(0xFFFFFFFF); }},
    {"Move, null", Before::PageShown, E_POINTER,
     [](Objects& o) { return o.page->Move(nullptr); }},
    {"Move, not activated", Before::Page, E_UNEXPECTED,
     [](Objects& o) {
         const RECT r{0, 0, 10, 10};
         return o.page->Move(&r);
     }},
    {"Move, an inside-out rectangle", Before::PageShown, S_OK,
     [](Objects& o) {
         // The edges are in the order left, top, right, bottom, so the width is INT_MIN - INT_MAX
         // = -4294967295. That does not fit an int and would wrap to 1 in 32 bits.
         const RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
         return o.page->Move(&r);
     }},
    {"Apply, nothing changed", Before::PageShown, S_OK,
     [](Objects& o) {
         // Makes sure of the row's premise: on a changed page Apply would have something to carry
         // out.
         EXPECT_EQ(o.page->IsPageDirty(), S_FALSE);
         return o.page->Apply();
     }},
    {"Help, null", Before::Page, E_NOTIMPL, [](Objects& o) { return o.page->Help(nullptr); }},
    {"TranslateAccelerator, null", Before::PageShown, E_NOTIMPL,
     [](Objects& o) { return o.page->TranslateAccelerator(nullptr); }},

    // --- The class factories ----------------------------------------------------------------
    {"DllGetClassObject, unknown class", Before::Stopped, CLASS_E_CLASSNOTAVAILABLE,
     [](Objects&) {
         ComPtr<IClassFactory> f;
         return GetClassObject(kUnknownClass, IID_IClassFactory, f.PutVoid());
     }},
    {"DllGetClassObject, null out", Before::Stopped, E_POINTER,
     [](Objects&) { return GetClassObject(kLineTable[0].classId, IID_IClassFactory, nullptr); }},
    {"DllGetClassObject, not a factory interface", Before::Stopped, E_NOINTERFACE,
     [](Objects&) {
         // The class is known, but IBaseFilter is an interface of the objects the factory makes
         // and not of the factory itself.
         ComPtr<IUnknown> f;
         return GetClassObject(kLineTable[0].classId, IID_IBaseFilter, f.PutVoid());
     }},
    {"CreateInstance, unknown interface", Before::Stopped, E_NOINTERFACE,
     [](Objects&) {
         ComPtr<IClassFactory> f;
         EXPECT_EQ(GetClassObject(kLineTable[0].classId, IID_IClassFactory, f.PutVoid()), S_OK);
         ComPtr<IUnknown> made;
         return f->CreateInstance(nullptr, kUnknownClass, made.PutVoid());
     }},
    {"CreateInstance, aggregation for another interface than IUnknown", Before::Stopped,
     E_NOINTERFACE,
     [](Objects& o) {
         ComPtr<IClassFactory> f;
         EXPECT_EQ(GetClassObject(kLineTable[0].classId, IID_IClassFactory, f.PutVoid()), S_OK);
         ComPtr<IBaseFilter> made;
         // COM lets an outer object ask for nothing but IUnknown on creation. IBaseFilter is an
         // interface the class does have, so the refusal is for the aggregation.
         return f->CreateInstance(o.filter.Get(), IID_IBaseFilter, made.PutVoid());
     }},
    {"LockServer, unlocked more often than locked", Before::Stopped, S_OK,
     [](Objects&) {
         ComPtr<IClassFactory> f;
         EXPECT_EQ(GetClassObject(kLineTable[0].classId, IID_IClassFactory, f.PutVoid()), S_OK);
         // This unlock has no lock before it in the row; the TRUE and the last FALSE are a pair.
         // The filter made before the row has to stream after it all the same.
         EXPECT_EQ(f->LockServer(FALSE), S_OK);
         EXPECT_EQ(f->LockServer(TRUE), S_OK);
         return f->LockServer(FALSE);
     }},
    {"CreateInstance, null out", Before::Stopped, E_POINTER,
     [](Objects&) {
         ComPtr<IClassFactory> f;
         EXPECT_EQ(GetClassObject(kLineTable[0].classId, IID_IClassFactory, f.PutVoid()), S_OK);
         return f->CreateInstance(nullptr, IID_IBaseFilter, nullptr);
     }},
};

// --- Absurd format blocks through the three methods that take a caller's type -------------

struct TypeRow {
    // One absurd type and what each of the three methods must answer to it. kTypeMethods refers to
    // the result columns by pointers to members, so a further method needs a column here and an
    // entry there.
    AbsurdType type;
    HRESULT queryAccept;
    HRESULT connect;
    HRESULT setFormat; // only the rate is taken: other fields do not matter
};

// A format block far beyond any wave format's: 2 GiB, or in a 32-bit process, which cannot
// allocate that in one piece, the 512 MiB it is sure to get.
#if defined(_WIN64)
constexpr ULONG kHugeFormatBytes = 0x80000000u;
constexpr const char* kHugeFormatName = "cbFormat 2^31";
#else
constexpr ULONG kHugeFormatBytes = 0x20000000u;
constexpr const char* kHugeFormatName = "cbFormat 2^29";
#endif

// QueryAccept and Connect refuse every one of these types, while SetFormat needs no more than a
// readable rate. In a WAVEFORMATEX the rate is in bytes 4 to 7, so a block of 8 bytes just holds
// it and gets S_OK. A length of 0 or no block at all is no wave format and gets kNoMatch, and the
// rates 0 and 0xFFFFFFFF are read and then refused.
const TypeRow kTypeRows[] = {
    {{"cbFormat 0", 0}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, kNoMatch},
    {{"cbFormat 8", 8}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"cbFormat 15", 15}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{kHugeFormatName, kHugeFormatBytes}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"nChannels 0", 18, 0}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"nSamplesPerSec 0", 18, 2, 0}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
    {{"nSamplesPerSec 0xFFFFFFFF", 18, 2, 0xFFFFFFFF},
     S_FALSE,
     VFW_E_TYPE_NOT_ACCEPTED,
     VFW_E_TYPE_NOT_ACCEPTED},
    {{"wBitsPerSample 0", 18, 2, 48000, 0}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"wBitsPerSample 7", 18, 2, 48000, 7}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"wBitsPerSample 64", 18, 2, 48000, 64}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, S_OK},
    {{"no block", 18, 2, 48000, 16, true}, S_FALSE, VFW_E_TYPE_NOT_ACCEPTED, kNoMatch},
};

// A method under test with the column of TypeRow that holds its expected result, so that one loop
// can run every type through every method.
struct TypeMethod {
    const char* name;
    HRESULT TypeRow::*expected;
    HRESULT (*call)(Objects&, AM_MEDIA_TYPE*);
};

const TypeMethod kTypeMethods[] = {
    {"QueryAccept", &TypeRow::queryAccept,
     [](Objects& o, AM_MEDIA_TYPE* t) { return o.pin->QueryAccept(t); }},
    {"Connect", &TypeRow::connect,
     [](Objects& o, AM_MEDIA_TYPE* t) {
         // A new sink for each call, so that an earlier refusal cannot have left anything in the
         // peer.
         auto sink = test::TestSink::Create();
         const HRESULT hr = o.pin->Connect(sink->InputPin(), t);
         ComPtr<IPin> peer;
         // A refused connection must leave our pin free; otherwise the buffer streamed after the
         // row could not be connected either.
         EXPECT_EQ(o.pin->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
         return hr;
     }},
    {"SetFormat", &TypeRow::setFormat,
     [](Objects& o, AM_MEDIA_TYPE* t) {
         const HRESULT hr = o.Pin<IAMStreamConfig>()->SetFormat(t);
         // The rate of these requests is the current one, or refused.
         AM_MEDIA_TYPE* now = nullptr;
         // GetFormat gives out a copy that the caller owns, which is why the block and the
         // structure are freed below.
         EXPECT_EQ(o.Pin<IAMStreamConfig>()->GetFormat(&now), S_OK);
         EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(now->pbFormat)->nSamplesPerSec, 48000u);
         // Holds for the request with no channels too: SetFormat answers it with S_OK, takes the
         // rate and leaves the two channels alone.
         EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(now->pbFormat)->nChannels, 2);
         CoTaskMemFree(now->pbFormat);
         CoTaskMemFree(now);
         return hr;
     }},
};

// Results are compared as text so that a failed check prints the code as it is known, E_POINTER as
// 0x80004003 and not as a negative number. Ten characters and the terminator fit the 16 bytes.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Takes each row through the same steps: Prepare builds the state, the call is checked, Undo takes
// the state down, and ExpectStreamsOneBuffer uses the same filter once more. This last step shows
// damage that the result of the call alone would not.
class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(com_.Result());
        ASSERT_NE(Module().Handle(), nullptr);
        // Line 1 registered, as after installation; the control rows look it up.
        ASSERT_EQ(Module().Register(), S_OK);
    }

    // Runs one call on fresh objects brought to the setup, checks its result, then streams.
    template <typename Call>
    void RunRow(const std::string& name, Before setup, HRESULT expected, Call call) {
        SCOPED_TRACE(name);
        // An activated page needs a window, so without a display these rows are passed over with a
        // message and do not fail; the page rows that never activate it still run.
        if (setup == Before::PageShown && !pagetest::HasDisplay()) {
            std::printf("skipped without a display: %s\n", name.c_str());
            return;
        }
        Objects o;
        // An ASSERT leaves only the function it stands in, so the wrapper is needed to end the row
        // too. The rows after it still run.
        ASSERT_NO_FATAL_FAILURE(Prepare(setup, o));
        // EXPECT and not ASSERT: after a wrong result the objects still have to be taken down, or
        // a page would stay active and a filter running.
        EXPECT_EQ(Hex(call(o)), Hex(expected));
        ASSERT_NO_FATAL_FAILURE(Undo(o));
        ExpectStreamsOneBuffer(o);
    }

    // The states build on each other: a running filter is connected first, and a shown page first
    // gets its site and its object. Each step is asserted, so a row never makes its call from a
    // state it did not ask for.
    void Prepare(Before setup, Objects& o) {
        o.filter = Create<IBaseFilter>(kLineTable[0].classId);
        ASSERT_TRUE(o.filter);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(o.filter->EnumPins(pins.Put()), S_OK);
        ASSERT_EQ(pins->Next(1, o.pin.Put(), nullptr), S_OK);
        o.site = &site_;
        o.parent = &parent_;
        if (setup == Before::Connected || setup == Before::Running) {
            o.sink = test::TestSink::Create();
            // Without a type from the caller, the two pins agree on one by themselves.
            ASSERT_EQ(o.pin->Connect(o.sink->InputPin(), nullptr), S_OK);
        }
        if (setup == Before::Running) {
            ASSERT_EQ(o.filter->Run(0), S_OK);
        }
        if (setup == Before::Page || setup == Before::PageShown) {
            o.page = Create<IPropertyPage>(kPropertyPageClassId);
            ASSERT_TRUE(o.page);
            ASSERT_EQ(o.page->SetPageSite(&site_), S_OK);
            // The page gets the filter itself, from which it can query the control interface; the
            // rows on SetObjects then try to put something else in its place.
            IUnknown* objects[] = {o.filter.Get()};
            ASSERT_EQ(o.page->SetObjects(1, objects), S_OK);
        }
        if (setup == Before::PageShown) {
            ASSERT_EQ(o.ShowPage(), S_OK);
        }
    }

    // Back to a stopped, unconnected filter with no page.
    void Undo(Objects& o) {
        if (o.page) {
            // The result is not checked because it depends on the row: a page that was never
            // activated answers E_UNEXPECTED, as a row above expects.
            o.page->Deactivate();
            // Taking the object and the site away makes the page let go of the filter and of site_
            // before its last reference is dropped.
            EXPECT_EQ(o.page->SetObjects(0, nullptr), S_OK);
            EXPECT_EQ(o.page->SetPageSite(nullptr), S_OK);
            o.page.Reset();
        }
        // Checked after the page is released, so a reference to the site that the page took and
        // did not give back shows here, in the row that caused it.
        EXPECT_EQ(site_.refs, 0);
        // Must come before the disconnects, since a running pin refuses them with
        // VFW_E_NOT_STOPPED. For a row that never ran the filter, Stop still has to give S_OK.
        ASSERT_EQ(o.filter->Stop(), S_OK);
        if (o.sink) {
            // Disconnect undoes one side of a connection only, so both pins are told. S_OK and not
            // S_FALSE from our pin also shows that the bad call did not break the connection.
            EXPECT_EQ(o.pin->Disconnect(), S_OK);
            EXPECT_EQ(o.sink->InputPin()->Disconnect(), S_OK);
        }
    }

    // The filter connects with its offered type and delivers a 10-ms buffer of silence (no host
    // publishes here), stamped one buffer long.
    void ExpectStreamsOneBuffer(Objects& o) {
        // A sink of its own, so the samples counted and read here cannot come from the row's
        // connection.
        auto sink = test::TestSink::Create();
        ASSERT_EQ(Hex(o.pin->Connect(sink->InputPin(), nullptr)), Hex(S_OK));
        const AM_MEDIA_TYPE t = sink->ConnectionType();
        EXPECT_TRUE(IsEqualGUID(t.majortype, MEDIATYPE_Audio));
        EXPECT_EQ(t.cbFormat, 18u);
        EXPECT_EQ(t.lSampleSize, 4u);
        ASSERT_EQ(o.filter->Run(0), S_OK);
        // Kept for later, so that the filter is stopped and disconnected even when no sample came.
        // Asserting it here would leave a running filter to be released.
        const bool arrived = sink->WaitForSamples(1, 5000);
        EXPECT_EQ(o.filter->Stop(), S_OK);
        EXPECT_EQ(o.pin->Disconnect(), S_OK);
        EXPECT_EQ(sink->InputPin()->Disconnect(), S_OK);
        ASSERT_TRUE(arrived);
        const test::ReceivedSample s = sink->Samples().front();
        // 10 ms at 48000 Hz are 480 frames, and 480 frames of 4 bytes are 1920. The buffer itself
        // may be larger than the audio in it, hence the weaker check of size.
        EXPECT_EQ(s.length, 1920);
        EXPECT_GE(s.size, 1920);
        ASSERT_EQ(s.timeResult, S_OK);
        // Stream times count in units of 100 ns, so 100000 of them are the same 10 ms.
        EXPECT_EQ(s.stop - s.start, 100000);
        EXPECT_TRUE(s.syncPoint);
        // Counts the zeros and does not look for other values, so missing bytes fail as well: one
        // byte of sound in 1920 gives 1919.
        EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), 0), 1920);
    }

    // Members are built in this order and destroyed in reverse, so COM is initialised before the
    // window and the site exist and closed after they are gone. The row's own objects are local to
    // RunRow and released earlier still.
    win::ComInit com_{COINIT_APARTMENTTHREADED};
    pagetest::ParentWindow parent_;
    pagetest::TestPageSite site_;
};

// A single test for both tables, so the rows run in table order in one process and on one loaded
// module. The name traced in RunRow tells which of them a failure belongs to.
TEST_F(BadInput, EveryMethodAnswersExactlyAndTheFilterStillStreams) {
    for (const Row& row : kRows) {
        RunRow(row.name, row.setup, row.expected, row.call);
    }
    for (const TypeRow& row : kTypeRows) {
        // Every type meets every method: 11 types and 3 methods make 33 runs, each on a new
        // filter, so a rate taken by one SetFormat cannot reach the next run.
        for (const TypeMethod& method : kTypeMethods) {
            RunRow(std::string(method.name) + ", " + row.type.name, Before::Stopped,
                   row.*method.expected, [&](Objects& o) {
                       // The request is built inside the call and freed when it returns, so at
                       // most one of the huge blocks is reserved at a time, and the filter streams
                       // afterwards with the caller's type already gone. The lambda may capture
                       // here because RunRow takes any callable.
                       RequestType request(row.type);
                       return method.call(o, &request.type);
                   });
        }
    }
}

} // namespace
} // namespace ob
