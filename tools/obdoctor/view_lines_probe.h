#pragma once
// The lines listed for 32-bit applications, read from the 32-bit registry view's audio input
// entries (a 64-bit process cannot ask the 32-bit device enumerator).
#include "tools/obdoctor/apps_check.h"

namespace ob::doctor {

LineSet ProbeLines32();

} // namespace ob::doctor
