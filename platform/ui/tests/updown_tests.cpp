// The spin (up-down) control beside its buddy edit: steps by the arrows and
// the buddy's keys, what the parent is told, refusals, ranges and the
// position read back from the buddy.
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/ui/controls.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;

constexpr int kEdit = 1009;
constexpr int kSpin = 1025;

struct Seen {
  std::vector<std::string> events;
  bool refuse = false;
  int changeDelta = 0;  // non-zero: the parent changes the proposed step to this
};
Seen* g_seen = nullptr;

INT_PTR SpinDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!g_seen) return FALSE;
  if (msg == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
    if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
    g_seen->events.push_back("delta " + std::to_string(nm->iPos) + " " + std::to_string(nm->iDelta));
    if (g_seen->changeDelta) nm->iDelta = g_seen->changeDelta;
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, g_seen->refuse ? 1 : 0);
    return TRUE;
  }
  if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
    if (LOWORD(wParam) == SB_THUMBPOSITION) {
      g_seen->events.push_back(std::string(msg == WM_VSCROLL ? "vscroll " : "hscroll ") +
                               std::to_string(static_cast<SHORT>(HIWORD(wParam))) +
                               (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kSpin) ? " from spin" : ""));
    }
    return TRUE;
  }
  return FALSE;
}

class UpDownTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_seen = &seen_;
  }
  void TearDown() override {
    if (dialog_) DestroyWindow(dialog_);
    g_seen = nullptr;
    UiTest::TearDown();
  }
  void Make(DWORD spinStyle) {
    DialogTemplate t;
    t.caption = "Load parameters";
    t.cx = 160;
    t.cy = 60;
    t.items.push_back(MakeDialogItem("Edit", "", kEdit, WS_BORDER | WS_TABSTOP, 10, 10, 60, 12));
    t.items.push_back(MakeDialogItem(UPDOWN_CLASSA, "", kSpin, spinStyle, 0, 0, 10, 12));
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, SpinDialogProc, 0);
    ASSERT_NE(dialog_, nullptr);
    edit_ = GetDlgItem(dialog_, kEdit);
    spin_ = GetDlgItem(dialog_, kSpin);
  }
  // A person's click on the upper or lower arrow.
  void ClickArrow(bool up) {
    RECT c;
    GetClientRect(spin_, &c);
    int y = up ? 1 : c.bottom - 2;
    PostMessageA(spin_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
    PostMessageA(spin_, WM_LBUTTONUP, 0, MAKELPARAM(2, y));
    automation::Pump();
  }
  std::string EditText() const {
    char buf[64] = {};
    GetWindowTextA(edit_, buf, sizeof buf);
    return buf;
  }
  LRESULT Pos() const { return SendMessageA(spin_, UDM_GETPOS, 0, 0); }

  Seen seen_;
  HWND dialog_ = nullptr;
  HWND edit_ = nullptr;
  HWND spin_ = nullptr;
};

constexpr DWORD kBuddyStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

TEST_F(UpDownTest, TakesThePreviousWindowAsBuddyAndSitsInsideItsRightEdge) {
  Make(kBuddyStyle);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin_, UDM_GETBUDDY, 0, 0)), edit_);
  RECT e, s;
  GetWindowRect(edit_, &e);
  GetWindowRect(spin_, &s);
  EXPECT_EQ(e.right, s.left);
  EXPECT_EQ(s.right - e.left, 120);  // the pair keeps the edit's old width (60 units)
  EXPECT_EQ(s.bottom - s.top, e.bottom - e.top);
  // The Windows default range: 100 (lower) to 0 (upper), position 0.
  EXPECT_EQ(SendMessageA(spin_, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
}

TEST_F(UpDownTest, ArrowsStepWithinTheRangeAndTellTheParent) {
  Make(kBuddyStyle);
  SendMessageA(spin_, UDM_SETRANGE32, 0, 3);
  SendMessageA(spin_, UDM_SETPOS32, 0, 2);
  EXPECT_EQ(EditText(), "2");
  ClickArrow(true);
  ClickArrow(true);  // at the upper end: stays
  ClickArrow(false);
  EXPECT_EQ(EditText(), "2");
  std::vector<std::string> want = {"delta 2 1", "vscroll 3 from spin", "delta 3 1", "vscroll 3 from spin",
                                   "delta 3 -1", "vscroll 2 from spin"};
  EXPECT_EQ(seen_.events, want);
  // The buddy's Up and Down keys step as the arrows do.
  automation::PressKey(edit_, VK_DOWN);
  automation::PressKey(edit_, VK_DOWN);
  EXPECT_EQ(EditText(), "0");
  EXPECT_EQ(Pos(), MAKELONG(0, 0));
}

TEST_F(UpDownTest, ParentMayRefuseOrChangeAStep) {
  Make(kBuddyStyle);
  SendMessageA(spin_, UDM_SETRANGE32, 0, 100);
  SendMessageA(spin_, UDM_SETPOS32, 0, 10);
  seen_.refuse = true;
  ClickArrow(true);
  EXPECT_EQ(EditText(), "10");
  EXPECT_EQ(seen_.events, std::vector<std::string>{"delta 10 1"});
  seen_.refuse = false;
  seen_.changeDelta = 5;
  ClickArrow(false);
  EXPECT_EQ(EditText(), "15");
}

TEST_F(UpDownTest, WrapsAtTheEndsAndAnInvertedRangeRunsDownwards) {
  Make(kBuddyStyle | UDS_WRAP);
  SendMessageA(spin_, UDM_SETRANGE32, 1, 3);
  SendMessageA(spin_, UDM_SETPOS32, 0, 3);
  ClickArrow(true);
  EXPECT_EQ(EditText(), "1");
  ClickArrow(false);
  EXPECT_EQ(EditText(), "3");
  // Upper end below the lower one: the up arrow counts down.
  SendMessageA(spin_, UDM_SETRANGE, 0, MAKELONG(0, 10));
  SendMessageA(spin_, UDM_SETPOS, 0, MAKELONG(5, 0));
  ClickArrow(true);
  EXPECT_EQ(EditText(), "4");
}

TEST_F(UpDownTest, PositionIsReadBackFromTheBuddy) {
  Make(kBuddyStyle);
  SendMessageA(spin_, UDM_SETRANGE32, 0, 5000);
  SetWindowTextA(edit_, "1,234");
  EXPECT_EQ(Pos(), MAKELONG(1234, 0));
  SendMessageA(spin_, UDM_SETPOS32, 0, 4321);
  EXPECT_EQ(EditText(), "4,321");
  struct Row {
    const char* text;
    bool error;
  };
  for (const Row& row : {Row{"12", false}, Row{"abc", true}, Row{"", true}, Row{"6000", true}, Row{"-1", true}}) {
    SetWindowTextA(edit_, row.text);
    BOOL error = FALSE;
    SendMessageA(spin_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error));
    EXPECT_EQ(error != FALSE, row.error) << row.text;
  }
}

TEST_F(UpDownTest, WithoutBuddyIntTheBuddyIsLeftAloneAndHorizontalStepsScrollSideways) {
  Make(UDS_AUTOBUDDY | UDS_HORZ | UDS_NOTHOUSANDS);
  SetWindowTextA(edit_, "typed");
  SendMessageA(spin_, UDM_SETRANGE32, 0, 10);
  RECT c;
  GetClientRect(spin_, &c);
  PostMessageA(spin_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.right - 1, 1));
  automation::Pump();
  EXPECT_EQ(EditText(), "typed");
  EXPECT_EQ(seen_.events, (std::vector<std::string>{"delta 0 1", "hscroll 1 from spin"}));
  // A disabled control does not step.
  EnableWindow(spin_, FALSE);
  PostMessageA(spin_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.right - 1, 1));
  automation::Pump();
  EXPECT_EQ(SendMessageA(spin_, UDM_GETPOS32, 0, 0), 1);
}

// The two buttons carry the scroll bars' arrows: a filled triangle in each
// half pointing the way it steps (up over down, left beside right), black,
// grey when the control is disabled; no characters ("^", "v").
TEST_F(UpDownTest, TheArrowsAreDrawnAsTheScrollBarsAre) {
  struct Case {
    DWORD style;
    bool enabled;
  };
  for (const Case& c : {Case{UDS_AUTOBUDDY, true}, Case{UDS_AUTOBUDDY, false}, Case{UDS_AUTOBUDDY | UDS_HORZ, true}}) {
    const bool horizontal = (c.style & UDS_HORZ) != 0;
    SCOPED_TRACE(std::string(horizontal ? "horizontal" : "vertical") + (c.enabled ? "" : ", disabled"));
    if (dialog_) DestroyWindow(dialog_);
    Make(c.style);
    EnableWindow(spin_, c.enabled ? TRUE : FALSE);
    InvalidateRect(spin_, nullptr, TRUE);
    SendMessageA(spin_, WM_PAINT, 0, 0);
    std::vector<tqv::gdi::Record> triangles;
    for (const tqv::gdi::Record& r : tqv::ui::LastDrawing(spin_)) {
      EXPECT_NE(r.op, tqv::gdi::Op::Text) << "drawn as a character: " << r.text;
      if (r.op == tqv::gdi::Op::Polygon) triangles.push_back(r);
    }
    ASSERT_EQ(triangles.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const auto& p = triangles[i].points;
      ASSERT_EQ(p.size(), 3u);
      EXPECT_EQ(triangles[i].brush.color, c.enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
      // The tip (the last point) lies beyond the base the way the button steps:
      // the first button up (vertical) or left (horizontal), the second down or right.
      const int tip = horizontal ? p[2].x : p[2].y, base = horizontal ? p[0].x : p[0].y;
      EXPECT_EQ(tip < base, i == 0) << "button " << i;
    }
  }
}

}  // namespace
