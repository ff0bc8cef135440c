// Mouse work in the canvases, driven by the messages a person's mouse
// makes: picking and dropping signals, new rows through event 4711, the
// grips, the measuring axes, clicks in the label area, a typed value.
#include <gtest/gtest.h>

#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/app/zx_mouse.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

class MouseTest : public WindowTest {
 protected:
  // Three analogue channels at 0 (curves at half height) and three digital
  // ones at 0 (curves at three quarters).
  void OpenFlat(const std::string& tmpl = "") {
    TestRecording rec = SineRecording(200);
    rec.analogue.clear();
    rec.digital.clear();
    for (int i = 1; i <= 3; ++i) {
      rec.analogue.push_back({"I" + std::to_string(i), "A", 1.0, [](int s) { return s == 1 ? 100 : 0; }});
      rec.digital.push_back({"D" + std::to_string(i), [](int) { return 0; }});
    }
    ASSERT_EQ(Open(1, "FLAT", rec, tmpl), 1);
  }
  HWND Canvas(int digital, int row) { return WindowOf(ZXrowFind(1, digital, row)->canvas); }
  int Height(int digital, int row) { return static_cast<int>(ZXkitGetInt(ZXrowFind(1, digital, row)->canvas, DM_Attr::realheight)); }
  void Send(int digital, int row, UINT msg, int x, int y, bool held = false) {
    PostMessageA(Canvas(digital, row), msg, held ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    automation::Pump();
  }
  void Down(int digital, int row, int x, int y) { Send(digital, row, WM_LBUTTONDOWN, x, y, true); }
  void Up(int digital, int row, int x, int y) { Send(digital, row, WM_LBUTTONUP, x, y); }
  int Mode() { return ZXwinFind(1)->mouseMode; }
  int RowOf(int digital, int signal) { return ZXsigFind(1, digital, signal)->row; }
};

TEST_F(MouseTest, ASignalDroppedInItsOwnRowStaysAndTheMouseGoesIdle) {
  OpenFlat();
  const int mid = Height(0, 1) / 2;
  Down(0, 1, kL + 100, mid);
  EXPECT_EQ(Mode(), ZX_MOUSE_ANALOGUE);
  EXPECT_EQ(ZXwinFind(1)->selSignal, 1);
  EXPECT_EQ(ZXsigFind(1, 0, 1)->selected, 1);
  Up(0, 1, kL + 100, mid);
  EXPECT_EQ(Mode(), ZX_MOUSE_IDLE);
  EXPECT_EQ(RowOf(0, 1), 1);
  // A press far from every curve selects nothing.
  Down(0, 1, kL + 100, 2);
  EXPECT_EQ(ZXwinFind(1)->selSignal, 0);
}

TEST_F(MouseTest, DropsIntoOtherRowsByBand) {
  OpenFlat();
  // A digital signal in the middle band of another digital row stays.
  const int dh = Height(1, 1);
  Down(1, 1, kL + 50, 3 * dh / 4);
  ASSERT_EQ(Mode(), ZX_MOUSE_DIGITAL);
  Up(1, 2, kL + 50, dh / 2);
  EXPECT_EQ(Mode(), ZX_MOUSE_IDLE);
  EXPECT_EQ(RowOf(1, 1), 1);
  // An analogue signal in the middle of another analogue row joins it; its
  // emptied row goes.
  const int ah = Height(0, 1);
  Down(0, 2, kL + 50, ah / 2);
  Up(0, 1, kL + 50, ah / 2);
  EXPECT_EQ(RowOf(0, 2), 1);
  EXPECT_EQ(ZXrowFind(1, 0, 2), nullptr);
  EXPECT_EQ(ZXrowFind(1, 0, 1)->signals, (std::vector<int>{2, 1}));
  EXPECT_EQ(RowTop(1, 0, 3), 8);
}

TEST_F(MouseTest, ADropAboveTheFirstRowMakesANewTopRowOnceTheEventRuns) {
  OpenFlat();
  const int h = Height(0, 1);
  Down(0, 3, kL + 60, h / 2);
  ASSERT_EQ(ZXwinFind(1)->selSignal, 3);
  PostMessageA(Canvas(0, 1), WM_LBUTTONUP, 0, MAKELPARAM(kL + 60, 2));
  // The new row comes with the external event, after the canvas event.
  automation::Pump();
  const ZXdistWin* w = ZXwinFind(1);
  EXPECT_EQ(w->anaRows, (std::vector<int>{4, 1, 2}));
  EXPECT_EQ(RowOf(0, 3), 4);
  EXPECT_EQ(RowTop(1, 0, 4), -1);
  EXPECT_EQ(RowTop(1, 0, 1), -1 + ZX_NEW_ANA_ROW_HEIGHT - 1);
  EXPECT_EQ(Mode(), ZX_MOUSE_IDLE);
  // Below the last digital row: a new last row.
  const int dh = Height(1, 3);
  Down(1, 1, kL + 60, 3 * dh / 4);
  Up(1, 3, kL + 60, dh - 1);
  automation::Pump();
  EXPECT_EQ(ZXwinFind(1)->digRows, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(RowOf(1, 1), 4);
}

TEST_F(MouseTest, GripsGrowAndShrinkARowWithinFourAndTwenty) {
  OpenFlat();
  DM_ID canvas = ZXrowFind(1, 0, 1)->canvas;
  const int x = static_cast<int>(0.7 * kL);
  auto grow = [&] {
    const int h = Height(0, 1);
    Up(0, 1, x, static_cast<int>(0.1 * h) + 3);
  };
  auto shrink = [&] {
    const int h = Height(0, 1);
    Up(0, 1, x, static_cast<int>(0.9 * h) - 3);
  };
  struct Case {
    int from;
    bool growing;
    int to;
  };
  for (const Case& c : {Case{19, true, 20}, Case{20, true, 20}, Case{5, false, 4}, Case{4, false, 4}}) {
    ZXkitSetInt(canvas, DM_Attr::height, c.from);
    c.growing ? grow() : shrink();
    EXPECT_EQ(ZXkitGetInt(canvas, DM_Attr::height), c.to) << c.from;
  }
  // The rows below follow.
  EXPECT_EQ(RowTop(1, 0, 2), -1 + 4 - 1);
}

TEST_F(MouseTest, AxesAreDraggedOnlyWhileMeasuring) {
  OpenFlat();
  const int h = Height(0, 1);
  const int x25 = kL + static_cast<int>(24.0 * (kW - kL) / 96);
  // Off: the press only tests the signals (the curve lies there too).
  Down(0, 1, x25, h / 2);
  EXPECT_EQ(Mode(), ZX_MOUSE_ANALOGUE);
  Up(0, 1, x25, h / 2);
  DistWinMeasure(1);
  Down(0, 1, x25, h / 2);
  EXPECT_EQ(Mode(), ZX_MOUSE_AXIS1);
  EXPECT_EQ(ZXwinFind(1)->selSignal, 0);
  Send(0, 2, WM_MOUSEMOVE, kL + 300, 5, true);
  const int moved = ZXmeasureOf(1)->axis1;
  EXPECT_EQ(moved, 300 * 97 / (kW - kL) + 1);
  Up(0, 2, kL + 310, 5);
  EXPECT_EQ(ZXmeasureOf(1)->axis1, 310 * 97 / (kW - kL) + 1);
  EXPECT_EQ(Mode(), ZX_MOUSE_IDLE);
  // A move without the button held ends any mouse work.
  ZXwinSetMouseMode(1, ZX_MOUSE_AXIS2);
  Send(0, 1, WM_MOUSEMOVE, kL + 10, 5);
  EXPECT_EQ(Mode(), ZX_MOUSE_IDLE);
}

TEST_F(MouseTest, ClicksInTheLabelAreaWalkBackThroughTheRowsSignals) {
  Write("ONEROW.TPL",
        "\nSIGNAL=A1 CHANNEL=1 COLOUR=12 SEQNO=1 CHHEIGHT=10\nSIGNAL=A2 CHANNEL=2 COLOUR=1 SEQNO=1 CHHEIGHT=10"
        "\nSIGNAL=A3 CHANNEL=3 COLOUR=6 SEQNO=1 CHHEIGHT=10");
  OpenFlat("ONEROW.TPL");
  ASSERT_EQ(ZXrowFind(1, 0, 1)->signals, (std::vector<int>{1, 2, 3}));
  std::vector<int> fronts;
  for (int i = 0; i < 3; ++i) {
    Down(0, 1, 10, 30);
    fronts.push_back(ZXrowFind(1, 0, 1)->signals.front());
  }
  EXPECT_EQ(fronts, (std::vector<int>{3, 2, 1}));
}

TEST_F(MouseTest, ATypedValueIsTakenOnlyWhenCommitted) {
  OpenFlat();
  const ZXchannelRow* row = ZXrowFind(1, 0, 1);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  const double before = sig->scale;
  ZXkitSetText(row->edit, DM_Attr::content, "");
  automation::TypeText(WindowOf(row->edit), "-12.5");
  automation::Pump();
  EXPECT_EQ(sig->scale, before);
  EXPECT_EQ(sig->digits, 2);
  automation::PressKey(WindowOf(row->edit), VK_RETURN);
  automation::Pump();
  EXPECT_EQ(sig->digits, 3);
  double range = 0;
  int raw = 0;
  ZXanaGetRange(1, 1, range, raw);
  EXPECT_DOUBLE_EQ(sig->scale, range * 100 / (2 * -12.5));
}

// The row is painted again whenever its field is drawn over it (each key,
// the caret): what a person types stays in the field through those paints;
// Enter takes it, and a text that gives no full scale leaves the one before
// in the field again.
TEST_F(MouseTest, WhatIsTypedIntoTheFullScaleFieldStaysThroughThePaintsOfItsRow) {
  OpenFlat();
  ZXchannelRow* row = ZXrowFind(1, 0, 1);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  PaintRow(1, 0, 1);
  const std::string before = ZXkitGetText(row->edit, DM_Attr::content);
  ASSERT_FALSE(before.empty());
  const HWND field = WindowOf(row->edit);
  SetFocus(field);
  automation::PressKey(field, VK_END);
  for (size_t i = 0; i < before.size(); ++i) automation::PressKey(field, VK_BACK);
  automation::Pump();
  PaintRow(1, 0, 1);
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "");
  automation::TypeText(field, "125");
  automation::Pump();
  PaintRow(1, 0, 1);
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "125");
  automation::PressKey(field, VK_RETURN);
  automation::Pump();
  PaintRow(1, 0, 1);
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "125");
  EXPECT_DOUBLE_EQ(sig->scaleValue, 125);
  // Text without a number: the field shows the full scale in force again.
  for (int i = 0; i < 3; ++i) automation::PressKey(field, VK_BACK);
  automation::TypeText(field, "x");
  automation::PressKey(field, VK_RETURN);
  automation::Pump();
  PaintRow(1, 0, 1);
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "125");
}

// A full scale typed with a decimal comma ("1,5") is not read as its
// leading number (1): it is refused with the reason, the full scale stays
// in force and the field keeps what was typed to be put right; the same
// value with a point is taken.
TEST_F(MouseTest, AFullScaleTypedWithADecimalCommaIsRefusedWithTheReason) {
  OpenFlat();
  ZXchannelRow* row = ZXrowFind(1, 0, 1);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  PaintRow(1, 0, 1);
  const HWND field = WindowOf(row->edit);
  auto type = [&](const char* text) {
    SetFocus(field);
    SetWindowTextA(field, "");
    automation::TypeText(field, text);
    automation::PressKey(field, VK_RETURN);
    automation::Pump();
    PaintRow(1, 0, 1);
  };
  type("125");
  ASSERT_DOUBLE_EQ(sig->scaleValue, 125);
  for (const char* typed : {"1,5", ",5", "-2,25"}) {
    SCOPED_TRACE(typed);
    const size_t boxes = automation::Transcript().size();
    automation::AnswerMessageBox(IDOK);
    type(typed);
    const auto shown = automation::Transcript();
    ASSERT_EQ(shown.size(), boxes + 1);
    EXPECT_EQ(shown.back().text, ZXformatText(ZXtext("StErrFullScaleComma"), {std::string(typed)}));
    EXPECT_DOUBLE_EQ(sig->scaleValue, 125) << "the full scale in force stays";
    EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), typed) << "what was typed stays";
  }
  const size_t boxes = automation::Transcript().size();
  type("1.5");
  EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
  EXPECT_DOUBLE_EQ(sig->scaleValue, 1.5);
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "1.5");
}

}  // namespace
}  // namespace zxtest
