#include "tests/support/handle_count.h"

#include "obaudio/win/handle.h"

#include <vector>

namespace ob::test {

namespace {

// The system handle list (information class 16): Wine answers GetProcessHandleCount with 0, but
// lists every handle of every process here.
struct SystemHandleEntry {
    ULONG ownerPid;
    UCHAR objectType;
    UCHAR flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct SystemHandleList {
    ULONG count;
    SystemHandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

} // namespace

DWORD OpenHandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
        return count;
    }
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return 0;
    }
    std::vector<SystemHandleEntry> buffer(4096);
    LONG status = 0;
    for (;;) {
        ULONG length = 0;
        status = query(kSystemHandleInformation, buffer.data(),
                       static_cast<ULONG>(buffer.size() * sizeof(SystemHandleEntry)), &length);
        if (status != kInfoLengthMismatch) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) {
        return 0;
    }
    const auto* list = reinterpret_cast<const SystemHandleList*>(buffer.data());
    const ULONG self = GetCurrentProcessId();
    for (ULONG i = 0; i < list->count; ++i) {
        count += list->entries[i].ownerPid == self ? 1 : 0;
    }
    return count;
}

DWORD SettledHandleCount() {
    // Wine opens a few handles of its own lazily after a process starts, among them the named
    // object directory on the first lookup of a name: make that happen, then measure once the
    // count stops moving.
    win::OwnedHandle none(OpenFileMappingA(FILE_MAP_READ, FALSE, "ObAudioCaptureNoSuchObject"));
    DWORD previous = OpenHandleCount();
    for (int i = 0; i < 50; ++i) {
        Sleep(20);
        const DWORD now = OpenHandleCount();
        if (now == previous) {
            return now;
        }
        previous = now;
    }
    return previous;
}

} // namespace ob::test
