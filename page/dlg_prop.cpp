#include "page/dlg_prop.h"

#include "page/page_language.h"
#include "page/page_texts.h"
#include "settings/module_locale.h"

#include "obaudio/line_table.h"

#include <new>

namespace {

constexpr int kCheckBoxes[ob::kLineCount] = {IDC_LINE1_CHECK, IDC_LINE2_CHECK, IDC_LINE3_CHECK,
                                             IDC_LINE4_CHECK};
constexpr int kLabels[ob::kLineCount] = {IDC_LINE1_LABEL, IDC_LINE2_LABEL, IDC_LINE3_LABEL,
                                         IDC_LINE4_LABEL};
// The friendly names are far shorter.
constexpr size_t kNameBytes = 260;
constexpr size_t kAboutBytes = 512;

LineRecord FreshRecord(const ob::ClassId& clsid) {
    LineRecord record{};
    record.clsid = clsid;
    record.result = 0;
    return record;
}

} // namespace

CUnknown* CDlgProp::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
    CUnknown* page = new (std::nothrow) CDlgProp(outer);
    if (page == nullptr && hr != nullptr) {
        *hr = E_OUTOFMEMORY;
    }
    return page;
}

CDlgProp::CDlgProp(LPUNKNOWN outer)
    : CBasePropertyPage(nullptr, outer, IDD_LINE_PAGE, IDS_PAGE_TITLE) {}

HRESULT CDlgProp::OnConnect(IUnknown* object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // A second connection replaces the first; a failed one leaves no control.
    return object->QueryInterface(IID_IOBAudioCapture64Control, control_.PutVoid());
}

HRESULT CDlgProp::OnDisconnect() {
    control_.Reset();
    return S_OK;
}

int32_t CDlgProp::RunLineCommand(int32_t command, const ob::ClassId& clsid) {
    LineRecord record = FreshRecord(clsid);
    control_->SetValue(command, &record);
    return record.result;
}

int32_t CDlgProp::IsLineRegistered(const ob::ClassId& clsid) {
    LineRecord record = FreshRecord(clsid);
    control_->GetValue(CmdIsLineRegistered, &record);
    return record.result;
}

int32_t CDlgProp::EnsureLineRegistered(const ob::ClassId& clsid) {
    if (IsLineRegistered(clsid) == 1) {
        return 1;
    }
    return RunLineCommand(CmdRegisterLine, clsid);
}

int32_t CDlgProp::EnsureLineUnregistered(const ob::ClassId& clsid) {
    if (IsLineRegistered(clsid) == 0) {
        return 1;
    }
    return RunLineCommand(CmdUnregisterLine, clsid);
}

HRESULT CDlgProp::OnActivate() {
    char about[kAboutBytes];
    ob::page::FormatAboutText(about);
    SetDlgItemTextA(m_hwnd, IDC_ABOUT, about);

    SetDlgItemTextA(m_hwnd, IDC_REGISTER_GROUP, ob::page::GroupTitle(ob::page::UserLanguage()));
    // Without a filter to ask, the boxes are left disabled and the note says why.
    SetDlgItemTextA(m_hwnd, IDC_NOTE,
                    control_ ? ob::page::RestartNote(ob::page::UserLanguage())
                             : ob::page::NoFilterNote(ob::page::UserLanguage()));

    EnableWindow(GetDlgItem(m_hwnd, IDC_LINE1_CHECK), FALSE);
    SendDlgItemMessageA(m_hwnd, IDC_LINE1_CHECK, BM_SETCHECK, BST_CHECKED, 0);

    // The module's own locale: msvcrt is shared with the host, so never setlocale here.
    ob::SelectUserDefaultLocale();

    for (int line = 0; line < ob::kLineCount; ++line) {
        char name[kNameBytes];
        ob::WideToNarrowInModuleLocale(ob::kLineTable[line].friendlyName, name, sizeof name);
        SetDlgItemTextA(m_hwnd, kLabels[line], name);
    }

    for (int line = 1; line < ob::kLineCount; ++line) {
        if (control_) {
            const int32_t registered = IsLineRegistered(ob::kLineTable[line].classId);
            SendDlgItemMessageA(m_hwnd, kCheckBoxes[line], BM_SETCHECK,
                                registered == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
        } else {
            EnableWindow(GetDlgItem(m_hwnd, kCheckBoxes[line]), FALSE);
        }
    }
    return S_OK;
}

INT_PTR CDlgProp::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        m_bDirty = true;
        if (m_pPageSite) {
            m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
        }
    }
    return CBasePropertyPage::OnReceiveMessage(window, message, wParam, lParam);
}

HRESULT CDlgProp::OnApplyChanges() {
    // Nothing can be registered without a filter; the note already says so.
    if (!control_) {
        return S_OK;
    }
    // The boxes hold the user's choice only while the dialog exists; without it lines 2 to 4
    // are left as they are rather than read as cleared.
    if (m_hwnd != nullptr) {
        for (int line = 1; line < ob::kLineCount; ++line) {
            const ob::ClassId& clsid = ob::kLineTable[line].classId;
            if (SendDlgItemMessageA(m_hwnd, kCheckBoxes[line], BM_GETCHECK, 0, 0) == BST_CHECKED) {
                EnsureLineRegistered(clsid);
            } else {
                EnsureLineUnregistered(clsid);
            }
        }
    }
    // Last: unregistering a line also removes the module's class entries, and this puts them
    // back.
    if (RunLineCommand(CmdRegisterLine, ob::kLineTable[0].classId) == 0) {
        const ob::page::Language language = ob::page::UserLanguage();
        MessageBoxA(m_hwnd, ob::page::AdminErrorText(language), ob::page::kErrorCaption,
                    MB_ICONERROR | MB_OK);
    }
    return S_OK;
}
