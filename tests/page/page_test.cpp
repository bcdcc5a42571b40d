/*
 * Drives the line registration page through IPropertyPage as a property frame would, and checks
 * its dialog, its calls to the control and its dirty state. The fixture gives each test a new
 * page, site and stub control; a typical test connects the control, activates the page, clicks
 * boxes and calls Apply. Activation itself queries the control, so tests clear the call log before
 * they check what Apply does. Where a message box may appear, the watcher is created before Apply,
 * because the box blocks inside that call. Teardown disconnects the page and checks that no
 * references remain.
 */
#include "page/dlg_prop.h"
#include "page/page_texts.h"
#include "page_support.h"

#include "obaudio/line_table.h"
#include "obaudio/win/ansi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ob::pagetest {
namespace {

using win::ComPtr;

// The dialog's text is read with ANSI calls, so the wide name from the table is converted before
// comparing. LineIndex counts from 0 while the names count from 1: index 3 is "Line:4".
std::string NarrowName(LineIndex line) {
    char name[260] = {};
    win::WideToAnsi(kLineTable[line].friendlyName, name, sizeof name);
    return name;
}

page::Language ExpectedLanguage() {
    return UserCountry() == "Japan" ? page::Language::Japanese : page::Language::English;
}

const std::string kAboutText = "Obrisk Audio Capture Ver4.11\r\nMap Version2.30\r\n\r\n"
                               "Author  velmor\r\nhttps://obrisk.invalid/audio-capture";

// A page of this program (its dialog comes from the program's own copy of the resources),
// driven the way a property frame drives it.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) {
            // Skipping leaves SetUp at once, but TearDown still runs, with page_ empty.
            GTEST_SKIP() << "no X display: the page's dialog needs one (see run-on-display.sh)";
        }
        ASSERT_NE(parent_.Get(), nullptr);
        HRESULT hr = S_OK;
        CUnknown* object = CDlgProp::CreateInstance(nullptr, &hr);
        ASSERT_NE(object, nullptr);
        // A CUnknown object starts with no references; this query takes the first, and page_ owns
        // it.
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, page_.PutVoid()), S_OK);
        ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    }

    void TearDown() override {
        // Empty when SetUp stopped early or the test released the page itself.
        if (page_) {
            // The result is not checked, because a page that is not active answers E_UNEXPECTED.
            page_->Deactivate();
            page_->SetObjects(0, nullptr);
            page_->SetPageSite(nullptr);
            page_.Reset();
        }
        // The page must have let go by now: the site and the control are members of this fixture
        // and are destroyed with it, whatever their count.
        EXPECT_EQ(site_.refs, 0);
        EXPECT_EQ(control_.refs, 0);
    }

    void Connect(IUnknown* object, HRESULT expected = S_OK) {
        IUnknown* objects[] = {object};
        // A failed ASSERT leaves just this helper; the test body carries on after the call.
        ASSERT_EQ(page_->SetObjects(1, objects), expected);
    }

    void Activate() {
        const RECT area{0, 0, 420, 340};
        ASSERT_EQ(page_->Activate(parent_.Get(), &area, FALSE), S_OK);
        // The handle is kept after Deactivate, so a test can check that the window is gone.
        dialog_ = parent_.PageDialog();
        ASSERT_NE(dialog_, nullptr);
    }

    void ConnectStubAndActivate() {
        Connect(&control_);
        Activate();
    }

    bool Checked(int id) const {
        return SendDlgItemMessageW(dialog_, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
    // Sent directly to the button, so the page has handled the click when this returns; no message
    // pump or cursor is involved.
    void Click(int id) { SendDlgItemMessageW(dialog_, id, BM_CLICK, 0, 0); }
    // A click of the mouse, delivered the way a user's is (a disabled control never sees it).
    void UserClick(int id) {
        RECT r{};
        // Screen coordinates, as SetCursorPos expects.
        GetWindowRect(GetDlgItem(dialog_, id), &r);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
        // SendInput just queues the events; the button reacts once they are dispatched here.
        PumpMessages();
    }
    static void PumpMessages() {
        const DWORD until = GetTickCount() + 200;
        MSG msg;
        // The signed difference survives the tick counter wrapping. Starting at 0xFFFFFF88, until
        // becomes 0x50; the difference is then -200 and the loop runs, where a direct comparison
        // would end it at once.
        while (static_cast<LONG>(GetTickCount() - until) < 0) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(5);
        }
    }

    // Members are destroyed in reverse order: page_ goes before the control, the site and the
    // window it uses, and COM is shut down last.
    win::ComInit com_{COINIT_APARTMENTTHREADED};
    ParentWindow parent_;
    TestPageSite site_;
    StubControl control_;
    ComPtr<IPropertyPage> page_;
    HWND dialog_ = nullptr;
};

TEST_F(PageTest, ActivationFillsLabelsAboutTextAndBoxes) {
    // Set before activation, because that is when the boxes take their state from the control.
    control_.registered = {1, 0, 1, 0};
    ConnectStubAndActivate();

    EXPECT_TRUE(IsWindowVisible(dialog_));
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE1_LABEL), NarrowName(0));
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE2_LABEL), NarrowName(1));
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE3_LABEL), NarrowName(2));
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE4_LABEL), NarrowName(3));
    EXPECT_EQ(NarrowName(3), "Obrisk Audio Capture x64 (Line:4)");
    EXPECT_EQ(DialogItemText(dialog_, IDC_ABOUT), kAboutText);
    EXPECT_EQ(DialogItemText(dialog_, IDC_REGISTER_GROUP), page::GroupTitle(ExpectedLanguage()));
    EXPECT_EQ(DialogItemText(dialog_, IDC_NOTE), page::RestartNote(ExpectedLanguage()));

    EXPECT_TRUE(Checked(IDC_LINE1_CHECK));
    EXPECT_FALSE(Enabled(IDC_LINE1_CHECK));
    EXPECT_FALSE(Checked(IDC_LINE2_CHECK));
    EXPECT_TRUE(Checked(IDC_LINE3_CHECK));
    EXPECT_FALSE(Checked(IDC_LINE4_CHECK));
    for (int id : {IDC_LINE2_CHECK, IDC_LINE3_CHECK, IDC_LINE4_CHECK}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }

    // Only lines 2 to 4 are asked, and activation changes nothing and marks nothing.
    ASSERT_EQ(control_.calls.size(), 3u);
    // Index 0 is not queried, so the log is shifted by one: calls[0] is for index 1 and calls[2]
    // for index 3.
    for (LineIndex line = 1; line < kLineCount; ++line) {
        EXPECT_EQ(control_.calls[line - 1].command, CmdIsLineRegistered);
        EXPECT_EQ(control_.calls[line - 1].line, line);
    }
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_EQ(site_.dirtyNotices, 0);
}

TEST_F(PageTest, LineOneBoxStaysCheckedWhenClicked) {
    ConnectStubAndActivate();
    // The first clicks after the window appears may be taken by the display's own activation:
    // click an enabled box until clicks arrive.
    for (int i = 0; i < 10 && !Checked(IDC_LINE2_CHECK); ++i) {
        UserClick(IDC_LINE2_CHECK);
    }
    ASSERT_TRUE(Checked(IDC_LINE2_CHECK));
    UserClick(IDC_LINE1_CHECK);
    EXPECT_TRUE(Checked(IDC_LINE1_CHECK));
    // The same click still reaches an enabled box. Under Wine on a virtual display a click
    // after one on a disabled control is sometimes lost, so it may take a few.
    for (int i = 0; i < 10 && Checked(IDC_LINE2_CHECK); ++i) {
        UserClick(IDC_LINE2_CHECK);
    }
    EXPECT_FALSE(Checked(IDC_LINE2_CHECK));
    // Clicking changes just the boxes; registration waits for Apply, which this test does not
    // call.
    EXPECT_EQ(control_.CountOf(CmdRegisterLine) + control_.CountOf(CmdUnregisterLine), 0);
}

TEST_F(PageTest, CheckingAndClearingLineThreeRegistersAndUnregistersIt) {
    ConnectStubAndActivate();
    // Drops the three queries made by activation, so the log below starts with Apply.
    control_.calls.clear();

    Click(IDC_LINE3_CHECK);
    EXPECT_TRUE(Checked(IDC_LINE3_CHECK));
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // A lower bound, since one click may cause more than one notice.
    EXPECT_GE(site_.dirtyNotices, 1);
    EXPECT_EQ(site_.otherNotices, 0);

    // The control starts as {1, 0, 0, 0} and box 3 is now checked. Index 2 is the one that
    // differs, so it alone gets a command after its query; index 0 is registered whatever its
    // state.
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_EQ(control_.registered[2], 1);
    // Lines 2 to 4 in order, each asked first; line 1 registered again last.
    const std::vector<std::pair<int32_t, LineIndex>> expected = {{CmdIsLineRegistered, 1},
                                                                 {CmdIsLineRegistered, 2},
                                                                 {CmdRegisterLine, 2},
                                                                 {CmdIsLineRegistered, 3},
                                                                 {CmdRegisterLine, 0}};
    // Fatal on a mismatch, because the loop indexes both lists by the same count.
    ASSERT_EQ(control_.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(control_.calls[i].command, expected[i].first) << i;
        EXPECT_EQ(control_.calls[i].line, expected[i].second) << i;
    }

    control_.calls.clear();
    Click(IDC_LINE3_CHECK);
    // Now the line is registered and its box is clear, so the same comparison leads to one
    // unregister command.
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(control_.registered[2], 0);
    // calls.back() below needs at least one entry.
    ASSERT_FALSE(control_.calls.empty());
    EXPECT_EQ(control_.CountOf(CmdUnregisterLine), 1);
    EXPECT_EQ(control_.calls.back().command, CmdRegisterLine);
    EXPECT_EQ(control_.calls.back().line, 0);
    EXPECT_FALSE(Checked(IDC_LINE3_CHECK));
}

TEST_F(PageTest, ApplyWithoutChangesDoesNothing) {
    control_.registered = {1, 1, 0, 1};
    ConnectStubAndActivate();
    control_.calls.clear();
    MessageBoxWatcher boxes;

    ASSERT_EQ(page_->Apply(), S_OK);
    // Not even queries are made: a page that is not dirty returns before it looks at the lines.
    EXPECT_TRUE(control_.calls.empty());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

TEST_F(PageTest, FocusNotificationOfTheAboutBoxMarksDirtyAndApplyOnlyRegistersLineOne) {
    control_.registered = {1, 1, 0, 1};
    ConnectStubAndActivate();
    control_.calls.clear();

    SetFocus(GetDlgItem(dialog_, IDC_ABOUT)); // EN_SETFOCUS reaches the dialog as WM_COMMAND
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    EXPECT_GE(site_.dirtyNotices, 1);

    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(control_.CountOf(CmdUnregisterLine), 0);
    EXPECT_EQ(control_.CountOf(CmdRegisterLine), 1);
    EXPECT_EQ(control_.calls.back().line, 0);
    EXPECT_EQ(control_.registered, (std::array<int32_t, kLineCount>{1, 1, 0, 1}));
}

TEST_F(PageTest, FailedLineOneRegistrationShowsTheErrorBoxOnce) {
    // Without the rights nothing registers: lines keep their state, boxes the user's choice.
    control_.registerResult = {0, 0, 0, 0};
    control_.unregisterResult = {0, 0, 0, 0};
    ConnectStubAndActivate();
    Click(IDC_LINE2_CHECK);
    // Must exist before Apply. The message box runs its own loop inside that call, and the
    // watcher's timer is what closes it.
    MessageBoxWatcher boxes;

    // Apply reports success even though the registrations failed; the user learns of it from the
    // box alone.
    ASSERT_EQ(page_->Apply(), S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const MessageBoxWatcher::Seen& box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, page::AdminErrorText(ExpectedLanguage()));
    EXPECT_EQ(box.owner, parent_.Get()); // owned by the dialog, so by its top-level window
    EXPECT_TRUE(box.errorIcon);
    // The failed attempt still clears the dirty state, so another Apply would need a new change
    // first.
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(Checked(IDC_LINE2_CHECK));
    EXPECT_EQ(control_.registered[1], 0);
}

TEST_F(PageTest, FailedRegistrationOfOtherLinesShowsNothing) {
    control_.registerResult = {1, 0, 0, 0};
    ConnectStubAndActivate();
    Click(IDC_LINE2_CHECK);
    Click(IDC_LINE4_CHECK);
    MessageBoxWatcher boxes;

    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    // The attempts for indices 1, 3 and 0. The first two fail, but the stub logs a command before
    // it decides the result.
    EXPECT_EQ(control_.CountOf(CmdRegisterLine), 3);
    EXPECT_TRUE(Checked(IDC_LINE2_CHECK));
    EXPECT_TRUE(Checked(IDC_LINE4_CHECK));
}

TEST_F(PageTest, ApplyAfterDeactivateLeavesLinesTwoToFourAlone) {
    // Without the dialog the boxes cannot be read; they must not count as cleared.
    control_.registered = {1, 1, 1, 1};
    ConnectStubAndActivate();
    Click(IDC_LINE2_CHECK);
    ASSERT_EQ(page_->Deactivate(), S_OK);
    control_.calls.clear();

    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(control_.CountOf(CmdUnregisterLine), 0);
    ASSERT_EQ(control_.calls.size(), 1u);
    EXPECT_EQ(control_.calls[0].command, CmdRegisterLine);
    EXPECT_EQ(control_.calls[0].line, 0);
    EXPECT_EQ(control_.registered, (std::array<int32_t, kLineCount>{1, 1, 1, 1}));
}

TEST_F(PageTest, WithoutAControlNothingCanBeChanged) {
    PlainObject plain;
    // The failed connection leaves the page without a control, and it can still be activated.
    Connect(&plain, E_NOINTERFACE);
    Activate();

    EXPECT_EQ(DialogItemText(dialog_, IDC_NOTE), page::NoFilterNote(ExpectedLanguage()));
    EXPECT_EQ(DialogItemText(dialog_, IDC_ABOUT), kAboutText);
    EXPECT_EQ(DialogItemText(dialog_, IDC_LINE3_LABEL), NarrowName(2));
    EXPECT_TRUE(Checked(IDC_LINE1_CHECK));
    for (int id : {IDC_LINE1_CHECK, IDC_LINE2_CHECK, IDC_LINE3_CHECK, IDC_LINE4_CHECK}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    UserClick(IDC_LINE3_CHECK);
    EXPECT_FALSE(Checked(IDC_LINE3_CHECK));

    // A command still marks the page dirty; applying then does nothing and shows nothing.
    SetFocus(GetDlgItem(dialog_, IDC_ABOUT));
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    MessageBoxWatcher boxes;
    EXPECT_EQ(page_->Apply(), S_OK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    // Checked here because plain is local to the test and is gone before TearDown disconnects the
    // page.
    EXPECT_EQ(plain.refs, 0);
}

TEST_F(PageTest, HoldsOneControlReferenceWhileConnected) {
    Connect(&control_);
    EXPECT_EQ(control_.refs, 1);
    Connect(&control_); // a second connection replaces the first
    EXPECT_EQ(control_.refs, 1);
    EXPECT_EQ(page_->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(control_.refs, 0);

    Connect(&control_);
    Activate();
    // TearDown then finds page_ empty and just checks the counts, so the page's own cleanup has to
    // release the site too.
    page_.Reset(); // released while active and connected: the page lets both go
    EXPECT_EQ(control_.refs, 0);
    EXPECT_FALSE(IsWindow(dialog_));
}

TEST_F(PageTest, SetObjectsRejectsBadArguments) {
    EXPECT_EQ(page_->SetObjects(1, nullptr), E_POINTER);
    IUnknown* none[] = {nullptr};
    EXPECT_EQ(page_->SetObjects(1, none), E_POINTER);
    IUnknown* two[] = {&control_, &control_};
    // The page accepts exactly one object; even the same control passed twice is refused.
    EXPECT_EQ(page_->SetObjects(2, two), E_UNEXPECTED);
    // The rejected calls must not leave a reference behind.
    EXPECT_EQ(control_.refs, 0);
}

TEST_F(PageTest, PageInfoGivesTheTitleAndTheDialogSizeInPixels) {
    PROPPAGEINFO info{};
    // Asked before activation, so the size has to be worked out without the page's dialog window.
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    // The caller owns the returned title and has to free it with the COM allocator; the wrapper
    // takes it over.
    win::CoTaskMemPtr<wchar_t> title(info.pszTitle);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    ASSERT_NE(title.Get(), nullptr);
    EXPECT_STREQ(title.Get(), L"General");
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.pszHelpFile, nullptr);

    // The dialog's own mapping of its 217 x 162 units.
    Connect(&control_);
    Activate();
    RECT units{0, 0, 217, 162};
    // Uses the live dialog's font, which makes it an independent check of the size computed
    // earlier.
    ASSERT_TRUE(MapDialogRect(dialog_, &units));
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    // Catches a size returned in dialog units without conversion, which would be exactly 217 wide.
    EXPECT_GT(info.size.cx, 217);

    EXPECT_EQ(page_->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(PageTest, MoveShowAndDeactivateActOnTheDialog) {
    EXPECT_EQ(page_->Help(nullptr), E_NOTIMPL);
    EXPECT_EQ(page_->TranslateAccelerator(nullptr), E_NOTIMPL);
    const RECT area{0, 0, 100, 100};
    // There is no dialog to move before activation.
    EXPECT_EQ(page_->Move(&area), E_UNEXPECTED);

    ConnectStubAndActivate();
    // Given as edges, not as a size: 310 - 10 makes it 300 wide and 260 - 20 makes it 240 high.
    const RECT moved{10, 20, 310, 260};
    ASSERT_EQ(page_->Move(&moved), S_OK);
    RECT r{};
    GetWindowRect(dialog_, &r);
    // Converts both corners from screen to parent coordinates, the ones Move was given.
    MapWindowPoints(nullptr, parent_.Get(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 240);

    ASSERT_EQ(page_->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(dialog_));
    ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
    EXPECT_TRUE(IsWindowVisible(dialog_));

    // A second activation is refused while the dialog exists.
    EXPECT_EQ(page_->Activate(parent_.Get(), &area, FALSE), E_UNEXPECTED);
    ASSERT_EQ(page_->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(dialog_));
    // Without a dialog, a repeated Deactivate is an error, and so is Show.
    EXPECT_EQ(page_->Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(page_->Show(SW_SHOW), E_UNEXPECTED);

    // Activated again, the boxes are read from the filter afresh.
    control_.registered[3] = 1;
    Activate();
    EXPECT_TRUE(Checked(IDC_LINE4_CHECK));
}

// Run twice by ctest: with the default locale and with LC_ALL=ja_JP.UTF-8 on the wine command;
// OB_EXPECT_COUNTRY says which country the run must see.
TEST_F(PageTest, LocaleChoosesTheTexts) {
    const std::string country = UserCountry();
    // Guards against a locale setting that did not take effect, which would make both runs test
    // the same texts. Without the variable, the country found decides which branch is checked.
    if (const char* expected = std::getenv("OB_EXPECT_COUNTRY")) {
        ASSERT_EQ(country, expected);
    }
    const bool japan = country == "Japan";
    control_.registerResult[0] = 0;
    ConnectStubAndActivate();

    if (japan) {
        EXPECT_EQ(DialogItemText(dialog_, IDC_REGISTER_GROUP),
                  "\x83\x74\x83\x42\x83\x8B\x83\x5E\x81\x5B\x93\x6F\x98\x5E");
        EXPECT_EQ(DialogItemText(dialog_, IDC_NOTE), page::RestartNote(page::Language::Japanese));
        // The dialog is read through ANSI calls, so the byte string above matches just under this
        // code page.
        EXPECT_EQ(GetACP(), 932u);
    } else {
        // Spelled out instead of taken from the page's text functions, so that a change of wording
        // there is noticed.
        EXPECT_EQ(DialogItemText(dialog_, IDC_REGISTER_GROUP), "Filter Register");
        EXPECT_EQ(DialogItemText(dialog_, IDC_NOTE),
                  "* It is necessary to reboot application reflecting a setup. ");
    }

    Click(IDC_LINE2_CHECK);
    MessageBoxWatcher boxes;
    ASSERT_EQ(page_->Apply(), S_OK);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "Error");
    if (japan) {
        EXPECT_EQ(boxes.Boxes()[0].text, page::AdminErrorText(page::Language::Japanese));
    } else {
        EXPECT_EQ(boxes.Boxes()[0].text, "It is necessary to perform application by administrator "
                                         "authority to change a setup. ");
    }
}

} // namespace
} // namespace ob::pagetest
