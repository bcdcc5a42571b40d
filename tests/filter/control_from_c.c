/* The control interface as a C client calls it, through its vtable. */
#include "ObAudioCapture64Control.h"

/* Returns -1 when the filter refuses the interface, a value apart from the 0 and 1 that the tests
   expect of GetValue itself; value is then left untouched. */
int32_t CallGetValueFromC(IUnknown* filter, int32_t command, int32_t* value) {
    IOBAudioCapture64Control* control = NULL;
    int32_t carried = -1;
    if (FAILED(filter->lpVtbl->QueryInterface(filter, &IID_IOBAudioCapture64Control,
                                              (void**)&control))) {
        return -1;
    }
    carried = IOBAudioCapture64Control_GetValue(control, command, value);
    IOBAudioCapture64Control_Release(control);
    return carried;
}

int32_t CallSetValueFromC(IUnknown* filter, int32_t command, LineRecord* record) {
    IOBAudioCapture64Control* control = NULL;
    int32_t carried = -1;
    if (FAILED(filter->lpVtbl->QueryInterface(filter, &IID_IOBAudioCapture64Control,
                                              (void**)&control))) {
        return -1;
    }
    carried = IOBAudioCapture64Control_SetValue(control, command, record);
    /* Gives back the reference that QueryInterface took, after the last use of control; carried is
       a plain integer and does not depend on it. */
    IOBAudioCapture64Control_Release(control);
    return carried;
}
