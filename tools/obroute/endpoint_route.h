#pragma once
// A route from a capture endpoint, or from a render endpoint's loopback. The endpoint's packets
// drive the ring; when the endpoint goes away the line's ready flag falls and the route opens
// it again once it is back; a route on "default" follows the default endpoint.
#include "tools/obroute/capture_stream.h"
#include "tools/obroute/line_route.h"

#include <mmdeviceapi.h>

namespace ob::route {

class EndpointRoute : public LineRoute {
public:
    using LineRoute::LineRoute;
    std::string StatsText() const override;

protected:
    bool Open(std::string& error) override;
    void Pump() override;

private:
    EDataFlow Flow() const { return spec_.kind == SourceKind::Loopback ? eRender : eCapture; }
    // Finds the endpoint and opens its stream; error says why not.
    bool OpenStream(std::string& error);
    // Publishes what waits; false when the stream failed (hr set).
    bool PublishPackets(double wokeS, HRESULT& hr);
    // Whether the open endpoint is gone without the packet calls saying so, or a route on
    // "default" has a new default to follow.
    enum class Change { None, Lost, DefaultMoved };
    Change EndpointChanged(std::string& why);
    bool EndpointStillThere();
    // For a loopback whose endpoint plays nothing: silence up to now; the new fed-until time.
    double FeedSilence(double fedUntilS, double now);
    // Fills the ring with silence, while the ready flag is 0.
    void WriteSilence();
    // After a loss: retries until the endpoint opens again or the route stops.
    void Reopen();

    win::ComPtr<IMMDeviceEnumerator> enumerator_;
    CaptureStream stream_;
    std::wstring openId_;
    std::string openName_;
    double lastPeriodMs_ = 0;
    bool readyPending_ = false;
};

} // namespace ob::route
