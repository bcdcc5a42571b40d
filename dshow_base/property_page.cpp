#include "dshow_base/property_page.h"

#include "dshow_base/module_instance.h"

#include <cwchar>

namespace {

// Used only to measure the dialog: it must not reach the page's handlers.
INT_PTR CALLBACK MeasureProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

HINSTANCE ResourceModule() {
    // Null (the program itself) when the page lives in a program rather than in the module.
    return ob::ds::ModuleInstance();
}

} // namespace

CBasePropertyPage::CBasePropertyPage(const wchar_t* name, LPUNKNOWN outer, int dialogId,
                                     int titleId)
    : CUnknown(name, outer), dialogId_(dialogId), titleId_(titleId) {}

CBasePropertyPage::~CBasePropertyPage() {
    // A frame that releases the page without deactivating it must not leave a dialog whose
    // procedure still points here.
    if (m_hwnd != nullptr) {
        const HWND window = m_hwnd;
        m_hwnd = nullptr;
        SetWindowLongPtrW(window, DWLP_USER, 0);
        DestroyWindow(window);
    }
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::NonDelegatingQueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IPropertyPage)) {
        return ob::ds::GetInterface(static_cast<IPropertyPage*>(this), out);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    m_pPageSite = ob::win::ComPtr<IPropertyPageSite>::Share(site);
    return S_OK;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        page->m_hwnd = window;
    }
    auto* page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages before WM_INITDIALOG (WM_SETFONT) come before the page is known.
    if (page == nullptr) {
        return FALSE;
    }
    const INT_PTR result = page->OnReceiveMessage(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Destroyed by its parent without Deactivate: forget the window.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        if (page->m_hwnd == window) {
            page->m_hwnd = nullptr;
        }
    }
    return result;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Activate(HWND parent, LPCRECT rect, BOOL /*modal*/) {
    if (rect == nullptr) {
        return E_POINTER;
    }
    if (m_hwnd != nullptr) {
        return E_UNEXPECTED;
    }
    const HWND window = CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(dialogId_), parent,
                                           DialogProc, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        const DWORD error = GetLastError();
        return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    // Lets the frame's dialog manager tab into the page's controls.
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    const HRESULT hr = OnActivate();
    if (FAILED(hr)) {
        Deactivate();
        return hr;
    }
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Deactivate() {
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    OnDeactivate();
    const HWND window = m_hwnd;
    m_hwnd = nullptr;
    SetWindowLongPtrW(window, DWLP_USER, 0);
    DestroyWindow(window);
    return S_OK;
}

SIZE CBasePropertyPage::MeasureDialog() const {
    // The size in pixels depends on the template's font: create the dialog hidden (the
    // template has no WS_VISIBLE) and read it back.
    SIZE size{};
    const HWND window = CreateDialogParamW(ResourceModule(), MAKEINTRESOURCEW(dialogId_),
                                           GetDesktopWindow(), MeasureProc, 0);
    if (window != nullptr) {
        RECT r{};
        GetWindowRect(window, &r);
        DestroyWindow(window);
        size.cx = r.right - r.left;
        size.cy = r.bottom - r.top;
    }
    return size;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    // LoadStringW with a zero length hands out a pointer to the resource's own text.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ResourceModule(), static_cast<UINT>(titleId_),
                                   reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    auto title =
        ob::win::CoTaskMemPtr<wchar_t>::Alloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t));
    if (!title) {
        return E_OUTOFMEMORY;
    }
    std::wmemcpy(title.Get(), text, static_cast<size_t>(length));
    title.Get()[length] = L'\0';

    SIZE size = MeasureDialog();
    if (size.cx == 0 || size.cy == 0) {
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = title.Release();
    info->size = size;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 0) {
        return OnDisconnect();
    }
    if (count != 1) {
        // The page edits one filter at a time.
        return E_UNEXPECTED;
    }
    if (objects == nullptr || objects[0] == nullptr) {
        return E_POINTER;
    }
    return OnConnect(objects[0]);
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Show(UINT cmdShow) {
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    ShowWindow(m_hwnd, static_cast<int>(cmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Move(LPCRECT rect) {
    if (rect == nullptr) {
        return E_POINTER;
    }
    if (m_hwnd == nullptr) {
        return E_UNEXPECTED;
    }
    MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::IsPageDirty() {
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Apply() {
    if (!m_bDirty) {
        return S_OK;
    }
    const HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr)) {
        m_bDirty = false;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::Help(LPCOLESTR /*helpDir*/) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CBasePropertyPage::TranslateAccelerator(MSG* /*msg*/) {
    return E_NOTIMPL;
}

HRESULT CBasePropertyPage::OnConnect(IUnknown* /*object*/) {
    return S_OK;
}

HRESULT CBasePropertyPage::OnDisconnect() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnActivate() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnDeactivate() {
    return S_OK;
}

HRESULT CBasePropertyPage::OnApplyChanges() {
    return S_OK;
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                                            LPARAM /*lParam*/) {
    return FALSE;
}
