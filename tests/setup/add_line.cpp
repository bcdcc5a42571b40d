// add_line N: adds line N (2 to 4) as a capture client does through the property page: it
// creates line 1's filter from the installed module by its class and issues the control
// interface's register command. Exit 0 when the line was registered.
#include <dshow.h>

#include <cstdio>
#include <cstdlib>

#include "ObAudioCapture64Control.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"

int main(int argc, char** argv) {
    const int line = argc == 2 ? std::atoi(argv[1]) : 0;
    if (line < 2 || line > ob::kLineCount) {
        std::fprintf(stderr, "usage: add_line N   (N from 2 to %d)\n", ob::kLineCount);
        return 1;
    }
    const ob::win::ComInit com(COINIT_APARTMENTTHREADED);
    ob::win::ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(ob::kLineTable[0].classId, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, filter.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "add_line: line 1's filter cannot be created: 0x%08lx\n", hr);
        return 2;
    }
    ob::win::ComPtr<IOBAudioCapture64Control> control;
    hr = filter->QueryInterface(IID_IOBAudioCapture64Control, control.PutVoid());
    if (FAILED(hr)) {
        std::fprintf(stderr, "add_line: no control interface: 0x%08lx\n", hr);
        return 2;
    }
    LineRecord record{ob::kLineTable[line - 1].classId, 0};
    if (control->SetValue(CmdRegisterLine, &record) != 1 || record.result != 1) {
        std::fprintf(stderr, "add_line: line %d was not registered\n", line);
        return 3;
    }
    std::printf("line %d registered\n", line);
    return 0;
}
