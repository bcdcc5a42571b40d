#pragma once
// An endpoint's WAVEFORMATEX read as a source format.
#include "tools/obroute/sample_format.h"

#include <windows.h>
#include <mmreg.h>

#include <string>

namespace ob::route {

// Fills f and gives its description ("48000 Hz, 2 ch, float32"), or what makes it unusable.
// ok tells which.
std::string DescribeWaveFormat(const WAVEFORMATEX& w, SourceFormat& f, bool* ok = nullptr);

// The line's format: 16-bit stereo PCM at rate.
WAVEFORMATEX LineWaveFormat(uint32_t rate);

} // namespace ob::route
