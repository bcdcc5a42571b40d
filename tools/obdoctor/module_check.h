#pragma once
// A module in one registry view: registered or not, where, whether that file is there, of the
// view's bitness, and its version. The 64-bit view serves 64-bit applications with
// ObAudioCapture64.ax, the 32-bit view 32-bit ones with ObAudioCapture32.ax.
#include "tools/obdoctor/check_line.h"
#include "tools/obdoctor/module_file.h"

#include <optional>
#include <string>

namespace ob::doctor {

struct ModuleFacts {
    int viewBits = 64;       // the registry view read: 64 or 32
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

// "module" for the 64-bit view, which must hold the module; "module32" for the 32-bit view,
// whose module is needed by 32-bit applications only (not registered: a WARN).
CheckLine JudgeModule(const ModuleFacts& facts);

// What every FAIL about the module's registration asks for.
inline constexpr const char* kRegisterAdvice =
    "register the module: run install.cmd as administrator in the module's folder (or "
    "\"regsvr32 ObAudioCapture64.ax\" there)";

} // namespace ob::doctor
