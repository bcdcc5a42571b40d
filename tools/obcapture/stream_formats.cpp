/*
 * Reads and changes a device's format through IAMStreamConfig and turns the media types it returns
 * into PcmFormat values or text. PcmOfMediaType is the gate for both other functions: a format
 * block is read or edited only after it has passed. Media types received are held by MediaTypePtr,
 * which frees them on each way out.
 */
#include "tools/obcapture/stream_formats.h"

#include "tools/obcapture/media_type_ptr.h"
#include "tools/obcapture/recording_text.h"

#include <mmreg.h>

#include <vector>

namespace ob::capture {
namespace {

// A caps record larger than this is no AUDIO_STREAM_CONFIG_CAPS; the device is not trusted
// with an allocation of its choosing.
constexpr int kMaxCapsBytes = 4096;

} // namespace

std::optional<tools::PcmFormat> PcmOfMediaType(const AM_MEDIA_TYPE& mt) {
    // 16 bytes: a WAVEFORMAT without cbSize is enough for what is read here.
    if (!IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || mt.pbFormat == nullptr ||
        mt.cbFormat < 16) {
        return std::nullopt;
    }
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    tools::PcmFormat f;
    f.sampleRate = wf->nSamplesPerSec;
    f.channels = wf->nChannels;
    f.bitsPerSample = wf->wBitsPerSample;
    return f;
}

// Appends to text. A failure of the first call or implausible counts return before anything is
// added; later failures become lines of text and the result is still S_OK.
HRESULT DescribeStreamCaps(IAMStreamConfig* config, const std::string& indent, std::string& text) {
    int count = 0;
    int size = 0;
    HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr)) {
        return hr;
    }
    if (size < 0 || size > kMaxCapsBytes || count < 0) {
        return E_UNEXPECTED;
    }
    // At least one full structure, even if the device reports a smaller size, so that a callee
    // filling in the whole record stays inside the buffer.
    std::vector<BYTE> caps(
        std::max<size_t>(static_cast<size_t>(size), sizeof(AUDIO_STREAM_CONFIG_CAPS)));
    for (int i = 0; i < count; ++i) {
        MediaTypePtr mt;
        hr = config->GetStreamCaps(i, mt.Put(), caps.data());
        // Compared with S_OK and not tested with FAILED, because S_FALSE is a success code that
        // means the index is out of range.
        if (hr != S_OK || !mt) {
            text += indent + "capability " + std::to_string(i) + ": " +
                    DescribeHresult(static_cast<uint32_t>(hr)) + "\n";
            continue;
        }
        const auto pcm = PcmOfMediaType(*mt.Get());
        text += indent + std::to_string(i) + ": " +
                (pcm ? DescribeFormat(*pcm) : std::string("(not a WAVEFORMATEX type)")) + "\n";
    }
    MediaTypePtr current;
    hr = config->GetFormat(current.Put());
    if (SUCCEEDED(hr) && current) {
        const auto pcm = PcmOfMediaType(*current.Get());
        text +=
            indent + "current: " + (pcm ? DescribeFormat(*pcm) : std::string("(unknown)")) + "\n";
    } else {
        text += indent + "current: GetFormat " + DescribeHresult(static_cast<uint32_t>(hr)) + "\n";
    }
    return S_OK;
}

HRESULT RequestRate(IAMStreamConfig* config, uint32_t rate, tools::PcmFormat& granted) {
    MediaTypePtr mt;
    HRESULT hr = config->GetFormat(mt.Put());
    if (FAILED(hr)) {
        return hr;
    }
    // This check also guards the writes below: the fields used there lie within the first 16 bytes
    // of the block.
    if (!mt || !PcmOfMediaType(*mt.Get())) {
        return E_UNEXPECTED;
    }
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    wf->nSamplesPerSec = rate;
    // Must agree with the new rate: 48000 Hz with 4-byte blocks gives 192000 bytes per second.
    wf->nAvgBytesPerSec = rate * wf->nBlockAlign;
    hr = config->SetFormat(mt.Get());
    if (FAILED(hr)) {
        return hr;
    }
    // Read back because a device may accept the call and keep another rate; the caller compares
    // the two. granted is left untouched on failure.
    MediaTypePtr now;
    const HRESULT got = config->GetFormat(now.Put());
    if (FAILED(got) || !now) {
        return FAILED(got) ? got : E_UNEXPECTED;
    }
    const auto pcm = PcmOfMediaType(*now.Get());
    if (!pcm) {
        return E_UNEXPECTED;
    }
    granted = *pcm;
    return hr;
}

} // namespace ob::capture
