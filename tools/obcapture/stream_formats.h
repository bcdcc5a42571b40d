#pragma once
#include "tools/common/wav_writer.h"

#include <dshow.h>

#include <optional>
#include <string>

namespace ob::capture {

// The PCM format of a media type with a WAVEFORMATEX block, checked against the block's size.
std::optional<tools::PcmFormat> PcmOfMediaType(const AM_MEDIA_TYPE& mt);

// The capabilities (IAMStreamConfig::GetNumberOfCapabilities and GetStreamCaps) and the
// current format (GetFormat) as lines of text, each starting with `indent`.
HRESULT DescribeStreamCaps(IAMStreamConfig* config, const std::string& indent, std::string& text);

// Asks for `rate` with IAMStreamConfig::SetFormat, built from the pin's current format, and
// reports the format in force afterwards in `granted`.
HRESULT RequestRate(IAMStreamConfig* config, uint32_t rate, tools::PcmFormat& granted);

} // namespace ob::capture
