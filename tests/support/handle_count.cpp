#include "tests/support/handle_count.h"

#include "obaudio/win/handle.h"
#include "tools/common/process_figures.h"

namespace ob::test {

DWORD OpenHandleCount() {
    return tools::OwnHandleCount();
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
