#include "tools/obdoctor/module_check.h"

#include "obaudio/product.h"

namespace ob::doctor {

CheckLine JudgeModule(const ModuleFacts& f) {
    CheckLine l;
    l.name = "module";
    l.Add("registered", f.registered);
    if (!f.registered) {
        l.fact = "not registered: line 1's class names no module file (InprocServer32)";
        l.Raise(Verdict::Fail, kRegisterAdvice);
        return l;
    }
    l.Add("path", f.path);
    l.Add("file_exists", f.fileExists);
    l.fact = "registered as " + f.path;
    if (!f.fileExists) {
        l.fact += ", but that file does not exist";
        l.Raise(Verdict::Fail, "the module was moved or deleted after it was registered: put it "
                               "back, or register it again where it is now (install.cmd as "
                               "administrator)");
        return l;
    }
    l.Add("file_readable", f.fileReadable);
    if (!f.fileReadable) {
        l.fact += ", but that file cannot be read";
        l.Raise(Verdict::Fail, "give your user the right to read the file, or install the "
                               "module again from the package");
        return l;
    }
    if (!f.machine) {
        l.fact += ", but that file is not a Windows module";
        l.Raise(Verdict::Fail, "replace it with ObAudioCapture64.ax from the package and "
                               "register it again");
        return l;
    }
    l.Add("machine", static_cast<int64_t>(*f.machine));
    l.Add("is_64_bit", *f.machine == kMachineAmd64);
    l.fact += " (the file exists, " + MachineText(*f.machine);
    if (*f.machine != kMachineAmd64) {
        l.fact += "): 64-bit applications cannot load it";
        l.Raise(Verdict::Fail, "install the 64-bit module ObAudioCapture64.ax from the package "
                               "and register it");
        return l;
    }
    if (f.version) {
        const std::string version = FileVersionText(*f.version);
        l.Add("version", version);
        l.fact += ", version " + version + ")";
        if (!IsThisVersion(*f.version)) {
            l.fact += std::string("; this obdoctor belongs to version ") + kProductVersion;
            l.Raise(Verdict::Warn, "install the module and obdoctor from the same package");
        }
    } else {
        l.fact += ", no version)";
        l.Raise(Verdict::Warn, "replace the file with ObAudioCapture64.ax from the package");
    }
    l.Add("classes_elsewhere", static_cast<int64_t>(f.classesElsewhere));
    if (f.classesElsewhere > 0) {
        l.fact += "; " + std::to_string(f.classesElsewhere) +
                  " of its other 4 classes name another file or none";
        l.Raise(Verdict::Warn, "register the module again (install.cmd as administrator) so "
                               "that every class names this file");
    }
    return l;
}

} // namespace ob::doctor
