/*
 * Answers a host's format calls from a stream's format table. Each function checks its pointers
 * first, lets the table code classify the request or index, turns that verdict into an HRESULT,
 * and builds returned media types through MakeAudioMediaType with the given TaskMemory. No state
 * is kept here, and SetFormat is the one function that takes the table as non-const.
 */
#include "stream/stream_config.h"

#include <cstring>

namespace ob::stream_config {

// The record is a 16-byte GUID and nine 4-byte fields, 16 + 36 = 52. Hosts size their caps buffer
// from the number GetNumberOfCapabilities reports, and GetStreamCaps copies one whole record into
// it, so the two must agree.
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == kCapabilitySize);
static_assert(sizeof(AudioCapsFields) == kCapabilitySize);

HRESULT SetFormat(FormatTable& table, const AM_MEDIA_TYPE* requested, bool filterStopped) {
    if (requested == nullptr) {
        return kNoMatch;
    }
    switch (ApplyFormatRequest(table, FieldsOf(*requested), filterStopped)) {
    case FormatRequest::Changed:
    // Success here does not prove that the requested rate was taken; GetFormat shows the format in
    // force.
    case FormatRequest::KeptHostFormat:
        return S_OK;
    case FormatRequest::NotStopped:
        return VFW_E_NOT_STOPPED;
    case FormatRequest::RateRefused:
        return VFW_E_TYPE_NOT_ACCEPTED;
    case FormatRequest::NoMatch:
        break;
    }
    return kNoMatch;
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
    switch (ClassifyCapsIndex(index)) {
    case CapsIndex::Negative:
        return E_INVALIDARG;
    // S_FALSE rather than an error lets a host enumerate rows upwards until the table ends.
    case CapsIndex::PastEnd:
        return S_FALSE;
    case CapsIndex::Row:
        break;
    }
    const FormatEntry& row = table.Row(index);
    // Built in a local first: allocation is the last step that can fail, so on E_OUTOFMEMORY
    // neither *result nor caps has been written.
    AM_MEDIA_TYPE* type = nullptr;
    if (!MakeAudioMediaType(&type, static_cast<int>(row.sampleRate), static_cast<int>(row.channels),
                            static_cast<int>(row.bitsPerSample), memory)) {
        return E_OUTOFMEMORY;
    }
    const AudioCapsFields fields = CapsOfRow(row);
    AUDIO_STREAM_CONFIG_CAPS record{};
    record.guid = fields.guid;
    record.MinimumChannels = fields.minimumChannels;
    record.MaximumChannels = fields.maximumChannels;
    record.ChannelsGranularity = fields.channelsGranularity;
    record.MinimumBitsPerSample = fields.minimumBitsPerSample;
    record.MaximumBitsPerSample = fields.maximumBitsPerSample;
    record.BitsPerSampleGranularity = fields.bitsPerSampleGranularity;
    record.MinimumSampleFrequency = fields.minimumSampleFrequency;
    record.MaximumSampleFrequency = fields.maximumSampleFrequency;
    record.SampleFrequencyGranularity = fields.sampleFrequencyGranularity;
    // caps is a plain byte pointer with no promised alignment, so the record is copied as bytes.
    std::memcpy(caps, &record, sizeof record);
    *result = type;
    return S_OK;
}

} // namespace ob::stream_config
