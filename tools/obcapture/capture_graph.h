#pragma once
#include "obaudio/win/com_ptr.h"
#include "tools/obcapture/audio_devices.h"
#include "tools/obcapture/outcome.h"
#include "tools/common/wav_writer.h"

#include <dshow.h>
#include <qedit.h>

#include <string>

namespace ob::capture {

// The recording graph of a capture application: the system's filter graph manager and
// capture graph builder, the device bound from its moniker, and the system's sample grabber
// and null renderer as the sink. Stops the graph and detaches the callback when destroyed.
class CaptureGraph {
public:
    CaptureGraph() = default;
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;
    ~CaptureGraph();

    // Creates the graph and the builder, binds the device and adds it to the graph.
    Outcome Open(const AudioInputDevice& device);
    // The IAMStreamConfig of the device's capture pin, or null when it has none.
    IAMStreamConfig* StreamConfig() const { return config_.Get(); }
    // Connects the capture pin to the grabber and the null renderer; the connected format.
    Outcome Connect(tools::PcmFormat& connected);
    // Sets the grabber's callback and runs the graph.
    Outcome Run(ISampleGrabberCB* sink);
    // An error the graph reported since the last call (EC_ERRORABORT, EC_DEVICE_LOST, ...),
    // or an empty text.
    std::string TakeGraphError();
    void Stop();

    const std::string& Label() const { return label_; }

private:
    std::string label_; // how messages name the device
    win::ComPtr<IGraphBuilder> graph_;
    win::ComPtr<ICaptureGraphBuilder2> builder_;
    win::ComPtr<IBaseFilter> source_;
    win::ComPtr<IAMStreamConfig> config_;
    win::ComPtr<IBaseFilter> grabberFilter_;
    win::ComPtr<ISampleGrabber> grabber_;
    win::ComPtr<IBaseFilter> renderer_;
    win::ComPtr<IMediaControl> control_;
    win::ComPtr<IMediaEvent> events_;
    bool running_ = false;
    bool callbackSet_ = false;
};

// "line 2 ("Obrisk Audio Capture x64 (Line:2)")" or "device "In: default"".
std::string DeviceLabel(const AudioInputDevice& device);

} // namespace ob::capture
