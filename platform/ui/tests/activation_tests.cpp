// Which caption is drawn active: the window the session made active, and
// no other; the windows hear of it (WM_NCACTIVATE, WM_ACTIVATE) as the
// activation moves, the losing window first.
#include <map>
#include <string>
#include <vector>

#include "platform/testing/caption_look.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::testing::UiTest;

std::vector<std::string> g_heard;
std::map<HWND, std::string> g_names;

LRESULT HearingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCACTIVATE) g_heard.push_back(g_names[hwnd] + " ncactivate " + std::to_string(wParam != 0));
  if (msg == WM_ACTIVATE) g_heard.push_back(g_names[hwnd] + " activate " + std::to_string(LOWORD(wParam)));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class WindowActivationTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = HearingProc;
    wc.lpszClassName = "TqvHearingFrame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    g_heard.clear();
    g_names.clear();
  }
  static HWND Shown(const char* caption, int x, HWND owner = nullptr) {
    HWND w = CreateWindowExA(0, "TqvHearingFrame", caption, owner ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_OVERLAPPEDWINDOW,
                             x, 40, 400, 300, owner, nullptr, nullptr, nullptr);
    g_names[w] = caption;
    ShowWindow(w, SW_SHOW);
    return w;
  }
  // How the window's caption looks in its snapshot.
  static std::string Looks(HWND w) {
    tqv::gdi::Pixels px = tqv::ui::RenderWindow(w);
    return tqv::testing::CaptionLook(px.data, px.width, px.height);
  }
};

TEST_F(WindowActivationTest, TheForegroundWindowsCaptionIsDrawnActiveAndEveryOtherInactive) {
  HWND list = Shown("Station list", 20);
  HWND log = Shown("Transfer log", 500);
  SetForegroundWindow(list);
  automation::Pump();
  EXPECT_EQ(Looks(list), "active");
  EXPECT_EQ(Looks(log), "inactive");
  g_heard.clear();
  // The person switches to the other window.
  SetForegroundWindow(log);
  automation::Pump();
  EXPECT_EQ(Looks(list), "inactive");
  EXPECT_EQ(Looks(log), "active");
  const std::vector<std::string> want = {"Station list ncactivate 0", "Station list activate 0",
                                         "Transfer log ncactivate 1", "Transfer log activate 1"};
  EXPECT_EQ(g_heard, want);
  // Bringing the active window to the foreground again changes nothing.
  g_heard.clear();
  SetForegroundWindow(log);
  automation::Pump();
  EXPECT_TRUE(g_heard.empty());
  DestroyWindow(log);
  DestroyWindow(list);
}

TEST_F(WindowActivationTest, ADialogThatGoesGivesTheActiveCaptionBackToItsOwner) {
  HWND list = Shown("Station list", 20);
  SetForegroundWindow(list);
  HWND tools = Shown("Station tools", 100, list);
  SetForegroundWindow(tools);
  automation::Pump();
  EXPECT_EQ(Looks(tools), "active");
  EXPECT_EQ(Looks(list), "inactive") << "the owner of the active dialog";
  // Hidden (a dialog kit's dialog closes so) and shown again.
  ShowWindow(tools, SW_HIDE);
  automation::Pump();
  EXPECT_EQ(Looks(list), "active");
  ShowWindow(tools, SW_SHOW);
  SetForegroundWindow(tools);
  automation::Pump();
  EXPECT_EQ(Looks(list), "inactive");
  // Destroyed.
  DestroyWindow(tools);
  automation::Pump();
  EXPECT_EQ(Looks(list), "active");
  DestroyWindow(list);
}

// A window whose dialog goes (hidden, as a dialog kit's closes, or
// destroyed) while the dialog had the keys takes them again: the control
// that had them there, else the window itself.
TEST_F(WindowActivationTest, AWindowWhoseDialogGoesTakesTheKeysAgain) {
  HWND list = Shown("Station list", 20);
  HWND field = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 20, list, nullptr,
                               nullptr, nullptr);
  HWND bare = Shown("Station map", 500);
  for (HWND owner : {list, bare}) {
    SCOPED_TRACE(g_names[owner]);
    SetForegroundWindow(owner);
    if (owner == list) SetFocus(field);
    HWND tools = Shown("Station tools", 100, owner);
    HWND input = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 100, 20, tools, nullptr,
                                 nullptr, nullptr);
    for (bool destroy : {false, true}) {
      SetForegroundWindow(tools);
      SetFocus(input);
      automation::Pump();
      if (destroy) {
        DestroyWindow(tools);
      } else {
        ShowWindow(tools, SW_HIDE);
      }
      automation::Pump();
      EXPECT_EQ(GetFocus(), owner == list ? field : owner) << (destroy ? "destroyed" : "hidden");
      if (!destroy) ShowWindow(tools, SW_SHOW);
    }
  }
  DestroyWindow(bare);
  DestroyWindow(list);
}

TEST_F(WindowActivationTest, AnotherProgramTakingTheForegroundLeavesNoCaptionActive) {
  HWND list = Shown("Station list", 20);
  HWND log = Shown("Transfer log", 500);
  SetForegroundWindow(list);
  automation::Pump();
  ASSERT_EQ(Looks(list), "active");
  // What the session posts to the program's windows when another program's
  // window comes to the foreground, and when one of this program's comes
  // back.
  for (HWND w : {list, log}) PostMessageA(w, WM_ACTIVATEAPP, FALSE, 0);
  automation::Pump();
  EXPECT_EQ(Looks(list), "inactive");
  EXPECT_EQ(Looks(log), "inactive");
  for (HWND w : {list, log}) PostMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
  automation::Pump();
  EXPECT_EQ(Looks(list), "active") << "the foreground is the session's: the window that has it";
  EXPECT_EQ(Looks(log), "inactive");
  DestroyWindow(log);
  DestroyWindow(list);
}

}  // namespace
