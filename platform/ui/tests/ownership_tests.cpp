// Owners of dialogs: who owns a modal dialog whose caller names none, what
// a modal dialog does to its owner, and what goes when an owner goes.
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::testing::UiTest;

INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

DialogTemplate Captioned(const char* caption, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU) {
  DialogTemplate t;
  t.caption = caption;
  t.style = style;
  t.cx = 120;
  t.cy = 60;
  t.items = {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 35, 40, 50, 14)};
  return t;
}

// A program's main window: shown, with a caption, the active window.
HWND MainWindow() {
  DialogTemplate t = Captioned("Main", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  HWND main = CreateDialogIndirectParamA(nullptr, &t, nullptr, QuietProc, 0);
  SetForegroundWindow(main);
  return main;
}

struct ModalSeen {
  HWND dialog = nullptr;
  HWND owner = nullptr;
  bool ownerEnabled = true;
};

// Runs a modal dialog given owner; what it saw while it was up.
ModalSeen RunModal(const char* caption, HWND owner, const std::function<void(HWND)>& meanwhile = nullptr) {
  ModalSeen seen;
  automation::OnNextDialog([&](HWND dialog) {
    seen.dialog = dialog;
    seen.owner = GetWindow(dialog, GW_OWNER);
    seen.ownerEnabled = seen.owner && IsWindowEnabled(seen.owner);
    if (meanwhile) meanwhile(dialog);
    if (IsWindow(dialog)) EndDialog(dialog, IDOK);
  });
  DialogTemplate t = Captioned(caption);
  DialogBoxIndirectParamA(nullptr, &t, owner, QuietProc, 0);
  return seen;
}

TEST_F(UiTest, ADialogGivenNoOwnerBelongsToTheActiveWindowWhichItDisables) {
  HWND main = MainWindow();
  HWND desktop = GetDesktopWindow();
  struct Case {
    const char* what;
    HWND given;
  };
  for (const Case& c : {Case{"no owner", nullptr}, Case{"the desktop", desktop}}) {
    SCOPED_TRACE(c.what);
    ModalSeen seen = RunModal("Customize", c.given);
    EXPECT_EQ(seen.owner, main);
    EXPECT_FALSE(seen.ownerEnabled) << "the main window cannot be used while the dialog is up";
    EXPECT_TRUE(IsWindowEnabled(main)) << "and can again afterwards";
  }
  DestroyWindow(main);
}

TEST_F(UiTest, TheActiveWindowStaysWhileAnotherThreadHadTheForeground) {
  // The person went to another program's window (here: another thread's)
  // and came back; a dialog opened with no owner still belongs to the main
  // window, as the thread's active window stays while another has the
  // foreground.
  HWND main = MainWindow();
  std::thread other([] {
    DialogTemplate t = Captioned("Communication Setup", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    HWND elsewhere = CreateDialogIndirectParamA(nullptr, &t, nullptr, QuietProc, 0);
    SetForegroundWindow(elsewhere);
    DestroyWindow(elsewhere);
  });
  other.join();
  EXPECT_EQ(GetActiveWindow(), main);
  ModalSeen seen = RunModal("Print", nullptr);
  EXPECT_EQ(seen.owner, main);
  EXPECT_FALSE(seen.ownerEnabled);
  // The dialog that was active goes: the activation goes back to its owner.
  DialogTemplate t = Captioned("Legend", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  HWND legend = CreateDialogIndirectParamA(nullptr, &t, main, QuietProc, 0);
  SetForegroundWindow(legend);
  EXPECT_EQ(GetActiveWindow(), legend);
  DestroyWindow(legend);
  EXPECT_EQ(GetActiveWindow(), main);
  DestroyWindow(main);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(UiTest, ADialogGivenNoOwnerFromADialogBelongsToThatDialog) {
  // Customize is up over the main window (which it disabled); a box or
  // dialog opened then with no owner goes to Customize, so neither window
  // behind it can be used until it is answered.
  HWND main = MainWindow();
  ModalSeen inner;
  bool mainEnabled = true;
  ModalSeen outer = RunModal("Customize", main, [&](HWND) {
    inner = RunModal("Question", nullptr);
    mainEnabled = IsWindowEnabled(main) != FALSE;
  });
  EXPECT_EQ(inner.owner, outer.dialog);
  EXPECT_FALSE(inner.ownerEnabled);
  EXPECT_FALSE(mainEnabled) << "still disabled by Customize once the box is answered";
  EXPECT_TRUE(IsWindowEnabled(main));
  DestroyWindow(main);
}

TEST_F(UiTest, ADialogGivenNoOwnerHasNoneWhenNoWindowThePersonWorksInIsActive) {
  // A splash screen (no caption) is no window to own a dialog: when it goes,
  // the dialog must not go with it.
  HWND splash = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
  ASSERT_TRUE(splash);
  SetForegroundWindow(splash);
  ModalSeen seen = RunModal("Main", nullptr);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_TRUE(IsWindowEnabled(splash));
  DestroyWindow(splash);
}

TEST_F(UiTest, AnOwnerThatGoesEndsItsModalDialogAndTakesItsModelessOnesWithIt) {
  HWND main = MainWindow();
  DialogTemplate t = Captioned("Legend", WS_POPUP | WS_CAPTION | WS_VISIBLE);
  HWND modeless = CreateDialogIndirectParamA(nullptr, &t, main, QuietProc, 0);
  ASSERT_TRUE(modeless);
  EXPECT_EQ(GetWindow(modeless, GW_OWNER), main);
  // The main window goes (the display is lost, the program ends it) while
  // a modal dialog it owns is up: the dialog's loop ends with Cancel.
  HWND modal = nullptr;
  automation::OnNextDialog([&](HWND dialog) {
    modal = dialog;
    DestroyWindow(main);
  });
  DialogTemplate m = Captioned("Customize");
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &m, main, QuietProc, 0), IDCANCEL);
  EXPECT_FALSE(IsWindow(modal));
  EXPECT_FALSE(IsWindow(modeless));
}

}  // namespace
