#pragma once
// Looks at the settings file beside the registered module, reading it as the module does and
// writing nothing.
#include "tools/obdoctor/settings_check.h"

#include <string>

namespace ob::doctor {

// modulePath: the registered module file; empty when it is not registered.
SettingsFacts ProbeSettings(const std::wstring& modulePath);

} // namespace ob::doctor
