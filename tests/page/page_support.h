#pragma once
// Test doubles and probes for driving the line registration page under Wine.
#include "ObAudioCapture64Control.h"
#include "obaudio/line_table.h"
#include "obaudio/win/com_ptr.h"

#include <ocidl.h>
#include <windows.h>

#include <array>
#include <string>
#include <vector>

namespace ob::pagetest {

// The frame's side: counts the dirty notices the page sends.
class TestPageSite : public IPropertyPageSite {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
    HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

    int refs = 0;
    int dirtyNotices = 0;
    int otherNotices = 0;
};

// A filter's control interface that keeps the registrations in memory, so that failures can
// be made on purpose: registerResult[line] is the result of CmdRegisterLine for that line.
class StubControl : public IOBAudioCapture64Control {
public:
    struct Call {
        int32_t command;
        LineIndex line;
    };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    int32_t STDMETHODCALLTYPE GetValue(int32_t command, void* data) override;
    int32_t STDMETHODCALLTYPE SetValue(int32_t command, void* data) override;

    int CountOf(int32_t command) const;

    int refs = 0;
    std::array<int32_t, kLineCount> registered{1, 0, 0, 0};
    std::array<int32_t, kLineCount> registerResult{1, 1, 1, 1};
    std::array<int32_t, kLineCount> unregisterResult{1, 1, 1, 1};
    std::vector<Call> calls;
};

// An object with no control interface.
class PlainObject : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    int refs = 0;
};

// A visible top-level window for the page to live in.
class ParentWindow {
public:
    ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;
    ~ParentWindow();
    HWND Get() const { return hwnd_; }
    // The page's dialog: the parent's one child.
    HWND PageDialog() const { return GetWindow(hwnd_, GW_CHILD); }

private:
    HWND hwnd_ = nullptr;
};

// Closes every message box that this thread shows while it lives and records what they said.
class MessageBoxWatcher {
public:
    struct Seen {
        std::string caption;
        std::string text;
        HWND owner;
        bool errorIcon;
    };
    MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    ~MessageBoxWatcher();
    const std::vector<Seen>& Boxes() const;
};

std::string DialogItemText(HWND dialog, int id);
std::string WindowText(HWND window);
bool HasDisplay();
// The user's country as the page asks it.
std::string UserCountry();

// Whether the system device enumerator lists a device of this name among the audio inputs.
bool InAudioInputCategory(const wchar_t* friendlyName);

// One control of a dialog template, as stored in the resource.
struct TemplateItem {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    int32_t id;
    std::wstring className; // an ordinal class (0x80, 0x81, 0x82) as its name
    std::wstring text;
};
struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    BYTE charset = 0;
    std::wstring typeface;
    std::vector<TemplateItem> items;
};
// Reads an extended dialog template of a module (false when none or not extended).
bool ReadDialogTemplate(HMODULE module, int id, WORD language, DialogTemplate& out);

} // namespace ob::pagetest
