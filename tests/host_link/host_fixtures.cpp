/*
 * Starts the built tools as child processes and watches a line's header from the test's side.
 * ToolProcess owns the child; RunTool builds on it to collect output through a temporary file, and
 * HostProcess to poll the header until the host reaches a wanted state. HeaderObserver opens the
 * line's named mapping and holds its mutex while it reads or writes the reader count or client
 * name.
 */
#include "tests/host_link/host_fixtures.h"

#include "obaudio/split_path.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace ob::test {

namespace {

std::string OwnPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::string(path, n);
}

// The tools are built beside the tests: <build>/tools/<tool>/<tool>.exe and
// <build>/tests/host_link/<test>.exe.
std::string ToolPath(const char* tool) {
    const std::string testDir(SplitPath(OwnPath()).directory);
    return testDir + "\\..\\..\\tools\\" + tool + "\\" + tool + ".exe";
}

} // namespace

std::string OwnExeName() {
    return std::string(SplitPath(OwnPath()).fileName);
}

ToolProcess::ToolProcess(const char* tool, const std::string& args, const std::string& outputFile) {
    const std::string path = ToolPath(tool);
    std::string command = "\"" + path + "\" " + args;
    // CreateProcessA takes the command line as a writable, NUL-terminated buffer, so the string's
    // c_str() will not do.
    std::vector<char> buffer(command.begin(), command.end());
    buffer.push_back('\0');
    // The child can use the output handle only if it is inheritable and CreateProcessA is also
    // told to inherit.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The tool's status lines are not part of the test output unless a test reads them.
    win::OwnedHandle nul(outputFile.empty()
                             ? CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr)
                             : CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                           &inherit, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = nul.Get();
    si.hStdError = nul.Get();
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(path.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &si, &pi)) {
        process_.Reset(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

ToolProcess::~ToolProcess() {
    Kill();
}

bool ToolProcess::Kill() {
    if (!process_) {
        return false;
    }
    TerminateProcess(process_.Get(), 0); // fails for a process that has ended already
    return WaitForSingleObject(process_.Get(), 5000) == WAIT_OBJECT_0;
}

// -1 also stands for a tool that never started. A timeout leaves the tool running.
long ToolProcess::WaitForExit(DWORD timeoutMs) {
    DWORD code = 0;
    if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process_.Get(), &code)) {
        return -1;
    }
    return static_cast<long>(code);
}

long RunTool(const char* tool, const std::string& args, std::string& output) {
    char folder[MAX_PATH];
    char file[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "obt", 0, file) == 0) {
        return -1;
    }
    long code = -1;
    {
        // Leaving this scope ends a tool that timed out, so it no longer holds the file when that
        // is read and deleted.
        ToolProcess process(tool, args, file);
        code = process.WaitForExit();
    }
    {
        std::ifstream in(file, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileA(file);
    return code;
}

HostProcess::HostProcess(LineIndex line, const std::string& options)
    : line_(line), process_("obhost", "--line " + std::to_string(line + 1) + " " + options) {}

bool HostProcess::WaitUntil(bool expectReady, DWORD timeoutMs) {
    if (!process_.Started()) {
        return false;
    }
    return WaitFor(
        [&] {
            // Opened anew for each poll, since the header may not exist yet; a missing header
            // satisfies neither state.
            HeaderObserver header(line_);
            return header.Open() &&
                   (LoadSharedI32(header.Bytes(), header_offset::kReady) != 0) == expectReady;
        },
        timeoutMs);
}

HeaderObserver::HeaderObserver(LineIndex line) {
    char name[kMappingNameChars];
    FormatHeaderMappingName(line, name);
    if (!mapping_.Open(name, kAudioHeaderBytes)) {
        mapping_.Close();
    }
}

// Call this only when Open() is true, as the view is read without a check.
int32_t HeaderObserver::ReaderCount() {
    win::MutexHold hold(mapping_.Mutex());
    return LoadSharedI32(mapping_.View(), header_offset::kReaderCount);
}

void HeaderObserver::SetReaderCount(int32_t count) {
    win::MutexHold hold(mapping_.Mutex());
    StoreShared32(mapping_.View(), header_offset::kReaderCount, static_cast<uint32_t>(count));
}

std::string HeaderObserver::ClientName() {
    win::MutexHold hold(mapping_.Mutex());
    const char* name = reinterpret_cast<const char*>(mapping_.View() + header_offset::kClientName);
    // The bound keeps a name without NUL inside its field, and the copy is made while the mutex is
    // still held.
    return std::string(name, strnlen(name, kHeaderTextChars));
}

} // namespace ob::test
