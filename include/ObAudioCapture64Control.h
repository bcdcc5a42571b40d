/* The control interface of the audio capture filter, for clients written in C or C++.
 *
 * Every line's filter object answers QueryInterface for IID_IOBAudioCapture64Control. The two
 * methods return 1 when they carry out the command and 0 when the command is not one of theirs;
 * a line command reports its outcome in LineRecord.result.
 *
 *   GetValue(CmdFilterVersion, int32_t*)    -> 411 (version 4.11)
 *   GetValue(CmdMapVersion, int32_t*)       -> 230 (shared header layout 2.30)
 *   GetValue(CmdIsLineRegistered, LineRecord*)  result 1 when the line is a listed audio input
 *   SetValue(CmdRegisterLine, LineRecord*)      result 1 when the module and the line registered
 *   SetValue(CmdUnregisterLine, LineRecord*)    result 1 when the module and the line unregistered
 *
 * The IID is defined here with selectany linkage, so no INITGUID or extra library is needed.
 */
#ifndef OBAUDIOCAPTURE64CONTROL_H
#define OBAUDIOCAPTURE64CONTROL_H

#include <stddef.h>
#include <stdint.h>
#include <objbase.h>

/* {E6ABE791-1EED-4BFE-8D1F-5A25E0DC0EE3} */
#ifdef __cplusplus
extern "C"
#endif
    const IID DECLSPEC_SELECTANY IID_IOBAudioCapture64Control = {
        0xE6ABE791, 0x1EED, 0x4BFE, {0x8D, 0x1F, 0x5A, 0x25, 0xE0, 0xDC, 0x0E, 0xE3}};

#ifdef __cplusplus
extern "C" {
#endif

/* Command numbers of GetValue and SetValue. */
enum OBAudioCapture64Command {
    CmdFilterVersion = 1,    /* GetValue, data: int32_t */
    CmdMapVersion = 2,       /* GetValue, data: int32_t */
    CmdRegisterLine = 10,    /* SetValue, data: LineRecord */
    CmdUnregisterLine = 11,  /* SetValue, data: LineRecord */
    CmdIsLineRegistered = 12 /* GetValue, data: LineRecord */
};

/* The data of the line commands: the line's class identifier in, the outcome (1 or 0) out. */
typedef struct LineRecord {
    CLSID clsid;
    int32_t result;
} LineRecord;

#ifdef __cplusplus
static_assert(sizeof(LineRecord) == 20, "LineRecord crosses the interface as 20 bytes");
static_assert(offsetof(LineRecord, result) == 16, "result follows the class identifier");
#else
_Static_assert(sizeof(LineRecord) == 20, "LineRecord crosses the interface as 20 bytes");
_Static_assert(offsetof(LineRecord, result) == 16, "result follows the class identifier");
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus) && !defined(CINTERFACE)

MIDL_INTERFACE("E6ABE791-1EED-4BFE-8D1F-5A25E0DC0EE3")
IOBAudioCapture64Control : public IUnknown {
public:
    virtual int32_t STDMETHODCALLTYPE GetValue(int32_t command, void* data) = 0;
    virtual int32_t STDMETHODCALLTYPE SetValue(int32_t command, void* data) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IOBAudioCapture64Control, 0xE6ABE791, 0x1EED, 0x4BFE, 0x8D, 0x1F, 0x5A, 0x25, 0xE0,
                0xDC, 0x0E, 0xE3)
#endif

#else /* C, or C++ with CINTERFACE */

typedef struct IOBAudioCapture64Control IOBAudioCapture64Control;

typedef struct IOBAudioCapture64ControlVtbl {
    BEGIN_INTERFACE
    HRESULT(STDMETHODCALLTYPE* QueryInterface)
    (IOBAudioCapture64Control* This, REFIID riid, void** ppvObject);
    ULONG(STDMETHODCALLTYPE* AddRef)(IOBAudioCapture64Control* This);
    ULONG(STDMETHODCALLTYPE* Release)(IOBAudioCapture64Control* This);
    int32_t(STDMETHODCALLTYPE* GetValue)(IOBAudioCapture64Control* This, int32_t command,
                                         void* data);
    int32_t(STDMETHODCALLTYPE* SetValue)(IOBAudioCapture64Control* This, int32_t command,
                                         void* data);
    END_INTERFACE
} IOBAudioCapture64ControlVtbl;

struct IOBAudioCapture64Control {
    CONST_VTBL IOBAudioCapture64ControlVtbl* lpVtbl;
};

#define IOBAudioCapture64Control_QueryInterface(This, riid, ppv)                                   \
    ((This)->lpVtbl->QueryInterface(This, riid, ppv))
#define IOBAudioCapture64Control_AddRef(This) ((This)->lpVtbl->AddRef(This))
#define IOBAudioCapture64Control_Release(This) ((This)->lpVtbl->Release(This))
#define IOBAudioCapture64Control_GetValue(This, command, data)                                     \
    ((This)->lpVtbl->GetValue(This, command, data))
#define IOBAudioCapture64Control_SetValue(This, command, data)                                     \
    ((This)->lpVtbl->SetValue(This, command, data))

#endif

#endif /* OBAUDIOCAPTURE64CONTROL_H */
