// The module registered with regsvr32 in the build's Wine prefix, driven as capture
// applications drive it: through the device enumerator, the graph manager, the capture graph
// builder and the control interface.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ObAudioCapture64Control.h"
#include "obaudio/host_publisher.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"
#include "tests/filter/device_list.h"
#include "tests/filter/module_fixture.h"
#include "tests/support/test_sink.h"

namespace ob {
namespace {

using test::ClassKey;
using test::KeyExists;
using test::ReadString;
using win::ComPtr;

// Returns a reference into kLineTable, so the registration test can keep the address of the
// result. The index is not range checked, so callers stay below kLineCount.
const CLSID& LineClass(int i) {
    return kLineTable[i].classId;
}
// Indices here start at 0 while the test names and comments count lines from 1: LineName(2)
// belongs to line three.
std::wstring LineName(int i) {
    return kLineTable[i].friendlyName;
}
// The DirectShow filters category.
std::wstring FiltersInstanceKey(const CLSID& clsid) {
    return ClassKey(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + test::GuidText(clsid);
}

// An entry counts when both its name and its class match, so one with the line's name but another
// class does not. Entries without a readable class are passed over.
bool Listed(int line) {
    for (const auto& e : test::FindDevices(CLSID_AudioInputDeviceCategory, LineName(line))) {
        if (e.clsid && IsEqualCLSID(*e.clsid, LineClass(line))) {
            return true;
        }
    }
    return false;
}

// Goes through COM's class lookup, so it depends on the module's class entries being registered.
// The HRESULT is dropped; a failure shows as an empty pointer.
ComPtr<IBaseFilter> CreateLine(int line) {
    ComPtr<IBaseFilter> f;
    CoCreateInstance(LineClass(line), nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, f.PutVoid());
    return f;
}

// Takes the first pin the filter enumerates without asking for its direction, so it relies on the
// capture pin coming first. The capture graph builder test checks that this is the pin FindPin
// gives.
ComPtr<IPin> OutputPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (SUCCEEDED(filter->EnumPins(pins.Put()))) {
        pins->Next(1, pin.Put(), nullptr);
    }
    return pin;
}

// The QueryInterface result is dropped: a filter without the control interface gives an empty
// pointer.
ComPtr<IOBAudioCapture64Control> Control(IBaseFilter* filter) {
    ComPtr<IOBAudioCapture64Control> c;
    filter->QueryInterface(IID_IOBAudioCapture64Control, c.PutVoid());
    return c;
}

// The COM initialization is a member rather than a local of SetUp, so it outlives the interface
// pointers a test body holds.
class Module : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(com_.Result());
        // Several tests take the class entries out of the registry. Registering again before the
        // body runs keeps the tests independent of their order, even after one that failed
        // halfway.
        test::EnsureRegistered();
    }
    win::ComInit com_;
};

// --- Registration ----------------------------------------------------------------------------

TEST_F(Module, RegistrationWroteTheServerEntriesOfAllFiveClasses) {
    // Parallel to classes below, index by index, with the property page last. The names are
    // written out instead of taken from kLineTable, so the check does not lean on the table it
    // covers.
    const wchar_t* names[] = {L"Obrisk Audio Capture x64", L"Obrisk Audio Capture x64 (Line:2)",
                              L"Obrisk Audio Capture x64 (Line:3)",
                              L"Obrisk Audio Capture x64 (Line:4)", L"ObAudioCapture Props"};
    const CLSID* classes[] = {&LineClass(0), &LineClass(1), &LineClass(2), &LineClass(3),
                              &kPropertyPageClassId};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::wstring key = ClassKey(*classes[i]);
        EXPECT_EQ(ReadString(key, nullptr), names[i]);
        // Windows paths ignore case, so the registered path is compared that way. The text after
        // the comparison prints the path found, since a failed comparison alone would show just a
        // number.
        EXPECT_EQ(_wcsicmp(ReadString(key + L"\\InprocServer32", nullptr).c_str(),
                           test::ModulePathW().c_str()),
                  0)
            << ReadString(key + L"\\InprocServer32", nullptr);
        EXPECT_EQ(ReadString(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    }
    for (int i = 0; i < kLineCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadString(FiltersInstanceKey(LineClass(i)), L"FriendlyName"), LineName(i));
    }
    // The property page is a COM class but not a filter, so it has server entries and no place in
    // the filters category.
    EXPECT_FALSE(KeyExists(FiltersInstanceKey(kPropertyPageClassId)));
}

TEST_F(Module, TheDeviceEnumeratorListsLineOneAsAnAudioInput) {
    EXPECT_TRUE(Listed(0));
    EXPECT_FALSE(Listed(1));
}

// Takes the route of a capture application's device list, from the category entry through the
// moniker to the filter, where CreateLine starts from a class already known.
TEST_F(Module, BindingTheMonikerCreatesALineOneFilter) {
    auto found = test::FindDevices(CLSID_AudioInputDeviceCategory, LineName(0));
    ASSERT_FALSE(found.empty());
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(found[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()),
              S_OK);
    CLSID clsid = {};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, LineClass(0)));
    int32_t version = 0;
    // The control interface answers 1 for success, not S_OK, so its calls are compared with 1
    // throughout these tests.
    EXPECT_EQ(Control(filter.Get())->GetValue(CmdFilterVersion, &version), 1);
    EXPECT_EQ(version, 411);
}

TEST_F(Module, ExportsComeInTheirOrdinalOrder) {
    test::LoadedModule m;
    ASSERT_NE(m.Handle(), nullptr);
    const char* names[] = {"DllCanUnloadNow", "DllGetClassObject", "DllMain", "DllRegisterServer",
                           "DllUnregisterServer"};
    // Ordinals start at 1 and the array at 0, so ordinal 3 must lead to the same address as
    // "DllMain".
    for (int ordinal = 1; ordinal <= 5; ++ordinal) {
        SCOPED_TRACE(names[ordinal - 1]);
        FARPROC byName = GetProcAddress(m.Handle(), names[ordinal - 1]);
        // Without this check a missing export could pass, because two null addresses compare equal
        // below.
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(GetProcAddress(m.Handle(), MAKEINTRESOURCEA(ordinal)), byName);
    }
}

TEST_F(Module, ClassFactoriesServeTheFiveClassesOnly) {
    // Declared first so that it is destroyed last: the factories and filters below run code of
    // this module and must be released before it.
    test::LoadedModule m;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // Calling the export directly leaves the registry out, so this tests the module's own class
    // table and not its registration.
    auto get = test::Export<GetClassObject>(m.Handle(), "DllGetClassObject");
    ASSERT_NE(get, nullptr);
    for (int i = 0; i < kLineCount; ++i) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(get(LineClass(i), IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        CLSID clsid = {};
        filter->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(clsid, LineClass(i)));
    }
    ComPtr<IClassFactory> page;
    EXPECT_EQ(get(kPropertyPageClassId, IID_IClassFactory, page.PutVoid()), S_OK);
    // A class the module does not have. It must be refused with the code COM defines for this, not
    // with a general failure.
    const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    ComPtr<IClassFactory> none;
    EXPECT_EQ(get(other, IID_IClassFactory, none.PutVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

// --- The control interface -------------------------------------------------------------------

TEST_F(Module, SetValueRegistersAndUnregistersALineAndLineOneRestoresTheClasses) {
    auto filter = CreateLine(0);
    ASSERT_TRUE(filter);
    auto control = Control(filter.Get());
    ASSERT_TRUE(control);

    // The record carries the class in and the answer out. The result is set to -1 before the calls
    // checked here, so an answer left unwritten cannot pass for 0 or 1.
    LineRecord r = {LineClass(2), -1};
    // The return value says the command was carried out and r.result holds its answer, so a line
    // that is not registered gives 1 here and 0 in the record.
    EXPECT_EQ(control->GetValue(CmdIsLineRegistered, &r), 1);
    EXPECT_EQ(r.result, 0);

    r.result = -1;
    ASSERT_EQ(control->SetValue(CmdRegisterLine, &r), 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(Listed(2));
    r.result = -1;
    EXPECT_EQ(control->GetValue(CmdIsLineRegistered, &r), 1);
    EXPECT_EQ(r.result, 1);

    // Unregistering removes the line and the class entries of the whole module.
    r.result = -1;
    ASSERT_EQ(control->SetValue(CmdUnregisterLine, &r), 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(Listed(2));
    r.result = -1;
    EXPECT_EQ(control->GetValue(CmdIsLineRegistered, &r), 1);
    EXPECT_EQ(r.result, 0);
    for (int i = 0; i < kLineCount; ++i) {
        EXPECT_FALSE(KeyExists(ClassKey(LineClass(i))));
        EXPECT_FALSE(KeyExists(FiltersInstanceKey(LineClass(i))));
    }
    EXPECT_FALSE(KeyExists(ClassKey(kPropertyPageClassId)));

    // Line 1's command puts the classes back; line 3 stays out.
    LineRecord one = {LineClass(0), -1};
    // The control interface obtained at the start still works, since the filter is already in
    // memory. CreateLine could not be used here: the class entries it needs were just removed.
    ASSERT_EQ(control->SetValue(CmdRegisterLine, &one), 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(KeyExists(ClassKey(LineClass(2)) + L"\\InprocServer32"));
    EXPECT_TRUE(KeyExists(ClassKey(kPropertyPageClassId) + L"\\InprocServer32"));
    EXPECT_TRUE(Listed(0));
    EXPECT_FALSE(Listed(2));
}

TEST_F(Module, SetValueWithAForeignClassActsOnLineOneWithItsOwnClass) {
    auto filter = CreateLine(0);
    ASSERT_TRUE(filter);
    auto control = Control(filter.Get());
    ASSERT_TRUE(control);
    const CLSID foreign = {
        0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
    // Searches the whole category by class whatever the entry's name, because Listed would miss
    // the foreign class under another name.
    auto categoryHas = [](const CLSID& clsid) {
        for (const auto& e : test::ListCategory(CLSID_AudioInputDeviceCategory)) {
            if (e.clsid && IsEqualCLSID(*e.clsid, clsid)) {
                return true;
            }
        }
        return false;
    };

    LineRecord r = {foreign, -1};
    ASSERT_EQ(control->SetValue(CmdRegisterLine, &r), 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(Listed(0));
    EXPECT_EQ(test::FindDevices(CLSID_AudioInputDeviceCategory, LineName(0)).size(), 1u);
    EXPECT_FALSE(categoryHas(foreign));
    // The enumerator's entry for line 1 still makes line 1's filter.
    for (const auto& e : test::FindDevices(CLSID_AudioInputDeviceCategory, LineName(0))) {
        ComPtr<IBaseFilter> bound;
        ASSERT_HRESULT_SUCCEEDED(
            e.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, bound.PutVoid()));
        CLSID clsid = {};
        bound->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualCLSID(clsid, LineClass(0)));
    }

    // Command 11 with it takes line 1 out, and nothing of the foreign class is left.
    r.result = -1;
    ASSERT_EQ(control->SetValue(CmdUnregisterLine, &r), 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_FALSE(Listed(0));
    EXPECT_FALSE(categoryHas(foreign));

    LineRecord one = {LineClass(0), -1};
    ASSERT_EQ(control->SetValue(CmdRegisterLine, &one), 1);
    EXPECT_EQ(one.result, 1);
    EXPECT_TRUE(Listed(0));
}

TEST_F(Module, DllUnregisterServerRemovesEveryEntry) {
    test::LoadedModule m;
    auto filter = CreateLine(0);
    LineRecord r = {LineClass(1), -1};
    ASSERT_EQ(Control(filter.Get())->SetValue(CmdRegisterLine, &r), 1);
    r.clsid = LineClass(3);
    ASSERT_EQ(Control(filter.Get())->SetValue(CmdRegisterLine, &r), 1);
    ASSERT_TRUE(Listed(1));
    ASSERT_TRUE(Listed(3));

    EXPECT_EQ(m.Unregister(), S_OK);
    for (int i = 0; i < kLineCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(KeyExists(ClassKey(LineClass(i))));
        EXPECT_FALSE(KeyExists(FiltersInstanceKey(LineClass(i))));
        EXPECT_TRUE(test::FindDevices(CLSID_AudioInputDeviceCategory, LineName(i)).empty());
    }
    EXPECT_FALSE(KeyExists(ClassKey(kPropertyPageClassId)));

    // Without line 1 in the category the result is the mapper's for line 1, and the other
    // lines are removed all the same.
    ASSERT_HRESULT_SUCCEEDED(test::AddCategoryEntry(CLSID_AudioInputDeviceCategory, LineName(2),
                                                    LineName(2), LineClass(2)));
    ASSERT_TRUE(Listed(2));
    EXPECT_EQ(m.Unregister(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Listed(2));

    EXPECT_EQ(m.Register(), S_OK);
    EXPECT_TRUE(Listed(0));
    EXPECT_TRUE(KeyExists(ClassKey(LineClass(0)) + L"\\InprocServer32"));
}

// --- Graphs ----------------------------------------------------------------------------------

// A graph of the system's graph manager with a line's filter and a sink of the tests' own.
struct Graph {
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> source;
    ComPtr<test::TestSink> sink;

    // Keeps both filters, adds them to a new graph and connects them, returning the first failure.
    // The control member is filled once the graph manager exists, so after an early failure it
    // stays empty and the destructor skips it.
    HRESULT Build(ComPtr<IBaseFilter> src, const test::SinkOptions& options = {}) {
        source = std::move(src);
        sink = test::TestSink::Create(options);
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGraphBuilder, builder.PutVoid());
        if (FAILED(hr)) {
            return hr;
        }
        builder.As(control);
        if (FAILED(hr = builder->AddFilter(source.Get(), L"Source")) ||
            FAILED(hr = builder->AddFilter(sink.Get(), L"Sink"))) {
            return hr;
        }
        // ConnectDirect puts no converter between the pins, so the sink receives exactly what the
        // source delivers. The null type leaves the format to the two pins.
        return builder->ConnectDirect(OutputPin(source.Get()).Get(), sink->InputPin(), nullptr);
    }
    // Stops the graph before the members release it and its filters. This also covers a test that
    // leaves through a failed ASSERT, or ends while the graph still runs.
    ~Graph() {
        if (control) {
            control->Stop();
        }
    }
};

ComPtr<IAMStreamConfig> StreamConfig(IBaseFilter* filter) {
    ComPtr<IAMStreamConfig> config;
    // IAMStreamConfig is asked of the output pin and not of the filter, as DirectShow places it
    // there.
    OutputPin(filter).As(config);
    return config;
}

HRESULT SetRate(IBaseFilter* filter, uint32_t rate) {
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = StreamConfig(filter)->GetFormat(&type);
    if (FAILED(hr)) {
        return hr;
    }
    // Changes the rate alone. The other fields, nAvgBytesPerSec among them, go back to SetFormat
    // as GetFormat gave them.
    reinterpret_cast<WAVEFORMATEX*>(type->pbFormat)->nSamplesPerSec = rate;
    hr = StreamConfig(filter)->SetFormat(type);
    // GetFormat hands both blocks to the caller. The format block goes first because its pointer
    // is inside the type, and hr already holds SetFormat's answer.
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);
    return hr;
}

// Whether a sample holds the host's ramp: 16-bit stereo whose left samples rise by one per
// frame, and something other than silence. While the stream stretches or compresses (99 to 102
// percent) the interpolated steps are 0, 1 or 2.
bool HoldsRamp(const test::ReceivedSample& s) {
    // A frame is 4 bytes, two 16-bit channels. One frame has no step to judge, so at least two are
    // needed.
    const size_t frames = s.bytes.size() / 4;
    if (frames < 2) {
        return false;
    }
    auto left = [&](size_t i) {
        int16_t v;
        std::memcpy(&v, &s.bytes[i * 4], 2);
        return static_cast<uint16_t>(v);
    };
    bool nonzero = false;
    for (size_t i = 1; i < frames; ++i) {
        // The difference is taken modulo 65536, so the ramp may wrap: from 65535 to 0 is a step of
        // 1. A fall by one becomes 65535 and is refused.
        const uint16_t step = static_cast<uint16_t>(left(i) - left(i - 1));
        if (step > 2) {
            return false;
        }
        // Silence has steps of 0 and would pass the check above, so a sample also needs a left
        // value other than zero.
        nonzero |= left(i) != 0;
    }
    return nonzero;
}

// Samples of one buffer each, stamped one buffer duration long, abutting unless marked as a
// discontinuity.
void ExpectPacedSamples(const std::vector<test::ReceivedSample>& samples, long bytes) {
    // A failed ASSERT in this helper leaves the helper and not the test, so the caller goes on
    // after it.
    ASSERT_FALSE(samples.empty());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& s = samples[i];
        EXPECT_EQ(s.length, bytes);
        EXPECT_GE(s.size, bytes);
        ASSERT_EQ(s.timeResult, S_OK);
        // Reference time counts 100 ns units, so 100000 is 10 ms. At 48000 Hz that is 480 frames
        // of 4 bytes, 1920 bytes; at 44100 Hz it is 441 frames, 1764 bytes.
        EXPECT_EQ(s.stop - s.start, 100000);
        EXPECT_TRUE(s.syncPoint);
        if (i > 0 && !s.discontinuity) {
            EXPECT_EQ(s.start, samples[i - 1].stop);
        }
    }
}

// Counts samples, not frames. Silent samples add nothing, so the result tells how many buffers
// carried the host's audio.
size_t CountRamps(const std::vector<test::ReceivedSample>& samples) {
    size_t n = 0;
    for (const auto& s : samples) {
        n += HoldsRamp(s) ? 1 : 0;
    }
    return n;
}

TEST_F(Module, CaptureGraphBuilderFindsTheCapturePinAndConnectsIt) {
    auto source = CreateLine(0);
    ASSERT_TRUE(source);
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IGraphBuilder, graph.PutVoid()));
    ComPtr<ICaptureGraphBuilder2> capture;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr,
                                              CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                              capture.PutVoid()));
    ASSERT_EQ(capture->SetFiltergraph(graph.Get()), S_OK);
    ASSERT_EQ(graph->AddFilter(source.Get(), L"Source"), S_OK);
    auto sink = test::TestSink::Create();
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"Sink"), S_OK);

    ComPtr<IPin> pin;
    ASSERT_EQ(capture->FindPin(source.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                               FALSE, 0, pin.Put()),
              S_OK);
    EXPECT_EQ(pin.Get(), OutputPin(source.Get()).Get());
    // The source has no preview pin, so asking for that category must fail and not fall back to
    // the capture pin.
    ComPtr<IPin> preview;
    EXPECT_HRESULT_FAILED(capture->FindPin(source.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW,
                                           &MEDIATYPE_Audio, FALSE, 0, preview.Put()));

    // The null argument means no filter in between: the builder has to bring the capture pin to
    // the sink.
    ASSERT_HRESULT_SUCCEEDED(capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                                                   source.Get(), nullptr, sink.Get()));
    ComPtr<IPin> upstream;
    // Asserted before the type is read, because ConnectionType is valid only while the pin is
    // connected.
    ASSERT_EQ(sink->InputPin()->ConnectedTo(upstream.Put()), S_OK);
    const AM_MEDIA_TYPE t = sink->ConnectionType();
    EXPECT_TRUE(IsEqualGUID(t.majortype, MEDIATYPE_Audio));
    EXPECT_TRUE(IsEqualGUID(t.subtype, MEDIASUBTYPE_PCM));
    // 18 is the size of a WAVEFORMATEX with its cbSize field; the shorter 16-byte PCM form would
    // fail here.
    EXPECT_EQ(t.cbFormat, 18u);
}

TEST_F(Module, AGraphStreamsTheHostsAudioAt48000AndAfterSetFormatAt44100) {
    struct Case {
        uint32_t rate;
        long bytes;
    };
    for (const Case c : {Case{48000, 1920}, Case{44100, 1764}}) {
        SCOPED_TRACE(c.rate);
        // The table is built while no host runs, so SetFormat chooses the rate.
        auto source = CreateLine(0);
        ASSERT_TRUE(source);
        ASSERT_EQ(SetRate(source.Get(), c.rate), S_OK);
        Graph g;
        ASSERT_EQ(g.Build(source), S_OK);
        const AM_MEDIA_TYPE t = g.sink->ConnectionType();
        EXPECT_EQ(t.lSampleSize, 4u);

        test::HostProcess host;
        // obhost counts lines from 1, so 1 here serves the filter of CreateLine(0).
        // HostPublisher::Publish in the next test takes the index from 0.
        ASSERT_TRUE(host.Start(1, "--rate " + std::to_string(c.rate) + " --signal ramp"));
        ASSERT_HRESULT_SUCCEEDED(g.control->Run());
        // The header appears before the host sets its ready flag, so the first attempts may
        // find it not ready: wait for the host's audio rather than for a number of buffers.
        ASSERT_TRUE(g.sink->WaitForSamples(60, 5000));
        // Waits up to 250 times 20 ms, about 5 seconds, for 20 samples with the ramp, and ends as
        // soon as they are there.
        for (int i = 0; i < 250 && CountRamps(g.sink->Samples()) < 20; ++i) {
            Sleep(20);
        }
        ASSERT_EQ(g.control->Stop(), S_OK);
        const auto samples = g.sink->Samples();
        ExpectPacedSamples(samples, c.bytes);
        EXPECT_GE(CountRamps(samples), 20u);
    }
}

TEST_F(Module, LineThreeLinksTheHeaderOfLineIndexTwo) {
    host::HostPublisher host;
    // This host lives in the test's own process and publishes under index 2, which the filter of
    // CreateLine(2) has to find.
    ASSERT_EQ(host.Publish(2, host::PublishedFormat{}), host::PublishError::None);
    host.SetReady(true);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        std::vector<uint8_t> buffer(1920);
        uint64_t frame = 0;
        while (writing) {
            // One pass fills 480 frames, 10 ms at 48000 Hz. The frame counter runs on across
            // buffers, so the ramp has no break between writes, and its wrap at 16 bits is a
            // normal step for HoldsRamp.
            for (size_t i = 0; i < buffer.size(); i += 4, ++frame) {
                const int16_t v = static_cast<int16_t>(frame);
                std::memcpy(&buffer[i], &v, 2);
                std::memcpy(&buffer[i + 2], &v, 2);
            }
            host.Write(buffer.data(), static_cast<uint32_t>(buffer.size()));
            Sleep(10);
        }
    });

    Graph g;
    ASSERT_EQ(g.Build(CreateLine(2)), S_OK);
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    ASSERT_TRUE(g.sink->WaitForSamples(40, 5000));
    // The filter counts as a reader while the graph runs, and the count must be back at 0 after
    // the stop below.
    EXPECT_EQ(host.ReaderCount(), 1);
    // The client name is the executable that loaded the filter, here the test program itself, so
    // renaming the test target breaks this line.
    EXPECT_EQ(host.ClientName(), "filter_module_tests.exe");
    EXPECT_GE(CountRamps(g.sink->Samples()), 5u);
    ASSERT_EQ(g.control->Stop(), S_OK);
    EXPECT_EQ(host.ReaderCount(), 0);
    writing = false;
    // The writer uses host, writing and g's neighbours by reference, so it has to end before they
    // leave scope.
    writer.join();
}

// --- Robustness against the ways applications drive a source -----------------------------

TEST_F(Module, ConnectsAndStreamsWhateverTheSinkOffersOfAllocators) {
    struct Case {
        const char* name;
        test::SinkOptions options;
    };
    test::SinkOptions noAllocator;
    noAllocator.offerAllocator = false;
    noAllocator.requirementsResult = E_NOTIMPL;
    test::SinkOptions dontCare;
    dontCare.offerAllocator = true;
    dontCare.requirementsResult = S_OK;
    // In allocator requirements -1 is the usual way to say that a value does not matter. The
    // source must not take it as a count or a size.
    dontCare.requirements = {-1, -1, -1, -1};
    test::SinkOptions zeros;
    zeros.offerAllocator = true;
    zeros.requirementsResult = S_OK;
    test::SinkOptions failing;
    failing.offerAllocator = true;
    failing.requirementsResult = E_FAIL;
    for (const Case& c :
         {Case{"no allocator, no requirements", noAllocator},
          Case{"don't-care requirements", dontCare}, Case{"zero requirements", zeros},
          Case{"failing requirements", failing}}) {
        SCOPED_TRACE(c.name);
        Graph g;
        ASSERT_EQ(g.Build(CreateLine(0), c.options), S_OK);
        // The allocator the source announced to the sink, whether it came from the sink or the
        // source made its own.
        auto allocator = g.sink->NotifiedAllocator();
        ASSERT_TRUE(allocator);
        ALLOCATOR_PROPERTIES p = {};
        ASSERT_EQ(allocator->GetProperties(&p), S_OK);
        // The same four buffers of 1920 bytes are expected in all the cases. An alignment of at
        // least 1 shows that the zeros and the -1 were not passed through.
        EXPECT_EQ(p.cBuffers, 4);
        EXPECT_EQ(p.cbBuffer, 1920);
        EXPECT_GE(p.cbAlign, 1);
        // No host on line 1 here: silence, paced all the same.
        ASSERT_HRESULT_SUCCEEDED(g.control->Run());
        ASSERT_TRUE(g.sink->WaitForSamples(10, 5000));
        ASSERT_EQ(g.control->Stop(), S_OK);
        const auto samples = g.sink->Samples();
        ExpectPacedSamples(samples, 1920);
        for (const auto& s : samples) {
            // The sink keeps up to 8192 bytes of a sample, so all 1920 are here and all have to be
            // zero.
            EXPECT_EQ(std::count(s.bytes.begin(), s.bytes.end(), 0), 1920);
        }
    }
}

TEST_F(Module, RunAndPauseReturnAtOnceForALiveSource) {
    Graph g;
    ASSERT_EQ(g.Build(CreateLine(0)), S_OK);
    ASSERT_HRESULT_SUCCEEDED(g.control->Pause());
    OAFilterState s = State_Stopped;
    // VFW_S_CANT_CUE is a success code: a live source has no data to give while paused, and this
    // tells the graph not to wait for it.
    EXPECT_EQ(g.control->GetState(1000, &s), VFW_S_CANT_CUE);
    EXPECT_EQ(s, State_Paused);
    // Paused: no samples.
    Sleep(100);
    EXPECT_TRUE(g.sink->Samples().empty());

    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    EXPECT_EQ(g.control->GetState(1000, &s), S_OK);
    EXPECT_EQ(s, State_Running);
    EXPECT_TRUE(g.sink->WaitForSamples(5, 5000));
}

TEST_F(Module, StopFromAnotherThreadEndsTheStreamWhileTheThreadWaits) {
    // The streaming thread waits in two different places, for a buffer's due time while running
    // and for the run while paused. Stop has to wake it from both.
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running, waiting for the due time" : "paused, waiting for run");
        Graph g;
        ASSERT_EQ(g.Build(CreateLine(0)), S_OK);
        if (running) {
            ASSERT_HRESULT_SUCCEEDED(g.control->Run());
            ASSERT_TRUE(g.sink->WaitForSamples(3, 5000));
        } else {
            ASSERT_HRESULT_SUCCEEDED(g.control->Pause());
            // Gives the streaming thread time to reach its wait, as no sample arrives while paused
            // to show that it has.
            Sleep(50);
        }
        HRESULT stopped = E_FAIL;
        auto began = std::chrono::steady_clock::now();
        std::thread other([&] {
            win::ComInit com;
            stopped = g.control->Stop();
        });
        // The join comes before stopped is read, so the other thread's write is complete by then.
        other.join();
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(stopped, S_OK);
        EXPECT_LT(took, std::chrono::seconds(2));
        FILTER_STATE s = State_Running;
        // Asks the source filter itself and not the graph, with no time to wait, so the filter
        // must be stopped already when Stop returns.
        EXPECT_EQ(g.source->GetState(0, &s), S_OK);
        EXPECT_EQ(s, State_Stopped);
        const size_t count = g.sink->Samples().size();
        Sleep(50);
        // A sample arriving after the stop would mean that the streaming thread was still
        // delivering.
        EXPECT_EQ(g.sink->Samples().size(), count);
    }
}

TEST_F(Module, SetFormatAfterConnectingNeverOverrunsTheConnectionsBuffers) {
    Graph g;
    ASSERT_EQ(g.Build(CreateLine(0)), S_OK);
    // While running the change waits for a stop; once stopped it is taken, without a
    // reconnection, so the allocator still holds 1920-byte buffers.
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    EXPECT_EQ(SetRate(g.source.Get(), 96000), VFW_E_NOT_STOPPED);
    ASSERT_EQ(g.control->Stop(), S_OK);
    // At 96000 Hz 10 ms would take 3840 bytes, twice what the connection's buffers hold.
    ASSERT_EQ(SetRate(g.source.Get(), 96000), S_OK);
    const size_t before = g.sink->Samples().size();
    ASSERT_HRESULT_SUCCEEDED(g.control->Run());
    // Counts from the samples of the first run, so these alone cannot end the wait and at least
    // five must come at the new rate.
    ASSERT_TRUE(g.sink->WaitForSamples(before + 5, 5000));
    ASSERT_EQ(g.control->Stop(), S_OK);
    for (const auto& s : g.sink->Samples()) {
        EXPECT_EQ(s.size, 1920);
        EXPECT_LE(s.length, s.size);
    }
}

TEST_F(Module, GetFormatBeforeAnySetFormatAndTheFormatsOffered) {
    auto source = CreateLine(0);
    auto config = StreamConfig(source.Get());
    ASSERT_TRUE(config);
    AM_MEDIA_TYPE* t = nullptr;
    ASSERT_EQ(config->GetFormat(&t), S_OK);
    EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(t->pbFormat)->nSamplesPerSec, 48000u);
    CoTaskMemFree(t->pbFormat);
    CoTaskMemFree(t);
    int count = 0;
    int size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // The first row repeats the rate GetFormat gives by default, and 48000 comes again in its
    // ascending place: seven rows with six different rates.
    const uint32_t rates[] = {48000, 11025, 22050, 44100, 48000, 96000, 192000};
    // An ASSERT because the loop uses count as its bound into rates, and a larger count would read
    // past the array.
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        AUDIO_STREAM_CONFIG_CAPS caps = {};
        AM_MEDIA_TYPE* row = nullptr;
        ASSERT_EQ(config->GetStreamCaps(i, &row, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(row->pbFormat)->nSamplesPerSec, rates[i]);
        // GetStreamCaps allocates a new type for the row, which the caller frees in the same two
        // steps as after GetFormat.
        CoTaskMemFree(row->pbFormat);
        CoTaskMemFree(row);
    }
}

} // namespace
} // namespace ob
