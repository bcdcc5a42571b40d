/*
 * Turns the command line into DoctorOptions, reading the arguments from left to right and stopping
 * at the first error or at a request for help. The usage text kept here also states the exit
 * codes.
 */
#include "tools/obdoctor/doctor_options.h"

#include "tools/common/option_values.h"

#include <string_view>

namespace ob::doctor {

const char* DoctorUsage() {
    return "usage: obdoctor [--app PATH] [--json]\n"
           "  --app PATH  also tell where the diagnostic log of the application PATH (its .exe)\n"
           "              lands, and whether it can be written there\n"
           "  --json      print the checklist as JSON\n"
           "Checks the module's registration, the lines, the settings file, the hosts of the\n"
           "four lines and the log folder. Exit code 0 when no check FAILs, 1 when one does,\n"
           "2 for a bad command line.\n";
}

bool ParseDoctorOptions(int argc, const char* const* argv, DoctorOptions& out, std::string& error) {
    // Options are collected in a local copy, so out keeps its old values when parsing fails.
    DoctorOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            o.help = true;
            // Help ends the parse at once: arguments after it are not checked, while a bad one
            // before it has already failed.
            out = o;
            return true;
        }
        if (name == "--json") {
            o.json = true;
            continue;
        }
        if (name != "--app") {
            error = tools::UnknownOptionMessage(name);
            return false;
        }
        if (i + 1 >= argc) {
            error = tools::MissingValueMessage(name);
            return false;
        }
        const std::string_view value = argv[++i];
        if (value.empty()) {
            error = "--app: expected the path of an application's .exe";
            return false;
        }
        // A repeated --app overwrites the earlier path.
        o.appPath = value;
    }
    out = o;
    return true;
}

} // namespace ob::doctor
