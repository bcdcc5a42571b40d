/*
 * Opens an endpoint as a shared stream and delivers its packets in the line's format. Open calls
 * Initialize, which settles on one of two paths and records it in systemConverts_: the system
 * converts, or this class does, through stereo_, resampled_ and pcm_. Drain follows that choice
 * for each packet and passes the result to a callback. Close undoes a complete or partial open, so
 * the same object can be opened again; until then Check and Drain return
 * AUDCLNT_E_NOT_INITIALIZED.
 */
#include "tools/obroute/capture_stream.h"

#include "tools/obroute/mix_format.h"

#include <cstdio>
#include <cstring>

namespace ob::route {

namespace {

// The endpoint's buffer: in event mode packets are taken as they come, so its length only
// bounds how long this process may stall before audio is lost.
constexpr REFERENCE_TIME kBufferDuration = 1000000; // 100 ms in 100-ns units
constexpr double kHundredNsPerSecond = 1e7;

// What a user can do about an endpoint that refuses to open.
std::string Hint(HRESULT hr) {
    // Each text starts with a semicolon because callers append it to a finished error message.
    switch (hr) {
    case AUDCLNT_E_DEVICE_IN_USE:
        return "; another program holds it in exclusive mode: close that program";
    case E_ACCESSDENIED:
        return "; the system denies this program the microphone: allow desktop apps to use it "
               "in the privacy settings";
    case AUDCLNT_E_DEVICE_INVALIDATED:
        return "; it went away meanwhile: plug it in again, or pick another (obroute --list)";
    case AUDCLNT_E_SERVICE_NOT_RUNNING:
        return "; the system's audio service is not running: start it";
    default:
        return "; pick another endpoint (obroute --list)";
    }
}

// Only these two results let Initialize go on to the endpoint's own mix format; other failures end
// the attempt there.
bool FormatRefused(HRESULT hr) {
    return hr == AUDCLNT_E_UNSUPPORTED_FORMAT || hr == E_INVALIDARG;
}

} // namespace

std::string AudioErrorName(HRESULT hr) {
    switch (hr) {
    case AUDCLNT_E_DEVICE_INVALIDATED:
        return "AUDCLNT_E_DEVICE_INVALIDATED";
    case AUDCLNT_E_WRONG_ENDPOINT_TYPE:
        return "AUDCLNT_E_WRONG_ENDPOINT_TYPE";
    case AUDCLNT_E_DEVICE_IN_USE:
        return "AUDCLNT_E_DEVICE_IN_USE";
    case AUDCLNT_E_UNSUPPORTED_FORMAT:
        return "AUDCLNT_E_UNSUPPORTED_FORMAT";
    case AUDCLNT_E_SERVICE_NOT_RUNNING:
        return "AUDCLNT_E_SERVICE_NOT_RUNNING";
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED:
        return "AUDCLNT_E_ENDPOINT_CREATE_FAILED";
    case E_ACCESSDENIED:
        return "E_ACCESSDENIED";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    default: {
        // The prefix, eight digits and the terminator take 11 of the 16 bytes.
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }
    }
}

bool CaptureStream::Initialize(IMMDevice* device, bool loopback, uint32_t lineRate,
                               std::string& error) {
    const DWORD baseFlags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST |
                            (loopback ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0);
    HRESULT hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.PutVoid());
    if (FAILED(hr)) {
        error = "the endpoint cannot be opened (Activate: " + AudioErrorName(hr) + ")" + Hint(hr);
        return false;
    }
    win::CoTaskMemPtr<WAVEFORMATEX> mix;
    hr = client_->GetMixFormat(mix.Put());
    if (FAILED(hr) || !mix) {
        error = "the endpoint gives no mix format (" + AudioErrorName(hr) + ")";
        return false;
    }
    // Not tested until the system's converter has refused: a mix format that cannot be decoded
    // here still works when the system converts it.
    bool usable = false;
    const std::string mixText = DescribeWaveFormat(*mix.Get(), deviceFormat_, &usable);

    // The system's converter first: it resamples with the endpoint's own clock in view.
    const WAVEFORMATEX line = LineWaveFormat(lineRate);
    hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                             baseFlags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                 AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                             kBufferDuration, 0, &line, nullptr);
    if (SUCCEEDED(hr)) {
        systemConverts_ = true;
        conversion_ = "mix format " + mixText + ", converted by the system";
        return true;
    }
    if (!FormatRefused(hr)) {
        error = "the endpoint refuses a shared stream (Initialize: " + AudioErrorName(hr) + ")" +
                Hint(hr);
        return false;
    }
    if (!usable) {
        error = "the endpoint's mix format cannot be converted: " + mixText;
        return false;
    }
    // A client that failed Initialize may not be initialised again: start from a fresh one.
    client_.Reset();
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.PutVoid());
    if (SUCCEEDED(hr)) {
        // Without the conversion flags the stream must use the endpoint's own format, so mix is
        // passed unchanged and the packets arrive in deviceFormat_.
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, baseFlags, kBufferDuration, 0, mix.Get(),
                                 nullptr);
    }
    if (FAILED(hr)) {
        error = "the endpoint refuses its own mix format (Initialize: " + AudioErrorName(hr) + ")" +
                Hint(hr);
        return false;
    }
    systemConverts_ = false;
    mix_ = StereoMix(deviceFormat_.channels, deviceFormat_.channelMask);
    // A new converter for each open, so nothing from an earlier stream carries over into this one.
    rate_ = std::make_unique<RateConverter>(deviceFormat_.sampleRate, lineRate);
    conversion_ = "mix format " + mixText + ", converted here";
    return true;
}

bool CaptureStream::Open(IMMDevice* device, bool loopback, uint32_t lineRate, std::string& error) {
    Close();
    if (!Initialize(device, loopback, lineRate, error)) {
        Close();
        return false;
    }
    // Auto-reset: one wait consumes the signal, however many packets are waiting, which is why
    // Drain loops until none is left.
    event_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // An event-driven stream needs its handle before Start, which fails without one. A failed
    // CreateEventW is reported as E_OUTOFMEMORY.
    HRESULT hr = event_ ? client_->SetEventHandle(event_.Get()) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        hr = client_->GetService(__uuidof(IAudioCaptureClient), capture_.PutVoid());
        if (FAILED(hr) && loopback) {
            // EndpointRoute::Open searches this message for "cannot capture what" before it
            // suggests a capture endpoint; a change of that wording must be made there too.
            error = "this system cannot capture what a render endpoint plays (the loopback "
                    "stream opens, but its capture client is refused: " +
                    AudioErrorName(hr) + ")";
            Close();
            return false;
        }
    }
    // Each step runs only if the one before succeeded, so hr holds the first failure for the
    // single message below.
    REFERENCE_TIME period = 0;
    if (SUCCEEDED(hr)) {
        hr = client_->GetDevicePeriod(&period, nullptr);
    }
    if (SUCCEEDED(hr)) {
        hr = client_->Start();
    }
    if (FAILED(hr)) {
        error = "the endpoint's stream cannot start (" + AudioErrorName(hr) + ")" + Hint(hr);
        Close();
        return false;
    }
    started_ = true;
    // The period comes in 100-ns units, 10,000 to the millisecond: 100,000 gives 10 ms.
    periodMs_ = static_cast<double>(period) / 10000.0;
    return true;
}

void CaptureStream::Close() {
    // Open also calls this after a failure, when the client may exist without having been started;
    // started_ keeps Stop to streams that run. The event is closed after the client that signals
    // it has been released.
    if (started_ && client_) {
        client_->Stop();
    }
    started_ = false;
    capture_.Reset();
    client_.Reset();
    event_.Reset();
    rate_.reset();
    mix_.clear();
}

HRESULT CaptureStream::Check() const {
    UINT32 padding = 0;
    // The padding value is dropped; only the call's result matters, as it reports an endpoint that
    // has gone.
    return client_ ? client_->GetCurrentPadding(&padding) : AUDCLNT_E_NOT_INITIALIZED;
}

// Runs onPacket on the calling thread. The packet's pcm16 points into pcm_, which the next packet
// overwrites, so the callback must copy what it wants to keep. It must not close the stream
// either, since the loop goes on using capture_.
HRESULT CaptureStream::Drain(const std::function<void(const CapturedPacket&)>& onPacket) {
    if (!capture_) {
        return AUDCLNT_E_NOT_INITIALIZED;
    }
    // The line's frame is two 16-bit samples, 4 bytes; otherwise the size follows from the
    // device's own format.
    const uint32_t frameBytes = systemConverts_ ? 4 : BytesPerFrame(deviceFormat_);
    // GetBuffer alone tells when no packet waits (AUDCLNT_S_BUFFER_EMPTY): one call fewer per
    // packet than asking for the next packet's size first, and each call costs under Wine.
    for (;;) {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 qpcPosition = 0;
        HRESULT hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, &qpcPosition);
        if (FAILED(hr)) {
            return hr;
        }
        // This is a success code, so the FAILED test above does not catch it.
        if (hr == AUDCLNT_S_BUFFER_EMPTY) {
            return S_OK;
        }
        if (frames == 0) {
            return capture_->ReleaseBuffer(0);
        }
        // With the silent flag set, the buffer's contents are to be ignored, so zeros are produced
        // in their place.
        const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr;
        const std::span<const uint8_t> bytes(data, size_t{frames} * frameBytes);
        pcm_.clear();
        if (systemConverts_) {
            if (silent) {
                pcm_.assign(bytes.size(), 0);
            } else {
                pcm_.assign(bytes.begin(), bytes.end());
            }
        } else {
            stereo_.clear();
            if (silent) {
                stereo_.assign(size_t{frames} * 2, 0.0f);
            } else {
                AppendStereo(bytes, deviceFormat_, mix_, stereo_);
            }
            resampled_.clear();
            // Silent frames pass through the converter too, so its input has no gaps and the time
            // they cover still reaches the line.
            rate_->Process(stereo_, resampled_);
            AppendPcm16(resampled_, pcm_);
        }
        // Released before the callback, so slow work there does not hold the endpoint's buffer;
        // the audio is already in pcm_. A failed release is returned only after this packet has
        // been delivered.
        hr = capture_->ReleaseBuffer(frames);
        CapturedPacket p;
        p.pcm16 = pcm_;
        p.deviceFrames = frames;
        // Also in 100-ns units: 25,000,000 becomes 2.5 s. A position of 0 is taken as no stamp.
        p.stampS = qpcPosition != 0 ? static_cast<double>(qpcPosition) / kHundredNsPerSecond : -1;
        p.discontinuity = (flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0;
        onPacket(p);
        if (FAILED(hr)) {
            return hr;
        }
    }
}

} // namespace ob::route
