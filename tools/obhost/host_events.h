#pragma once
// obhost's event file (--events): one line per event, "<seconds> <event> [key=value ...]", where
// seconds is the performance counter's reading, the same clock in every process of the machine,
// so that a test can line the host's events up with what its readers recorded. Each line goes to
// disk at once: a host killed hard leaves every event it wrote.
#include <cstdio>
#include <memory>
#include <string>

namespace ob::tools {

class HostEvents {
public:
    // No file for an empty path: Write then does nothing. False when the file cannot be created.
    bool Open(const std::string& path);
    // Writes the counter's reading now, a blank, the formatted text and a line end.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

} // namespace ob::tools
