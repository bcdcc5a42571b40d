#pragma once
// The module: registered or not, where, whether that file is there, 64-bit, and its version.
#include "tools/obdoctor/check_line.h"
#include "tools/obdoctor/module_file.h"

#include <optional>
#include <string>

namespace ob::doctor {

struct ModuleFacts {
    bool registered = false; // line 1's class names a server file (InprocServer32)
    std::string path;        // that file, UTF-8
    bool fileExists = false;
    bool fileReadable = false;
    std::optional<uint16_t> machine; // nothing: no PE image
    std::optional<FileVersion> version;
    // Of the module's other four classes (lines 2 to 4, the property page): how many name
    // another file or none.
    int classesElsewhere = 0;
};

CheckLine JudgeModule(const ModuleFacts& facts);

// What every FAIL about the module's registration asks for.
inline constexpr const char* kRegisterAdvice =
    "register the module: run install.cmd as administrator in the module's folder (or "
    "\"regsvr32 ObAudioCapture64.ax\" there)";

} // namespace ob::doctor
