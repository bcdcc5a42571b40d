/*
 * Appends time-stamped lines to an optional event file; without an open file writing does nothing,
 * so callers need no test of their own.
 */
#include "tools/obhost/host_events.h"

#include "tools/common/counter_seconds.h"

#include <cstdarg>

namespace ob::tools {

bool HostEvents::Open(const std::string& path) {
    // Closes the file of an earlier Open, so an empty path also ends its writing.
    file_.reset();
    if (path.empty()) {
        return true;
    }
    file_.reset(std::fopen(path.c_str(), "w"));
    return static_cast<bool>(file_);
}

void HostEvents::Write(const char* format, ...) {
    if (!file_) {
        return;
    }
    std::fprintf(file_.get(), "%.7f ", CounterSeconds());
    va_list args;
    va_start(args, format);
    std::vfprintf(file_.get(), format, args);
    va_end(args);
    std::fputc('\n', file_.get());
    std::fflush(file_.get());
}

} // namespace ob::tools
