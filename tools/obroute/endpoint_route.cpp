#include "tools/obroute/endpoint_route.h"

#include "tools/common/counter_seconds.h"
#include "tools/obroute/console_text.h"
#include "tools/obroute/endpoint_names.h"
#include "tools/obroute/endpoints.h"

namespace ob::route {

namespace {

// How often a lost endpoint is looked for, and how often an open one is checked for a change
// the stream does not report (a new default, a state change that leaves the stream silent).
constexpr DWORD kReopenEveryMs = 250;
constexpr double kCheckEveryS = 0.5;
// A stream that delivers nothing for this long is checked at once.
constexpr double kQuietS = 0.3;
constexpr DWORD kCaptureWaitMs = 100;

} // namespace

bool EndpointRoute::OpenStream(std::string& error) {
    if (!enumerator_) {
        HRESULT hr = S_OK;
        enumerator_ = CreateEnumerator(hr);
        if (!enumerator_) {
            error =
                "the system's endpoint enumerator cannot be created (" + AudioErrorName(hr) + ")";
            return false;
        }
    }
    FoundEndpoint found = FindEndpoint(enumerator_.Get(), Flow(), spec_.source);
    if (!found.device) {
        error = found.error;
        return false;
    }
    if (!stream_.Open(found.device.Get(), spec_.kind == SourceKind::Loopback, spec_.rate, error)) {
        error = "\"" + found.name + "\": " + error;
        return false;
    }
    openId_ = found.id;
    openName_ = found.name;
    lastPeriodMs_ = stream_.PeriodMs();
    return true;
}

bool EndpointRoute::Open(std::string& error) {
    if (OpenStream(error)) {
        Say(Label() + ": \"" + openName_ + "\", " + stream_.ConversionText() + ", into " +
            std::to_string(spec_.rate) + " Hz, 2 ch, 16 bit");
        return true;
    }
    if (spec_.kind == SourceKind::Loopback && enumerator_) {
        // Where the loopback is refused, a capture endpoint may carry the same audio.
        const std::vector<EndpointInfo> captures =
            ListEndpoints(enumerator_.Get(), eCapture, DEVICE_STATE_ACTIVE, false);
        std::vector<std::string> names;
        for (const EndpointInfo& e : captures) {
            names.push_back(e.name);
        }
        std::string renderName = spec_.source;
        if (FoundEndpoint r = FindEndpoint(enumerator_.Get(), eRender, spec_.source); r.device) {
            renderName = r.name;
        }
        const std::vector<size_t> monitors = MonitorsOf(renderName, names);
        if (!monitors.empty() && error.find("cannot capture what") != std::string::npos) {
            error += "; the capture endpoint \"" + names[monitors.front()] +
                     "\" carries the same audio: use --capture \"" + names[monitors.front()] +
                     "\" (obroute --list shows them all)";
        }
    }
    return false;
}

std::string EndpointRoute::StatsText() const {
    return stats_.Format(Label(), lastPeriodMs_);
}

bool EndpointRoute::PublishPackets(double wokeS, HRESULT& hr) {
    hr = stream_.Drain([&](const CapturedPacket& p) {
        if (p.discontinuity) {
            stats_.AddGlitch();
        }
        if (p.pcm16.empty()) {
            return;
        }
        line_.Write(p.pcm16.data(), static_cast<uint32_t>(p.pcm16.size()));
        if (readyPending_) {
            line_.SetReady(true);
            readyPending_ = false;
            Event("ready line=" + std::to_string(spec_.line));
        }
        const double now = tools::CounterSeconds();
        stats_.AddPacket(p.deviceFrames, 1000.0 * (now - wokeS),
                         p.stampS >= 0 ? 1000.0 * (now - p.stampS) : -1.0);
    });
    return SUCCEEDED(hr);
}

EndpointRoute::Change EndpointRoute::EndpointChanged(std::string& why) {
    // Some systems leave a stream whose endpoint went away silent, without an error from the
    // packet calls (Wine 8's PulseAudio driver); its padding query still says so.
    if (const HRESULT hr = stream_.Check(); FAILED(hr)) {
        why = "the endpoint went away (" + AudioErrorName(hr) + ")";
        return Change::Lost;
    }
    if (spec_.source == "default") {
        const std::wstring now = DefaultEndpointId(enumerator_.Get(), Flow());
        if (now != openId_) {
            why = "the default endpoint changed";
            return Change::DefaultMoved;
        }
    }
    if (!EndpointStillThere()) {
        why = "the endpoint is no longer active";
        return Change::Lost;
    }
    return Change::None;
}

bool EndpointRoute::EndpointStillThere() {
    win::ComPtr<IMMDevice> device;
    DWORD state = 0;
    return SUCCEEDED(enumerator_->GetDevice(openId_.c_str(), device.Put())) &&
           SUCCEEDED(device->GetState(&state)) && state == DEVICE_STATE_ACTIVE;
}

void EndpointRoute::Reopen() {
    std::string error;
    while (!Stopping()) {
        if (OpenStream(error)) {
            stats_.AddReopen();
            Say(Label() + ": back on \"" + openName_ + "\" (" + stream_.ConversionText() + ")");
            readyPending_ = true; // with the first packet of the new stream
            Event("back line=" + std::to_string(spec_.line));
            return;
        }
        WaitForSingleObject(StopEvent(), kReopenEveryMs);
    }
}

void EndpointRoute::WriteSilence() {
    // Readers that link again place themselves a little behind the write position: what lies
    // there must be silence, not the audio from before the loss.
    const std::vector<uint8_t> silence(line_.RingBytes() - line_.BlockAlign(), 0);
    line_.Write(silence.data(), static_cast<uint32_t>(silence.size()));
}

double EndpointRoute::FeedSilence(double fedUntilS, double now) {
    // A render endpoint that plays nothing gives its loopback no packets at all; the line's
    // write position must move on all the same, or readers take the route for frozen.
    constexpr double kLongestQuietS = 0.05;
    if (now - fedUntilS < kLongestQuietS) {
        return fedUntilS;
    }
    const auto frames = static_cast<uint32_t>((now - fedUntilS) * spec_.rate);
    const std::vector<uint8_t> silence(size_t{frames} * 4, 0);
    line_.Write(silence.data(), static_cast<uint32_t>(silence.size()));
    return fedUntilS + static_cast<double>(frames) / spec_.rate;
}

void EndpointRoute::Pump() {
    line_.SetReady(true);
    double lastPacketS = tools::CounterSeconds();
    double lastCheckS = lastPacketS;
    double fedUntilS = lastPacketS; // the line holds audio up to this time
    for (;;) {
        const HANDLE waits[2] = {StopEvent(), stream_.Event()};
        // Loopback streams of some systems never signal: they are polled every period. Capture
        // streams signal each packet; their timeout only bounds the time to the next check (a
        // period would often fire just before a packet's event and double the wake-ups).
        const double periodMs = lastPeriodMs_ > 1 ? lastPeriodMs_ : 10;
        const DWORD timeoutMs =
            static_cast<DWORD>(spec_.kind == SourceKind::Loopback ? periodMs : kCaptureWaitMs);
        if (WaitForMultipleObjects(2, waits, FALSE, timeoutMs) == WAIT_OBJECT_0) {
            return;
        }
        const double woke = tools::CounterSeconds();
        const uint64_t before = stats_.Packets();
        HRESULT hr = S_OK;
        std::string why;
        Change change = Change::None;
        if (!PublishPackets(woke, hr)) {
            change = Change::Lost;
            why = "the stream ended (" + AudioErrorName(hr) + ")";
        }
        if (stats_.Packets() != before) {
            lastPacketS = fedUntilS = tools::CounterSeconds();
        } else if (spec_.kind == SourceKind::Loopback && change == Change::None) {
            fedUntilS = FeedSilence(fedUntilS, woke);
        }
        if (change == Change::None &&
            (woke - lastCheckS >= kCheckEveryS || woke - lastPacketS >= kQuietS)) {
            lastCheckS = woke;
            change = EndpointChanged(why);
            if (change == Change::None && woke - lastPacketS >= kQuietS) {
                lastPacketS = woke; // quiet but present: check again later
            }
        }
        if (change == Change::None) {
            continue;
        }
        stream_.Close();
        if (change == Change::DefaultMoved) {
            // A new default: the line's format stays, so readers stay linked across the switch.
            Say(Label() + ": " + why + ", leaving \"" + openName_ + "\"");
        } else {
            line_.SetReady(false);
            WriteSilence();
            stats_.AddLoss();
            Event("lost line=" + std::to_string(spec_.line));
            Say(Label() + ": lost \"" + openName_ + "\": " + why +
                "; the line is silent until it is back");
        }
        Reopen();
        lastPacketS = lastCheckS = fedUntilS = tools::CounterSeconds();
    }
}

} // namespace ob::route
