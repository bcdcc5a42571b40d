// line_command add|remove N [add|remove N ...]: what a capture application's property page does,
// from a process of this program's bitness: creates line 1's filter by its class (so that the
// module of this bitness serves it) and issues the control interface's register or unregister
// command for each line named, in order, on that one filter. Exit 0 when the module reports
// every command done.
#include <dshow.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ObAudioCapture64Control.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"

namespace {

struct Command {
    bool add;
    int line;
};

bool Parse(const char* verb, const char* number, Command& c) {
    c.add = std::strcmp(verb, "add") == 0;
    c.line = std::atoi(number);
    return (c.add || std::strcmp(verb, "remove") == 0) && c.line >= 1 && c.line <= ob::kLineCount;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: line_command add|remove N [add|remove N ...]\n");
        return 1;
    }
    for (int i = 1; i < argc; i += 2) {
        Command c{};
        if (!Parse(argv[i], argv[i + 1], c)) {
            std::fprintf(stderr, "line_command: bad command %s %s\n", argv[i], argv[i + 1]);
            return 1;
        }
    }
    const ob::win::ComInit com(COINIT_APARTMENTTHREADED);
    ob::win::ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(ob::kLineTable[0].classId, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, filter.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "line_command: line 1's filter cannot be created: 0x%08lx\n", hr);
        return 2;
    }
    ob::win::ComPtr<IOBAudioCapture64Control> control;
    hr = filter->QueryInterface(IID_IOBAudioCapture64Control, control.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "line_command: no control interface: 0x%08lx\n", hr);
        return 2;
    }
    int rc = 0;
    for (int i = 1; i < argc; i += 2) {
        Command c{};
        Parse(argv[i], argv[i + 1], c);
        LineRecord record{ob::kLineTable[c.line - 1].classId, 0};
        const bool done =
            control->SetValue(c.add ? CmdRegisterLine : CmdUnregisterLine, &record) == 1 &&
            record.result == 1;
        std::printf("line %d %s: %s\n", c.line, c.add ? "add" : "remove",
                    done ? "done" : "not done");
        rc = done ? rc : 3;
    }
    return rc;
}
