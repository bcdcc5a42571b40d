#pragma once
// The four IAMStreamConfig operations over a stream's format table; the output pin forwards its
// interface methods here.
#include "stream/format_table.h"
#include "stream/media_type.h"

#include <windows.h>
#include <dshow.h>

namespace ob::stream_config {

// HRESULT_FROM_WIN32(ERROR_NO_MATCH): the request is not an audio type with a wave format block.
inline constexpr HRESULT kNoMatch = static_cast<HRESULT>(0x80070491);
inline constexpr int kCapabilityCount = kFormatRowCount;
inline constexpr int kCapabilitySize = 52;

// Changes the current format to the request's sample rate. A request that is not audio with a
// WAVEFORMATEX block long enough to hold nSamplesPerSec gives kNoMatch. Under a host-seeded table
// S_OK and current = row 0. Otherwise the change waits for a stopped filter (VFW_E_NOT_STOPPED):
// a running fill reads the current entry every cycle and its samples were sized at connection.
// A rate that cannot make a buffer (0, or arithmetic leaving 32 bits) gives
// VFW_E_TYPE_NOT_ACCEPTED. Every refusal leaves current unchanged.
HRESULT SetFormat(FormatTable& table, const AM_MEDIA_TYPE* requested, bool filterStopped);

// The current format as a new media type.
HRESULT GetFormat(const FormatTable& table, AM_MEDIA_TYPE** result,
                  const TaskMemory& memory = CoTaskMemory());

HRESULT GetNumberOfCapabilities(int* count, int* size);

// One row as a new media type and an AUDIO_STREAM_CONFIG_CAPS record in `caps`.
HRESULT GetStreamCaps(const FormatTable& table, int index, AM_MEDIA_TYPE** result, BYTE* caps,
                      const TaskMemory& memory = CoTaskMemory());

} // namespace ob::stream_config
