#pragma once
// Fixtures for the link tests under Wine: a host in a second process (obhost.exe), a reader in a
// second process (obmonitor.exe), a header observer and a fake tick clock.
#include "host_link/header_checks.h"
#include "host_link/shared_mapping.h"
#include "obaudio/win/handle.h"
#include "tests/support/handle_count.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace ob::test {

// Runs one of the project's tools beside the test; terminated and reaped on destruction. Its
// output goes to outputFile when one is named, else nowhere.
class ToolProcess {
public:
    ToolProcess(const char* tool, const std::string& args, const std::string& outputFile = "");
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();
    bool Started() const { return static_cast<bool>(process_); }
    // TerminateProcess, as a crash ends a process, and waits until it has ended.
    bool Kill();
    // Waits for the tool to end by itself; its exit code, or -1 when it did not end in time.
    long WaitForExit(DWORD timeoutMs = 20000);

private:
    win::OwnedHandle process_;
};

// Runs a tool to its end; its exit code (-1 when it did not end within 20 s) and its output.
long RunTool(const char* tool, const std::string& args, std::string& output);

// obhost.exe publishing line (0 to 3) with extra options; Ready() waits until its header is up.
class HostProcess {
public:
    HostProcess(LineIndex line, const std::string& options);
    // True once the header mapping exists and its ready flag reads expectReady.
    bool WaitUntil(bool expectReady, DWORD timeoutMs = 5000);
    ToolProcess& Process() { return process_; }

private:
    LineIndex line_;
    ToolProcess process_;
};

// A view of a line's header of the test's own, for reading what readers wrote.
class HeaderObserver {
public:
    explicit HeaderObserver(LineIndex line);
    bool Open() const { return mapping_.View() != nullptr; }
    int32_t ReaderCount();
    std::string ClientName();
    void SetReaderCount(int32_t count);
    uint8_t* Bytes() const { return mapping_.View(); }

private:
    SharedMapping mapping_;
};

// Polls until condition() holds or timeoutMs pass.
template <typename F> bool WaitFor(F condition, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

// File name of this test program, as a reader writes it into the client name.
std::string OwnExeName();

// A millisecond clock the test moves by hand.
struct FakeTicks {
    uint32_t now = 0;
    auto Source() {
        return [this] { return now; };
    }
};

} // namespace ob::test
