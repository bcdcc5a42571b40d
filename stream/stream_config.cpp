#include "stream/stream_config.h"

#include <cstddef>
#include <cstring>

namespace ob::stream_config {
namespace {

static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == kCapabilitySize);

// A block shorter than this does not reach the end of nSamplesPerSec.
constexpr ULONG kRateFieldEnd = offsetof(WAVEFORMATEX, nSamplesPerSec) + sizeof(DWORD);

bool IsWaveFormatRequest(const AM_MEDIA_TYPE* requested) {
    return requested != nullptr && requested->majortype == MEDIATYPE_Audio &&
           requested->formattype == FORMAT_WaveFormatEx && requested->pbFormat != nullptr &&
           requested->cbFormat >= kRateFieldEnd;
}

} // namespace

HRESULT SetFormat(FormatTable& table, const AM_MEDIA_TYPE* requested, bool filterStopped) {
    if (!IsWaveFormatRequest(requested)) {
        return kNoMatch;
    }
    DWORD rate;
    std::memcpy(&rate, requested->pbFormat + offsetof(WAVEFORMATEX, nSamplesPerSec), sizeof rate);
    if (table.FormatFromHost()) {
        // The host's format stays in force and current is row 0 already, so nothing a fill
        // reads changes, even while the filter runs.
        table.SetRate(rate);
        return S_OK;
    }
    if (!filterStopped) {
        return VFW_E_NOT_STOPPED;
    }
    return table.SetRate(rate) == SetRateResult::Changed ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT GetFormat(const FormatTable& table, AM_MEDIA_TYPE** result, const TaskMemory& memory) {
    if (result == nullptr) {
        return E_POINTER;
    }
    const FormatEntry current = table.Current();
    if (!MakeAudioMediaType(result, static_cast<int>(current.sampleRate),
                            static_cast<int>(current.channels),
                            static_cast<int>(current.bitsPerSample), memory)) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT GetNumberOfCapabilities(int* count, int* size) {
    if (count == nullptr || size == nullptr) {
        return E_POINTER;
    }
    *count = kCapabilityCount;
    *size = kCapabilitySize;
    return S_OK;
}

HRESULT GetStreamCaps(const FormatTable& table, int index, AM_MEDIA_TYPE** result, BYTE* caps,
                      const TaskMemory& memory) {
    if (result == nullptr || caps == nullptr) {
        return E_POINTER;
    }
    if (index < 0) {
        return E_INVALIDARG;
    }
    if (index >= kCapabilityCount) {
        return S_FALSE;
    }
    const FormatEntry& row = table.Row(index);
    AM_MEDIA_TYPE* type = nullptr;
    if (!MakeAudioMediaType(&type, static_cast<int>(row.sampleRate), static_cast<int>(row.channels),
                            static_cast<int>(row.bitsPerSample), memory)) {
        return E_OUTOFMEMORY;
    }
    WAVEFORMATEX format;
    std::memcpy(&format, type->pbFormat, sizeof format);
    AUDIO_STREAM_CONFIG_CAPS record{};
    record.guid = FORMAT_WaveFormatEx;
    record.MinimumChannels = record.MaximumChannels = record.ChannelsGranularity = format.nChannels;
    record.MinimumBitsPerSample = record.MaximumBitsPerSample = record.BitsPerSampleGranularity =
        format.wBitsPerSample;
    record.MinimumSampleFrequency = record.MaximumSampleFrequency =
        record.SampleFrequencyGranularity = format.nSamplesPerSec;
    std::memcpy(caps, &record, sizeof record);
    *result = type;
    return S_OK;
}

} // namespace ob::stream_config
