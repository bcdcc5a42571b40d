#pragma once
// One endpoint's audio, event-driven, as 16-bit stereo at the line's rate: converted by the
// system where the endpoint offers it, else decoded, mixed and resampled here.
#include "obaudio/win/com_ptr.h"
#include "obaudio/win/handle.h"
#include "tools/obroute/frame_convert.h"
#include "tools/obroute/rate_converter.h"
#include "tools/obroute/sample_format.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ob::route {

struct CapturedPacket {
    std::span<const uint8_t> pcm16; // the line's frames
    uint32_t deviceFrames = 0;
    double stampS = -1; // performance counter seconds of its first frame; below 0: none
    bool discontinuity = false;
};

class CaptureStream {
public:
    CaptureStream() = default;
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;
    ~CaptureStream() { Close(); }

    // Opens device (a render endpoint's loopback when loopback) and starts it. False with the
    // reason, and what to do, in error.
    bool Open(IMMDevice* device, bool loopback, uint32_t lineRate, std::string& error);
    void Close();

    // Signalled when a packet is ready (loopback streams of some systems never signal it: wait
    // with a timeout of one period as well).
    HANDLE Event() const { return event_.Get(); }
    double PeriodMs() const { return periodMs_; }
    // "converted by the system" or "converted here from 44100 Hz, 6 ch, float32".
    const std::string& ConversionText() const { return conversion_; }

    // Hands every waiting packet to onPacket. S_OK, or the failure that ended the stream
    // (AUDCLNT_E_DEVICE_INVALIDATED when the endpoint went away).
    HRESULT Drain(const std::function<void(const CapturedPacket&)>& onPacket);

    // Whether the stream still works: S_OK, or why not.
    HRESULT Check() const;

private:
    bool Initialize(IMMDevice* device, bool loopback, uint32_t lineRate, std::string& error);

    win::ComPtr<IAudioClient> client_;
    win::ComPtr<IAudioCaptureClient> capture_;
    win::OwnedHandle event_;
    bool started_ = false;
    bool systemConverts_ = false;
    SourceFormat deviceFormat_;
    std::vector<StereoGains> mix_;
    std::unique_ptr<RateConverter> rate_;
    std::vector<float> stereo_;
    std::vector<float> resampled_;
    std::vector<uint8_t> pcm_;
    double periodMs_ = 0;
    std::string conversion_;
};

// "AUDCLNT_E_DEVICE_INVALIDATED" and the like for the endpoint errors a user meets, else
// "0x88890004".
std::string AudioErrorName(HRESULT hr);

} // namespace ob::route
