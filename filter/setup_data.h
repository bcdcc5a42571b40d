#pragma once
#include <windows.h>
#include <dshow.h>

#include "dshow_base/setup_data.h"
#include "obaudio/line_table.h"

namespace ob {

// The one output pin every line registers: "Output", an output pin carrying audio.
extern const AMOVIESETUP_PIN kOutputPinSetup;
// What RegisterLine gives the filter mapper for a line in the audio input category.
extern const REGFILTER2 kLineRegFilter;
// Each line's entry in the DirectShow filters category, in LineTable order.
extern const AMOVIESETUP_FILTER kLineSetup[kLineCount];

} // namespace ob
