/*
 * Turns the facts of one registry view into a single checklist line. The checks run from the
 * registration to the file, its machine, its version and the other classes, and a failure that
 * leaves the later facts without meaning returns at once. Details are added as each fact becomes
 * known, so a line that stops early carries only the keys reached by then. The fact text grows the
 * same way, piece by piece, around the path.
 */
#include "tools/obdoctor/module_check.h"

#include "obaudio/product.h"

namespace ob::doctor {

namespace {

// What a view wants: its module file and the machine that its applications load.
struct View {
    int bits;
    const char* moduleFile;
    uint16_t machine;
};

// Any value other than 32 is taken as the 64-bit view.
View ViewOf(int bits) {
    return bits == 32 ? View{32, "ObAudioCapture32.ax", kMachineI386}
                      : View{64, "ObAudioCapture64.ax", kMachineAmd64};
}

} // namespace

CheckLine JudgeModule(const ModuleFacts& f) {
    const View view = ViewOf(f.viewBits);
    const std::string bits = std::to_string(view.bits);
    CheckLine l;
    l.name = view.bits == 32 ? "module32" : "module";
    l.Add("registered", f.registered);
    // This test must come before the general one below, which would turn a missing 32-bit module
    // into a FAIL.
    if (!f.registered && view.bits == 32) {
        l.fact = "the 32-bit module is not registered: 32-bit applications see no line";
        l.Raise(Verdict::Warn, "for 32-bit applications, install ObAudioCapture32.ax beside "
                               "ObAudioCapture64.ax (the setup program or install.cmd registers "
                               "both)");
        return l;
    }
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
    // Past this test the optional holds a value, which the lines below dereference.
    if (!f.machine) {
        l.fact += ", but that file is not a Windows module";
        l.Raise(Verdict::Fail, std::string("replace it with ") + view.moduleFile +
                                   " from the package and register it again");
        return l;
    }
    l.Add("machine", static_cast<int64_t>(*f.machine));
    l.Add("is_64_bit", *f.machine == kMachineAmd64);
    // The bracket opened here is closed by whichever branch follows: wrong machine, version or no
    // version. An x86 file in the 64-bit view gives "(the file exists, x86 (32-bit)): 64-bit
    // applications cannot load it".
    l.fact += " (the file exists, " + MachineText(*f.machine);
    if (*f.machine != view.machine) {
        l.fact += "): " + bits + "-bit applications cannot load it";
        l.Raise(Verdict::Fail, "install the " + bits + "-bit module " + view.moduleFile +
                                   " from the package and register it");
        return l;
    }
    if (f.version) {
        const std::string version = FileVersionText(*f.version);
        l.Add("version", version);
        l.fact += ", version " + version + ")";
        // A different version is only a WARN and does not return, so the classes are still checked
        // and can add their own text.
        if (!IsThisVersion(*f.version)) {
            l.fact += std::string("; this obdoctor belongs to version ") + kProductVersion;
            l.Raise(Verdict::Warn, "install the module and obdoctor from the same package");
        }
    } else {
        l.fact += ", no version)";
        l.Raise(Verdict::Warn,
                std::string("replace the file with ") + view.moduleFile + " from the package");
    }
    // Added even when it is 0, so a program reading the details can tell "all agree" from "not
    // checked".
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
