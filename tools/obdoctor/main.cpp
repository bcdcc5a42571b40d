// obdoctor.exe: a checklist of what a virtual microphone needs (the module, its lines, the
// settings, the hosts, the log), each line OK, WARN or FAIL with the fact behind it and what to
// do. It changes nothing: the hosts' headers are mapped read-only and the settings file is
// only read.
#include "obaudio/win/com_ptr.h"
#include "tools/obdoctor/console_output.h"
#include "tools/obdoctor/doctor_options.h"
#include "tools/obdoctor/host_probe.h"
#include "tools/obdoctor/line_probe.h"
#include "tools/obdoctor/log_probe.h"
#include "tools/obdoctor/module_probe.h"
#include "tools/obdoctor/view_lines_probe.h"
#include "tools/obdoctor/report_format.h"
#include "tools/obdoctor/settings_probe.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    using namespace ob::doctor;
    DoctorOptions options;
    std::string error;
    if (!ParseDoctorOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "obdoctor: %s\n%s", error.c_str(), DoctorUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(DoctorUsage(), stdout);
        return 0;
    }
    const ob::win::ComInit com;

    std::vector<CheckLine> lines;
    // Each module in its own view: 64-bit applications load the one, 32-bit ones the other.
    const ModuleProbe module = ProbeModule(64);
    lines.push_back(JudgeModule(module.facts));
    const ModuleProbe module32 = ProbeModule(32);
    lines.push_back(JudgeModule(module32.facts));

    LineFacts lineFacts;
    if (SUCCEEDED(com.Result())) {
        lineFacts = ProbeLines();
    } else {
        lineFacts.listError = static_cast<int32_t>(com.Result());
    }
    lines.push_back(JudgeLines(lineFacts));

    AppsFacts apps;
    for (size_t i = 0; i < apps.lines64.size(); ++i) {
        apps.lines64[i] = !lineFacts.names[i].empty();
    }
    apps.lines32 = ProbeLines32();
    apps.module32Registered = module32.facts.registered;
    lines.push_back(JudgeApps(apps));

    const SettingsFacts settings = ProbeSettings(module.path);
    lines.push_back(JudgeSettings(settings));

    std::array<bool, ob::kLineCount> registered{};
    for (size_t i = 0; i < registered.size(); ++i) {
        registered[i] = !lineFacts.names[i].empty();
    }
    for (const HostFacts& host : ProbeHosts(registered, settings.inForce)) {
        lines.push_back(JudgeHost(host));
    }

    lines.push_back(JudgeLog(ProbeLog(options.appPath, settings.inForce.iDebugLog)));

    WriteUtf8(stdout, options.json ? FormatJsonReport(lines) : FormatTextReport(lines));
    return DoctorExitCode(lines);
}
