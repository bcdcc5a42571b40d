/*
 * Runs a publisher in a second process and reads a line's shared header from outside the cycle
 * under test. The constructor creates four named events before it starts the program, which opens
 * the same names from the prefix on its command line, so the two sides talk through these events
 * alone. The destructor sets the quit event, waits, and ends the process by force if it is still
 * there after 10 s.
 */
#include "tests/fill_cycle/test_host.h"

#include "host_link/audio_header.h"

#include <string>

namespace ob::test {
namespace {

win::OwnedHandle ManualEvent(const std::string& name) {
    return win::OwnedHandle(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
}

} // namespace

std::string ExeFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n < MAX_PATH ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

PublisherProcess::PublisherProcess(LineIndex line, const std::string& prefix)
    : published_(ManualEvent(prefix + "_published")), unready_(ManualEvent(prefix + "_unready")),
      freeze_(ManualEvent(prefix + "_freeze")), quit_(ManualEvent(prefix + "_quit")) {
    // CreateEventA opens an event that already exists and ignores the initial state, so a name
    // still alive elsewhere could come back set; the resets must come before the process starts.
    ResetEvent(published_.Get());
    ResetEvent(unready_.Get());
    ResetEvent(freeze_.Get());
    ResetEvent(quit_.Get());
    std::string command = "\"" + ExeFolder() + "\\fill_cycle_test_publisher.exe\" " +
                          std::to_string(line) + " " + prefix;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
        CloseHandle(pi.hThread);
        process_.Reset(pi.hProcess);
    }
}

PublisherProcess::~PublisherProcess() {
    if (!process_) {
        return;
    }
    SetEvent(quit_.Get());
    if (WaitForSingleObject(process_.Get(), 10000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), 10000);
    }
}

bool PublisherProcess::WaitPublished() {
    if (!process_) {
        return false;
    }
    // The process handle makes an early exit of the publisher end the wait at once, with
    // WAIT_OBJECT_0 + 1 and so false.
    const HANDLE handles[2] = {published_.Get(), process_.Get()};
    return WaitForMultipleObjects(2, handles, FALSE, 10000) == WAIT_OBJECT_0;
}

int32_t ReaderCount(LineIndex line) {
    char name[kMappingNameChars];
    FormatHeaderMappingName(line, name);
    const win::OwnedHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name));
    if (!mapping) {
        return -1;
    }
    const win::OwnedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, kAudioHeaderBytes));
    if (!view) {
        return -1;
    }
    return LoadSharedI32(static_cast<const uint8_t*>(view.Get()), header_offset::kReaderCount);
}

} // namespace ob::test
