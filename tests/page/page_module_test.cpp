// The page as the module serves it, on a real filter of the same module, under Wine.
#include "page/page_resource.h"
#include "page_support.h"

#include "obaudio/line_table.h"
#include "obaudio/win/reg_key.h"

#include <gtest/gtest.h>

#include <string>

namespace ob::pagetest {
namespace {

using win::ComPtr;

// The controls of dialog 104, in creation order.
const TemplateItem kExpectedItems[] = {
    {0x50000007, 0, 10, 5, 195, 100, IDC_REGISTER_GROUP, L"Button", L"Filter Register"},
    {0x50010003, 0, 20, 20, 8, 10, IDC_LINE1_CHECK, L"Button", L""},
    {0x50020000, WS_EX_STATICEDGE, 30, 20, 145, 10, IDC_LINE1_LABEL, L"Static", L""},
    {0x50010003, 0, 20, 36, 8, 10, IDC_LINE2_CHECK, L"Button", L""},
    {0x50020000, WS_EX_STATICEDGE, 30, 36, 145, 10, IDC_LINE2_LABEL, L"Static", L""},
    {0x50010003, 0, 20, 51, 8, 10, IDC_LINE3_CHECK, L"Button", L""},
    {0x50020000, WS_EX_STATICEDGE, 30, 51, 145, 10, IDC_LINE3_LABEL, L"Static", L""},
    {0x50010003, 0, 20, 66, 8, 10, IDC_LINE4_CHECK, L"Button", L""},
    {0x50020000, WS_EX_STATICEDGE, 30, 66, 145, 10, IDC_LINE4_LABEL, L"Static", L""},
    {0x50020000, 0, 20, 81, 180, 19, IDC_NOTE, L"Static", L""},
    {0x50811885, 0, 10, 110, 195, 45, IDC_ABOUT, L"Edit", L""},
};

// Compares the dialog template in the given module with the table above, control by control and in
// order. A fatal check in here ends only this helper, not the test that called it.
void ExpectLinePageTemplate(HMODULE module) {
    DialogTemplate t;
    ASSERT_TRUE(ReadDialogTemplate(module, IDD_LINE_PAGE, MAKELANGID(0x11, 0x01), t));
    EXPECT_EQ(t.style, 0x40000040u);
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.cx, 217);
    EXPECT_EQ(t.cy, 162);
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.weight, FW_NORMAL);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, DEFAULT_CHARSET);
    EXPECT_EQ(t.typeface, L"Microsoft Sans Serif");
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(t.items.size(), std::size(kExpectedItems));
    for (size_t i = 0; i < t.items.size(); ++i) {
        const TemplateItem& got = t.items[i];
        const TemplateItem& want = kExpectedItems[i];
        EXPECT_EQ(got.id, want.id) << i;
        EXPECT_EQ(got.style, want.style) << i;
        EXPECT_EQ(got.exStyle, want.exStyle) << i;
        // Window class names do not depend on case, so "BUTTON" and "Button" count as equal.
        EXPECT_EQ(_wcsicmp(got.className.c_str(), want.className.c_str()), 0) << i;
        EXPECT_EQ((std::array<short, 4>{got.x, got.y, got.cx, got.cy}),
                  (std::array<short, 4>{want.x, want.y, want.cx, want.cy}))
            << i;
        // Only the group box has its caption compared; a differing text in another control goes
        // unnoticed here.
        if (want.id == IDC_REGISTER_GROUP) {
            EXPECT_EQ(got.text, want.text);
        }
    }
}

// A null name gives the running program, so this checks the copy of the dialog linked into the
// test itself. It stands outside the OB_MODULE_PATH block and needs no built module.
TEST(PageTemplate, ProgramCopyMatchesTheDialogTable) {
    ExpectLinePageTemplate(GetModuleHandleW(nullptr));
}

#ifdef OB_MODULE_PATH

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using RegisterFn = HRESULT(WINAPI*)();

// The filter module, loaded once for the program's life.
HMODULE Module() {
    static HMODULE module = [] {
        // Wine maps drive Z: to the root of the Unix file system, so a build path such as
        // /out/m.dll becomes Z:\out\m.dll.
        std::string path = "Z:" OB_MODULE_PATH;
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return LoadLibraryA(path.c_str());
    }();
    return module;
}

// The name must be one the module exports, as the callers here call the result without looking at
// it. The step through void* allows the cast between unrelated function types.
template <typename F> F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Module(), name)));
}

// Goes through the module's own factory, not through COM's lookup, so it works whatever is
// registered at that moment. The interface asked for follows from the pointer's type.
template <typename T> HRESULT CreateFromModule(const ClassId& clsid, ComPtr<T>& out) {
    ComPtr<IClassFactory> factory;
    const HRESULT hr =
        Export<GetClassObjectFn>("DllGetClassObject")(clsid, IID_IClassFactory, factory.PutVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, __uuidof(T), out.PutVoid());
}

// Looks for the class's InprocServer32 key, the one COM needs to load an in-process server. A
// class id in braces takes 38 characters and a terminator, so 64 are enough.
bool ClassRegistered(const ClassId& clsid) {
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    const std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    return static_cast<bool>(
        win::OwnedRegKey::Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ, win::kOwnRegistryView));
}

TEST(PageTemplate, ModuleCopyMatchesTheDialogTable) {
    ASSERT_NE(Module(), nullptr);
    ExpectLinePageTemplate(Module());
}

// Gives each test a real filter and page from the module, with a site and a parent window. SetUp
// resets the registration and creates the objects, and a test that needs the dialog then calls
// ConnectAndActivate. TearDown undoes this in reverse and checks that the page has let go of its
// site.
class ModulePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) {
            GTEST_SKIP() << "no X display: the page's dialog needs one (see run-on-display.sh)";
        }
        ASSERT_NE(Module(), nullptr);
        ASSERT_NE(parent_.Get(), nullptr);
        // Start from the module's own registration: its classes and line 1 only.
        Export<RegisterFn>("DllUnregisterServer")();
        ASSERT_EQ(Export<RegisterFn>("DllRegisterServer")(), S_OK);
        ASSERT_EQ(CreateFromModule(kLineTable[0].classId, filter_), S_OK);
        ASSERT_EQ(CreateFromModule(kPropertyPageClassId, page_), S_OK);
        // The page gets its site before any objects or activation, so it can report changes from
        // the start.
        ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    }

    void TearDown() override {
        // TearDown also runs when SetUp skipped or stopped early, and then there may be no page.
        if (page_) {
            // The results are not checked, since a test may not have activated the page. The order
            // matters: first the dialog goes, then the page's hold on the filter, then its hold on
            // the site.
            page_->Deactivate();
            page_->SetObjects(0, nullptr);
            page_->SetPageSite(nullptr);
            page_.Reset();
        }
        filter_.Reset();
        // A count other than zero means the page or something it created still refers to the site.
        EXPECT_EQ(site_.refs, 0);
    }

    // The filter is handed over before activation, because the dialog shows that filter's
    // registrations. Activate returns no window handle, so the dialog is looked up in the parent.
    void ConnectAndActivate() {
        IUnknown* objects[] = {filter_.Get()};
        ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
        const RECT area{0, 0, 420, 340};
        ASSERT_EQ(page_->Activate(parent_.Get(), &area, FALSE), S_OK);
        dialog_ = parent_.PageDialog();
        ASSERT_NE(dialog_, nullptr);
    }

    bool Checked(int id) const {
        return SendDlgItemMessageW(dialog_, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // The click is sent, not posted, so the dialog has dealt with it on return and a test can
    // query the page at once.
    void Click(int id) { SendDlgItemMessageW(dialog_, id, BM_CLICK, 0, 0); }

    // Members are destroyed in reverse order, so COM, declared first, outlasts the pointers and
    // windows below.
    win::ComInit com_{COINIT_APARTMENTTHREADED};
    ParentWindow parent_;
    TestPageSite site_;
    ComPtr<IUnknown> filter_;
    ComPtr<IPropertyPage> page_;
    // Belongs to the latest activation; fetch it again after the page has been deactivated and
    // shown once more.
    HWND dialog_ = nullptr;
};

TEST_F(ModulePageTest, PageInfoComesFromTheModulesResources) {
    PROPPAGEINFO info{};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    // The page allocates the title and the caller has to free it, so a wrapper takes it over
    // before anything is checked.
    win::CoTaskMemPtr<wchar_t> title(info.pszTitle);
    EXPECT_STREQ(title.Get(), L"General");
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
}

TEST_F(ModulePageTest, ShowsTheRealFiltersRegistrations) {
    ConnectAndActivate();
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE1_LABEL), "Obrisk Audio Capture x64");
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE4_LABEL), "Obrisk Audio Capture x64 (Line:4)");
    EXPECT_TRUE(Checked(IDC_LINE1_CHECK));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_, IDC_LINE1_CHECK)));
    for (int id : {IDC_LINE2_CHECK, IDC_LINE3_CHECK, IDC_LINE4_CHECK}) {
        EXPECT_FALSE(Checked(id)) << id;
    }
}

TEST_F(ModulePageTest, LineThreeEntersAndLeavesTheAudioInputCategory) {
    const wchar_t* line3 = kLineTable[2].friendlyName;
    ASSERT_FALSE(InAudioInputCategory(line3));
    ConnectAndActivate();

    Click(IDC_LINE3_CHECK);
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // At least one notice is required; the page may send more for a single click.
    EXPECT_GE(site_.dirtyNotices, 1);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(InAudioInputCategory(line3));
    EXPECT_TRUE(InAudioInputCategory(kLineTable[0].friendlyName));
    EXPECT_FALSE(InAudioInputCategory(kLineTable[1].friendlyName));

    // The box is still checked from the first round, so the same click now clears it and the next
    // Apply removes the line.
    Click(IDC_LINE3_CHECK);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_FALSE(InAudioInputCategory(line3));
    // Unregistering line 3 took the module's classes away; line 1's registration put them
    // back, the page's class included.
    EXPECT_TRUE(InAudioInputCategory(kLineTable[0].friendlyName));
    EXPECT_TRUE(ClassRegistered(kLineTable[0].classId));
    EXPECT_TRUE(ClassRegistered(kPropertyPageClassId));

    // Shown again, the page reads line 3 as cleared from the filter.
    ASSERT_EQ(page_->Deactivate(), S_OK);
    const RECT area{0, 0, 420, 340};
    ASSERT_EQ(page_->Activate(parent_.Get(), &area, FALSE), S_OK);
    // The old handle belonged to the dialog that was just deactivated, so Checked needs the new
    // one.
    dialog_ = parent_.PageDialog();
    EXPECT_FALSE(Checked(IDC_LINE3_CHECK));
}

#endif // OB_MODULE_PATH

} // namespace
} // namespace ob::pagetest
