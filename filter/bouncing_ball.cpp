/*
 * Creates the filter for one line and gives it its single output pin. Construction follows a fixed
 * order: line index, then settings, then the pin, which reads both while it is being built. The
 * filter then serves as the source of state and settings for the pin's streaming thread, and
 * forwards control commands to the command functions.
 */
#include "filter/bouncing_ball.h"

#include <new>

#include "dshow_base/crit_sec.h"
#include "filter/ball_stream.h"
#include "filter/control_commands.h"
#include "filter/module_handle.h"
#include "settings/settings_file.h"

// A non-null result is not proof of success: when only the pin fails, the object is still returned
// and the failure is in hr, so the caller must check both.
CUnknown* CBouncingBall::CreateInstance(LPUNKNOWN outer, HRESULT* hr, const CLSID& clsid) {
    try {
        CBouncingBall* filter = new (std::nothrow) CBouncingBall(outer, hr, clsid);
        if (filter == nullptr && hr != nullptr) {
            *hr = E_OUTOFMEMORY;
        }
        return filter;
    } catch (...) {
        // A member or base that could not allocate; the new-expression freed the object.
        if (hr != nullptr) {
            *hr = E_OUTOFMEMORY;
        }
        return nullptr;
    }
}

CBouncingBall::CBouncingBall(LPUNKNOWN outer, HRESULT* hr, const CLSID& clsid)
    : CSource(nullptr, outer, clsid) {
    CAutoLock lock(&m_cStateLock);
    m_ClassId = clsid;
    m_LineIndex = ob::LineIndexFromClassId(clsid);
    m_Settings = ob::FilterSettings{};
    // The pin builds its formats from these, so they are read first.
    ob::LoadFilterSettings(m_Settings, ob::FilterModuleHandle());

    HRESULT pinHr = S_OK;
    CBallStream* pin = nullptr;
    try {
        pin = new (std::nothrow) CBallStream(&pinHr, this, ob::kPinName);
    } catch (...) {
        pin = nullptr;
    }
    // The pin adds itself to the list during its construction, so a count of zero means that it
    // never joined.
    if (pin != nullptr && GetPinCount() == 0) {
        // The pin could not join the pin list: nobody else would delete it.
        delete pin;
        pin = nullptr;
    }
    if (pin == nullptr) {
        // Replaces any code the pin stored, so a failed join is also reported as E_OUTOFMEMORY.
        pinHr = E_OUTOFMEMORY;
    }
    if (FAILED(pinHr) && hr != nullptr) {
        *hr = pinHr;
    }
}

CBouncingBall::~CBouncingBall() {
    // Runs before the members and the base class are destroyed, while the settings and line index
    // can still be read.
    if (!IsStopped()) {
        Stop();
    }
}

HRESULT STDMETHODCALLTYPE CBouncingBall::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_ISpecifyPropertyPages)) {
        return ob::ds::GetInterface(static_cast<ISpecifyPropertyPages*>(this), out);
    }
    if (IsEqualIID(iid, IID_IOBAudioCapture64Control)) {
        return ob::ds::GetInterface(static_cast<IOBAudioCapture64Control*>(this), out);
    }
    return CSource::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBouncingBall::GetState(DWORD /*timeoutMs*/, FILTER_STATE* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    // Read once, so that the stored state and the return code agree even if m_State changes
    // meanwhile.
    const FILTER_STATE now = m_State;
    *state = now;
    return now == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

int32_t STDMETHODCALLTYPE CBouncingBall::GetValue(int32_t command, void* data) {
    return ob::RunGetCommand(command, data);
}

int32_t STDMETHODCALLTYPE CBouncingBall::SetValue(int32_t command, void* data) {
    return ob::RunSetCommand(command, data);
}

HRESULT STDMETHODCALLTYPE CBouncingBall::GetPages(CAUUID* pages) {
    if (pages == nullptr) {
        return E_POINTER;
    }
    // The caller owns the array and releases it with CoTaskMemFree, hence this allocator. On
    // failure pages is left untouched.
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (ids == nullptr) {
        return E_OUTOFMEMORY;
    }
    ids[0] = ob::kPropertyPageClassId;
    pages->cElems = 1;
    pages->pElems = ids;
    return S_OK;
}
