#include "tools/obroute/console_text.h"

#include <cstdio>

namespace ob::route {

void Say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Complain(const std::string& line) {
    std::fprintf(stderr, "obroute: %s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace ob::route
