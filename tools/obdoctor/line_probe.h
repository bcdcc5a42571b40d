#pragma once
// Lists the audio input category as capture applications see it and picks out the lines.
// COM must be initialised on the calling thread.
#include "tools/obdoctor/lines_check.h"

namespace ob::doctor {

LineFacts ProbeLines();

} // namespace ob::doctor
