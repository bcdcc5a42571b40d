/*
 * Builds and runs a DirectShow graph that passes a device's audio through a sample grabber into a
 * null renderer, so that a callback receives the buffers. The calls go in order: Open binds the
 * device, Connect joins the filters and reports the format, and Run attaches the callback and
 * starts the stream. A stream configuration found by Open can be used before Connect, while the
 * pin is still unconnected. TakeGraphError is meant for polling during the run, and Stop ends it.
 * Failures come back as an Outcome with an exit code and a text that includes the HRESULT.
 */
#include "tools/obcapture/capture_graph.h"

#include "tools/obcapture/media_type_ptr.h"
#include "tools/obcapture/recording_text.h"
#include "tools/obcapture/stream_formats.h"

// mingw's qedit.h leaves these out; libstrmiids defines them ({C1F400A0-...} and
// {C1F400A4-3F08-11D3-9F0B-006008039E37}).
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace ob::capture {
namespace {

std::string Hr(HRESULT hr) {
    return DescribeHresult(static_cast<uint32_t>(hr));
}

} // namespace

std::string DeviceLabel(const AudioInputDevice& device) {
    const std::string name = "\"" + AnsiName(device.friendlyName) + "\"";
    if (device.line != 0) {
        return "line " + std::to_string(device.line) + " (" + name + ")";
    }
    return "device " + name;
}

CaptureGraph::~CaptureGraph() {
    // The graph stops before the callback is detached, so that the stream is no longer running
    // when the sink goes.
    Stop();
    if (grabber_ && callbackSet_) {
        grabber_->SetCallback(nullptr, 1);
    }
}

Outcome CaptureGraph::Open(const AudioInputDevice& device) {
    // Set before anything can fail, because the messages here and in Connect name the device by
    // it.
    label_ = DeviceLabel(device);
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph_.PutVoid());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot create the filter graph manager: " + Hr(hr));
    }
    hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICaptureGraphBuilder2, builder_.PutVoid());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed,
                             "cannot create the capture graph builder: " + Hr(hr));
    }
    hr = builder_->SetFiltergraph(graph_.Get());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "SetFiltergraph failed: " + Hr(hr));
    }
    // Binding loads the device's own filter, so a failure here points to its registration and gets
    // a different exit code from the graph failures around it.
    hr = device.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, source_.PutVoid());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitNotRegistered,
                             label_ + " is listed but cannot be created (" + Hr(hr) +
                                 "): its module is not registered or does not load");
    }
    hr = graph_->AddFilter(source_.Get(), device.friendlyName.c_str());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot add " + label_ + " to the graph: " + Hr(hr));
    }
    // As capture applications do: the stream configuration of the audio capture pin.
    builder_->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source_.Get(),
                            IID_IAMStreamConfig, config_.PutVoid());
    // The result of FindInterface is not checked: a pin without IAMStreamConfig leaves config_
    // null, and Open still succeeds.
    return Outcome::Done();
}

Outcome CaptureGraph::Connect(tools::PcmFormat& connected) {
    HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, grabberFilter_.PutVoid());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot create the sample grabber: " + Hr(hr));
    }
    hr = grabberFilter_.As(grabber_);
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed,
                             "the sample grabber has no ISampleGrabber: " + Hr(hr));
    }
    // Only the major type, subtype and format type are fixed. With no format block, the rate,
    // channels and bit depth stay open for the device to decide, and there is nothing to free
    // afterwards.
    AM_MEDIA_TYPE want{};
    want.majortype = MEDIATYPE_Audio;
    want.subtype = MEDIASUBTYPE_PCM;
    want.formattype = FORMAT_WaveFormatEx;
    hr = grabber_->SetMediaType(&want);
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "the sample grabber refused PCM audio: " + Hr(hr));
    }
    // The grabber need not keep a copy of the samples, as they are taken in the callback.
    grabber_->SetBufferSamples(FALSE);
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          renderer_.PutVoid());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot create the null renderer: " + Hr(hr));
    }
    // The assignments inside the condition make hr the code of the call that failed; the renderer
    // is added only after the grabber went in.
    if (FAILED(hr = graph_->AddFilter(grabberFilter_.Get(), L"Sample Grabber")) ||
        FAILED(hr = graph_->AddFilter(renderer_.Get(), L"Null Renderer"))) {
        return Outcome::Fail(kExitGraphFailed, "cannot add the sink to the graph: " + Hr(hr));
    }
    hr = builder_->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, source_.Get(),
                                grabberFilter_.Get(), renderer_.Get());
    if (FAILED(hr)) {
        // These three codes mean that the filters found no common media type, which is reported as
        // a refused format; other failures count as graph errors.
        const bool typeRefused = hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_TYPE_NOT_ACCEPTED ||
                                 hr == VFW_E_INVALIDMEDIATYPE;
        return Outcome::Fail(typeRefused ? kExitFormatRefused : kExitGraphFailed,
                             "cannot connect the capture pin of " + label_ + ": " + Hr(hr));
    }
    MediaTypeValue mt;
    hr = grabber_->GetConnectedMediaType(mt.Put());
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "no connected media type: " + Hr(hr));
    }
    // The connected type is checked again because the file header is described by these numbers.
    // Zero channels or zero bits give a BlockAlign of 0 and are refused, and the caller's format
    // is written only after the check.
    const auto pcm = PcmOfMediaType(mt.Get());
    if (!pcm || !IsEqualGUID(mt.Get().subtype, MEDIASUBTYPE_PCM) || pcm->BlockAlign() == 0 ||
        pcm->sampleRate == 0) {
        return Outcome::Fail(kExitFormatRefused,
                             label_ + " connected with a type that is not usable PCM");
    }
    connected = *pcm;
    return Outcome::Done();
}

Outcome CaptureGraph::Run(ISampleGrabberCB* sink) {
    // Set before the graph runs, so that the first buffers already reach the sink.
    HRESULT hr = grabber_->SetCallback(sink, 1); // BufferCB
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "cannot set the grabber's callback: " + Hr(hr));
    }
    // Recorded at once, so that the destructor detaches the sink even if a later step here fails.
    callbackSet_ = true;
    if (FAILED(hr = graph_.As(control_)) ||
        FAILED(hr = graph_->QueryInterface(IID_IMediaEvent, events_.PutVoid()))) {
        return Outcome::Fail(kExitGraphFailed, "the graph has no media control: " + Hr(hr));
    }
    hr = control_->Run();
    // S_FALSE passes as success: the graph is then still on its way to the running state.
    if (FAILED(hr)) {
        return Outcome::Fail(kExitGraphFailed, "the graph does not run: " + Hr(hr));
    }
    running_ = true;
    return Outcome::Done();
}

std::string CaptureGraph::TakeGraphError() {
    if (!events_) {
        return {};
    }
    long code = 0;
    LONG_PTR p1 = 0;
    LONG_PTR p2 = 0;
    std::string error;
    // A timeout of 0 empties the queue without waiting. Of several errors the last one is kept,
    // and an end of stream counts only when no error was seen before it: device lost followed by
    // complete still reports the lost device.
    while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
        if (code == EC_ERRORABORT || code == EC_ERRORABORTEX) {
            error = "the graph stopped with an error: " + Hr(static_cast<HRESULT>(p1));
        } else if (code == EC_DEVICE_LOST) {
            error = "the device was lost";
        } else if (code == EC_COMPLETE && error.empty()) {
            error = "the stream ended early (end of stream)";
        }
        // Events that are ignored are freed as well, since their parameters may own strings or
        // references.
        events_->FreeEventParams(code, p1, p2);
    }
    return error;
}

void CaptureGraph::Stop() {
    if (control_ && running_) {
        control_->Stop();
        // Clearing the flag makes a second call, such as the destructor's, do nothing.
        running_ = false;
    }
}

} // namespace ob::capture
