#pragma once
// Reads what the registry says of the module and looks at the file it names.
#include "tools/obdoctor/module_check.h"

#include <string>

namespace ob::doctor {

struct ModuleProbe {
    ModuleFacts facts;
    std::wstring path; // the registered file; empty when not registered
};

ModuleProbe ProbeModule();

} // namespace ob::doctor
