// soak_lines.exe N: registers lines 2 to N (N from 1 to 4) through line 1's control interface,
// as the property page does, so that the soak can record every line of a fresh prefix. Line 1
// must be registered already (regsvr32). Exit code 0 when every line is listed afterwards.
#include "ObAudioCapture64Control.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"

#include <dshow.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const int lines = argc == 2 ? std::atoi(argv[1]) : 0;
    if (lines < 1 || lines > ob::kLineCount || std::strlen(argv[1]) != 1) {
        std::fprintf(stderr, "usage: soak_lines N   (N: the lines to register, 1 to 4)\n");
        return 1;
    }
    ob::win::ComInit com;
    ob::win::ComPtr<IBaseFilter> filter;
    HRESULT hr = CoCreateInstance(ob::kLineTable[0].classId, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IBaseFilter, filter.PutVoid());
    ob::win::ComPtr<IOBAudioCapture64Control> control;
    if (SUCCEEDED(hr)) {
        hr = filter->QueryInterface(IID_IOBAudioCapture64Control, control.PutVoid());
    }
    if (FAILED(hr)) {
        std::fprintf(stderr,
                     "soak_lines: line 1 cannot be created (0x%08lX): register the "
                     "module first\n",
                     static_cast<unsigned long>(hr));
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < lines; ++i) {
        LineRecord r{ob::kLineTable[i].classId, 0};
        if (control->GetValue(CmdIsLineRegistered, &r) == 1 && r.result == 1) {
            continue;
        }
        r.result = 0;
        if (control->SetValue(CmdRegisterLine, &r) != 1 || r.result != 1) {
            std::fprintf(stderr, "soak_lines: line %d was not registered\n", i + 1);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 3;
}
