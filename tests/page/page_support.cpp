/*
 * Stands in for what surrounds a property page (a frame's site, a filter's control, a parent
 * window) and reads back what the page shows. The COM doubles count references but do not delete
 * themselves at zero, so tests can own them as plain objects and check the count afterwards.
 * StubControl answers from arrays that the test fills in beforehand and logs the line commands it
 * gets. MessageBoxWatcher works through a timer and a list at file level, so one may live at a
 * time. The template reader walks a dialog resource front to back with a bounds-checked cursor.
 */
#include "page_support.h"

#include "obaudio/win/ansi.h"

#include <dshow.h>

#include <cstring>

namespace ob::pagetest {

// --- TestPageSite

HRESULT STDMETHODCALLTYPE TestPageSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyPageSite)) {
        *out = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE TestPageSite::OnStatusChange(DWORD flags) {
    // The whole value is compared, not one bit: PROPPAGESTATUS_DIRTY (1) combined with
    // PROPPAGESTATUS_VALIDATE (2) gives 3 and counts under otherNotices.
    if (flags == PROPPAGESTATUS_DIRTY) {
        ++dirtyNotices;
    } else {
        ++otherNotices;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestPageSite::GetLocaleID(LCID* locale) {
    if (locale == nullptr) {
        return E_POINTER;
    }
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestPageSite::GetPageContainer(IUnknown** container) {
    if (container != nullptr) {
        *container = nullptr;
    }
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TestPageSite::TranslateAccelerator(MSG*) {
    // S_FALSE tells the page that the site did not handle the keystroke.
    return S_FALSE;
}

// --- StubControl

HRESULT STDMETHODCALLTYPE StubControl::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOBAudioCapture64Control)) {
        *out = static_cast<IOBAudioCapture64Control*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

int32_t STDMETHODCALLTYPE StubControl::GetValue(int32_t command, void* data) {
    // Other commands return 0 before data is touched and are not logged. The return value says
    // whether the command was handled; the answer itself goes into record->result.
    if (command != CmdIsLineRegistered) {
        return 0;
    }
    auto* record = static_cast<LineRecord*>(data);
    // The class id must belong to one of the kLineCount lines, because the index goes straight
    // into the arrays.
    const LineIndex line = LineIndexFromClassId(record->clsid);
    calls.push_back({command, line});
    record->result = registered[line];
    return 1;
}

int32_t STDMETHODCALLTYPE StubControl::SetValue(int32_t command, void* data) {
    if (command != CmdRegisterLine && command != CmdUnregisterLine) {
        return 0;
    }
    auto* record = static_cast<LineRecord*>(data);
    const LineIndex line = LineIndexFromClassId(record->clsid);
    // Logged before the outcome is chosen, so CountOf includes attempts that fail.
    calls.push_back({command, line});
    const bool registering = command == CmdRegisterLine;
    record->result = registering ? registerResult[line] : unregisterResult[line];
    // State follows the scripted result. With registerResult[1] = 0, registering index 1 reports 0
    // and leaves registered[1] alone, yet SetValue still returns 1 because the command was
    // handled.
    if (record->result == 1) {
        registered[line] = registering ? 1 : 0;
    }
    return 1;
}

int StubControl::CountOf(int32_t command) const {
    int n = 0;
    for (const Call& c : calls) {
        n += c.command == command ? 1 : 0;
    }
    return n;
}

HRESULT STDMETHODCALLTYPE PlainObject::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    // A query for the control interface falls through to E_NOINTERFACE and takes no reference.
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = this;
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// --- ParentWindow

ParentWindow::ParentWindow() {
    // STATIC is a predefined class, so no class has to be registered. WS_VISIBLE matters because
    // IsWindowVisible is false for a child whose parent is hidden.
    hwnd_ = CreateWindowExW(0, L"STATIC", L"page test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 480,
                            400, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

ParentWindow::~ParentWindow() {
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
}

// --- MessageBoxWatcher

namespace {

// A timer callback gets no user pointer, so the results and the timer id live here instead of in
// the watcher.
std::vector<MessageBoxWatcher::Seen> g_seen;
UINT_PTR g_timer = 0;

// Called for each non-child window of the thread. Returning TRUE keeps the enumeration going, so
// several open boxes are handled in one pass. The page's own dialog is a child window and is not
// visited.
BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
    char cls[32] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    MessageBoxWatcher::Seen seen;
    seen.caption = WindowText(window);
    // A message box's text is its static control 0xFFFF.
    seen.text = DialogItemText(window, 0xFFFF);
    seen.owner = GetWindow(window, GW_OWNER);
    seen.errorIcon = false;
    // A system icon is shared, so its handle can be compared directly and must not be destroyed.
    const HICON hand = LoadIconW(nullptr, MAKEINTRESOURCEW(32513)); // IDI_HAND
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == hand) {
            seen.errorIcon = true;
        }
    }
    g_seen.push_back(seen);
    // Posted, so this callback finishes before the box closes. Posted messages are retrieved ahead
    // of WM_TIMER, so the box gets its IDOK before the next tick could record it again.
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), CloseMessageBox, 0);
}

} // namespace

MessageBoxWatcher::MessageBoxWatcher() {
    // The list outlives each watcher, so boxes from an earlier one have to be dropped here.
    g_seen.clear();
    // The message box's own loop dispatches the timer.
    g_timer = SetTimer(nullptr, 0, 30, OnTimer);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    // Without a window SetTimer chooses the id itself, so the stored return value is the one to
    // kill.
    KillTimer(nullptr, g_timer);
}

const std::vector<MessageBoxWatcher::Seen>& MessageBoxWatcher::Boxes() const {
    return g_seen;
}

// --- Probes

std::string WindowText(HWND window) {
    // The text comes back in the ANSI code page, cut at 1023 bytes. The zeroed buffer makes a
    // failed read an empty string.
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string DialogItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool HasDisplay() {
    char display[256] = {};
    // The result is 0 for a missing or empty variable. A value too long for the buffer returns the
    // size needed, which still counts as present.
    return GetEnvironmentVariableA("DISPLAY", display, sizeof display) > 0;
}

std::string UserCountry() {
    char country[260] = {};
    // The country's English name does not depend on the display language, so callers can compare
    // it with a plain literal such as "Japan".
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof country);
    return country;
}

bool InAudioInputCategory(const wchar_t* friendlyName) {
    // COM must already be initialized on the calling thread.
    win::ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICreateDevEnum, devices.PutVoid()))) {
        return false;
    }
    win::ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, which SUCCEEDED would let through.
    if (devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0) != S_OK ||
        !monikers) {
        return false;
    }
    win::ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Put(), nullptr) == S_OK) {
        win::ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()))) {
            // A device whose properties cannot be opened is passed over; a later one may still
            // match.
            continue;
        }
        VARIANT name;
        VariantInit(&name);
        // The comparison has to come before VariantClear, which frees the string.
        const bool same = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) &&
                          name.vt == VT_BSTR && std::wcscmp(name.bstrVal, friendlyName) == 0;
        VariantClear(&name);
        if (same) {
            return true;
        }
    }
    return false;
}

// --- Dialog template reader

namespace {

// Reads fields in sequence. A read past the end returns zero, leaves the position alone and clears
// ok_ for good, so callers can read many fields and test Ok() once.
class TemplateCursor {
public:
    TemplateCursor(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    template <typename T> T Read() {
        T v{};
        if (pos_ + sizeof(T) > size_) {
            ok_ = false;
            return v;
        }
        // Fields may sit at unaligned offsets, so they are copied out instead of being read
        // through a cast pointer.
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    // A string or an ordinal (0xFFFF then the number); returns the ordinal or 0.
    WORD ReadStringOrOrdinal(std::wstring& text) {
        text.clear();
        WORD first = Read<WORD>();
        if (first == 0xFFFF) {
            return Read<WORD>();
        }
        // A failed read returns 0 and so ends the loop like a terminator does.
        while (ok_ && first != 0) {
            text.push_back(static_cast<wchar_t>(first));
            first = Read<WORD>();
        }
        return 0;
    }
    // Rounds up to a multiple of four from the template's start: 5 becomes 8, and 8 stays 8.
    void AlignDword() { pos_ = (pos_ + 3) & ~size_t{3}; }

private:
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace

bool ReadDialogTemplate(HMODULE module, int id, WORD language, DialogTemplate& out) {
    HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(id),
                                  language);
    if (found == nullptr) {
        return false;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const BYTE*>(LockResource(loaded));
    if (data == nullptr) {
        return false;
    }
    TemplateCursor c(data, SizeofResource(module, found));
    const WORD version = c.Read<WORD>();
    const WORD signature = c.Read<WORD>();
    // This pair marks the extended format; a plain template has its style in these four bytes.
    if (version != 1 || signature != 0xFFFF) {
        return false;
    }
    c.Read<DWORD>(); // help id
    out.exStyle = c.Read<DWORD>();
    out.style = c.Read<DWORD>();
    const WORD count = c.Read<WORD>();
    out.x = c.Read<short>();
    out.y = c.Read<short>();
    out.cx = c.Read<short>();
    out.cy = c.Read<short>();
    std::wstring ignored;
    c.ReadStringOrOrdinal(ignored); // menu
    c.ReadStringOrOrdinal(ignored); // class
    c.ReadStringOrOrdinal(ignored); // title
    // The font fields are stored only with this style. Reading them without it would consume the
    // first item's bytes; out then keeps its earlier font values.
    if ((out.style & DS_SETFONT) != 0) {
        out.pointSize = c.Read<WORD>();
        out.weight = c.Read<WORD>();
        out.italic = c.Read<BYTE>();
        out.charset = c.Read<BYTE>();
        c.ReadStringOrOrdinal(out.typeface);
    }
    out.items.clear();
    for (WORD i = 0; i < count && c.Ok(); ++i) {
        // Each item starts on a DWORD boundary, whatever the length of the strings before it.
        c.AlignDword();
        TemplateItem item{};
        c.Read<DWORD>(); // help id
        item.exStyle = c.Read<DWORD>();
        item.style = c.Read<DWORD>();
        item.x = c.Read<short>();
        item.y = c.Read<short>();
        item.cx = c.Read<short>();
        item.cy = c.Read<short>();
        item.id = c.Read<int32_t>();
        // rc may store the predefined classes as ordinals or by name.
        switch (c.ReadStringOrOrdinal(item.className)) {
        case 0x80:
            item.className = L"Button";
            break;
        case 0x81:
            item.className = L"Edit";
            break;
        case 0x82:
            item.className = L"Static";
            break;
        // A class stored by name is already in className; an ordinal not listed here leaves it
        // empty.
        default:
            break;
        }
        c.ReadStringOrOrdinal(item.text);
        const WORD extra = c.Read<WORD>();
        // Creation data is skipped through Read so that a wrong length still meets the bounds
        // check.
        for (WORD b = 0; b < extra; ++b) {
            c.Read<BYTE>();
        }
        out.items.push_back(item);
    }
    // False for a truncated template, in which case out may be partly filled.
    return c.Ok();
}

} // namespace ob::pagetest
