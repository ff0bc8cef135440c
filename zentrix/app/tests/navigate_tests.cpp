// Time navigation and zoom: the visible range, the step and the scroll bar.
#include <gtest/gtest.h>

#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

class NavigateTest : public WindowTest {
 protected:
  ZXdistWin& OpenSamples(int samples) {
    EXPECT_EQ(Open(1, "REC" + std::to_string(samples), SineRecording(samples)), 1);
    return *ZXwinFind(1);
  }
  long long Bar(DM_Attr attr) { return ZXkitGetInt(ZXwinObject(1, ".GrTimeScale.SbTimeScroll"), attr); }
};

TEST_F(NavigateTest, ZoomingInHalvesDownToThirteenAndZoomingOutDoubles) {
  ZXdistWin& w = OpenSamples(5000);
  std::vector<int> widths;
  for (int i = 0; i < 4; ++i) {
    DistWinZoomIn(1);
    widths.push_back(w.width);
  }
  EXPECT_EQ(widths, (std::vector<int>{49, 25, 13, 13}));
  w.width = 97;
  DistWinZoomOut(1);
  EXPECT_EQ(w.width, 193);
  EXPECT_EQ(w.step, 1);
  EXPECT_EQ(Bar(DM_Attr::maxvalue), 5000 - 193 + 1);
  w.width = 385;
  DistWinZoomOut(1);
  EXPECT_EQ(w.width, 769);
  EXPECT_EQ(w.step, 4);
  // Zooming in again lowers the step while the drawn values stay at most 200.
  DistWinZoomIn(1);
  EXPECT_EQ(w.width, 385);
  EXPECT_EQ(w.step, 2);
}

TEST_F(NavigateTest, ZoomingOutAtTheEndMovesTheFirstSample) {
  ZXdistWin& w = OpenSamples(5000);
  ZXgotoSample(1, 4904);
  ASSERT_EQ(w.first, 4904);
  EXPECT_EQ(Bar(DM_Attr::curvalue), 4903);
  DistWinZoomOut(1);
  EXPECT_EQ(w.width, 193);
  EXPECT_EQ(w.first, 4808);
}

TEST_F(NavigateTest, ZoomingInFromTheWholeRecordingStartsFromTheRememberedWidth) {
  ZXdistWin& w = OpenSamples(300);
  w.width = 200;
  DistWinZoomOut(1);  // 399, limited to 300
  ASSERT_EQ(w.width, 300);
  DistWinZoomOut(1);  // all shown: nothing
  EXPECT_EQ(w.width, 300);
  DistWinZoomIn(1);
  EXPECT_EQ(w.width, 200);
}

TEST_F(NavigateTest, ZoomToAPercentage) {
  ZXdistWin& w = OpenSamples(1000);
  DistWinZoom(1, 50);
  EXPECT_EQ(w.width, 505);
  EXPECT_EQ(w.step, 3);
  DM_ID field = DM_PathToID(0, "EdZoom");
  DistWinZoomInit(1, field);
  EXPECT_EQ(ZXkitGetText(field, DM_Attr::content), "51");  // 505 of 1000, rounded
  DistWinZoom(1, 0);
  EXPECT_EQ(w.width, 10);
  // Near the end the window goes back so that it stays within the recording.
  ZXgotoSample(1, 991);
  DistWinZoom(1, 20);
  EXPECT_EQ(w.width, 205);
  EXPECT_EQ(w.first, 1000 - 205 + 1);
}

// The Zoom and Go to Time dialogs as a person uses them: a value typed and
// then left by a click on Cancel changes nothing (leaving the field took
// the value, as OK does, and closed the dialog); OK takes it.
TEST_F(NavigateTest, AValueTypedIntoZoomOrGoToTimeAndCancelledChangesNothing) {
  ZXdistWin& w = OpenSamples(1000);  // trigger at sample 11
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  struct Case {
    const char* menu;
    const char* dialog;
    const char* field;
    const char* cancel;
    const char* ok;
    const char* typed;
    int width;  // taken: from 105 samples shown from the first
    int first;
  };
  const Case cases[] = {
      {"View|Zoom...", "WiZoom", "EdZoom", "PbZoomCancel", "PbZoomOK", "20", 205, 1},
      {"View|Go to time...", "WiGotoTime", "EdGotoTime", "PbGotoCancel", "PbGotoOK", "500", 105, 511 - 52},
  };
  auto open = [&](const Case& c) {
    DistWinZoom(1, 10);
    DistWinHome(1);
    ASSERT_EQ(w.width, 105);
    ASSERT_EQ(w.first, 1);
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), c.menu));
    ASSERT_TRUE(IsWindowVisible(hwnd(c.dialog)));
    automation::Click(hwnd(c.field));
    SetWindowTextA(hwnd(c.field), "");
    automation::TypeText(hwnd(c.field), c.typed);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    open(c);
    automation::Click(hwnd(c.cancel));
    EXPECT_FALSE(IsWindowVisible(hwnd(c.dialog)));
    EXPECT_EQ(w.width, 105) << "cancelled";
    EXPECT_EQ(w.first, 1) << "cancelled";
    // OK takes what is typed (Enter, the kit's key for OK, is the display
    // test's: ZentrixDisplay.ZoomAndGoToTimeTakeWhatIsTypedOnEnterAndNothingOnCancel).
    open(c);
    automation::Click(hwnd(c.ok));
    EXPECT_FALSE(IsWindowVisible(hwnd(c.dialog)));
    EXPECT_EQ(w.width, c.width);
    EXPECT_EQ(w.first, c.first);
  }
}

// A text that is no whole number typed into Zoom or Go to Time ("1,5"
// with a decimal comma, "12.5", letters, nothing, one beyond the numbers
// the commands take) is said on OK: the dialog stays with what was typed
// and nothing moves (the leading number was taken: "1,5" zoomed to 1 %).
TEST_F(NavigateTest, ATextThatIsNoWholeNumberTypedIntoZoomOrGoToTimeIsSaidOnOk) {
  ZXdistWin& w = OpenSamples(1000);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  struct Dialog {
    const char* menu;
    const char* dialog;
    const char* field;
    const char* ok;
    const char* cancel;
  };
  const Dialog dialogs[] = {{"View|Zoom...", "WiZoom", "EdZoom", "PbZoomOK", "PbZoomCancel"},
                            {"View|Go to time...", "WiGotoTime", "EdGotoTime", "PbGotoOK", "PbGotoCancel"}};
  for (const Dialog& d : dialogs) {
    for (const char* typed : {"1,5", "12.5", "abc", ""}) {
      SCOPED_TRACE(std::string(d.dialog) + " \"" + typed + "\"");
      DistWinZoom(1, 10);
      DistWinHome(1);
      ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), d.menu));
      SetWindowTextA(hwnd(d.field), "");
      automation::TypeText(hwnd(d.field), typed);
      const std::string said = ZXformatText(ZXtext("StErrNotWhole"), {std::string(typed)});
      automation::AnswerByText(said, IDOK);
      automation::Click(hwnd(d.ok));
      const auto shown = automation::Transcript();
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back().text, said);
      EXPECT_TRUE(IsWindowVisible(hwnd(d.dialog))) << "the dialog stays";
      EXPECT_EQ(ZXkitGetText(Id(d.field), DM_Attr::content), typed) << "what was typed stays";
      EXPECT_EQ(w.width, 105);
      EXPECT_EQ(w.first, 1);
      automation::Click(hwnd(d.cancel));
    }
  }
  // A number beyond the 32 bits the commands take counts as the nearest
  // they take, never wrapped (3000000000 % zoomed in to the narrowest,
  // 3000000000 ms went to the start).
  struct Far {
    const Dialog& d;
    const char* typed;
    int width;
    int first;
  };
  for (const Far& f : {Far{dialogs[0], "3000000000", 1000, 1}, Far{dialogs[1], "3000000000", 105, 1000 - 105 + 1},
                       Far{dialogs[1], "-3000000000", 105, 1}}) {
    SCOPED_TRACE(std::string(f.d.dialog) + " \"" + f.typed + "\"");
    DistWinZoom(1, 10);
    DistWinHome(1);
    DistWinGotoTime(1, 500);
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), f.d.menu));
    SetWindowTextA(hwnd(f.d.field), "");
    automation::TypeText(hwnd(f.d.field), f.typed);
    automation::Click(hwnd(f.d.ok));
    EXPECT_FALSE(IsWindowVisible(hwnd(f.d.dialog)));
    EXPECT_EQ(w.width, f.width);
    EXPECT_EQ(w.first, f.first);
  }
}

TEST_F(NavigateTest, GoingToTheTriggerAndToTimes) {
  ZXdistWin& w = OpenSamples(1000);  // trigger at sample 11
  struct Case {
    int ms;
    int first;
  };
  for (const Case& c : {Case{-500, 1}, Case{0, 1}, Case{200, 211 - 48}, Case{5000, 1000 - 97 + 1}}) {
    DistWinGotoTime(1, c.ms);
    EXPECT_EQ(w.first, c.first) << c.ms;
  }
  DistWinGotoTrigg(1);
  EXPECT_EQ(w.first, 1);
  DistWinHome(1);
  EXPECT_EQ(w.first, 1);
  EXPECT_EQ(Bar(DM_Attr::curvalue), 0);
}

TEST_F(NavigateTest, ScrollingFollowsTheBarAndAShortRecordingHasNothingToScroll) {
  ZXdistWin& w = OpenSamples(1000);
  DM_ID bar = ZXwinObject(1, ".GrTimeScale.SbTimeScroll");
  ZXkitSetInt(bar, DM_Attr::curvalue, 451);
  DistWinTimeScroll(1);
  EXPECT_EQ(w.first, 452);
  ZXkitSetInt(bar, DM_Attr::curvalue, Bar(DM_Attr::maxvalue));
  DistWinTimeScroll(1);
  EXPECT_EQ(w.first, 1000 - 97 + 1);
  ASSERT_EQ(DistWinClose(1), 1);
  // 97 samples or fewer: the range is 0 and a scroll changes nothing.
  ZXdistWin& shortWindow = OpenSamples(60);
  ASSERT_EQ(Bar(DM_Attr::maxvalue), 0);
  EXPECT_EQ(DistWinTimeScroll(1), 1);
  EXPECT_EQ(shortWindow.first, 1);
}

}  // namespace
}  // namespace zxtest
