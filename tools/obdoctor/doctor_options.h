#pragma once
// Command line of obdoctor.exe.
#include <string>

namespace ob::doctor {

struct DoctorOptions {
    bool json = false;
    std::string appPath; // an application's executable (ANSI); empty: none given
    bool help = false;
};

bool ParseDoctorOptions(int argc, const char* const* argv, DoctorOptions& out, std::string& error);
const char* DoctorUsage();

} // namespace ob::doctor
