#pragma once
// Reads what one registry view says of the module and looks at the file it names.
#include "tools/obdoctor/module_check.h"

#include <string>

namespace ob::doctor {

struct ModuleProbe {
    ModuleFacts facts;
    std::wstring path; // the registered file; empty when not registered
};

// viewBits 64 reads the view of 64-bit applications, 32 that of 32-bit ones.
ModuleProbe ProbeModule(int viewBits);

} // namespace ob::doctor
