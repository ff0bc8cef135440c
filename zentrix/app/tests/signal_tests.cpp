// Signal attributes: colours with undo, scales, hiding and showing rows,
// equal scaling, a typed full-scale value, and the menu state they set.
#include <gtest/gtest.h>

#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

// Extends SineRecording(100) with two analogue channels, IL2 and IL3, whose samples are the
// constants 20 and 30, so signal 2 of the window is IL2, the signal the hide test removes and then
// finds in the hidden list.
TestRecording ThreeCurrents() {
  TestRecording rec = SineRecording(100);
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 20; }});
  rec.analogue.push_back({"IL3", "A", 1.0, [](int) { return 30; }});
  return rec;
}

// Collects the texts of every item of the named list, positions 1 to itemcount inclusive, in list
// order; a list with no items gives an empty vector.
std::vector<std::string> ListTexts(const char* name) {
  std::vector<std::string> out;
  DM_ID list = DM_PathToID(0, name);
  for (long long i = 1; i <= ZXkitGetInt(list, DM_Attr::itemcount); ++i) out.push_back(ZXkitGetText(list, DM_Attr::content, static_cast<int>(i)));
  return out;
}

TEST_F(WindowTest, ColourChangesUndoAndUndoAgain) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  ASSERT_EQ(sig->colour, ZXcolourFind("RED"));
  // Picked from the colour list while the signal is selected.
  ASSERT_EQ(ZXsigSetSelected(1, 0, 1, 1), 0);
  DM_ID list = DM_PathToID(0, "LbColours");
  LbColourFill(1, list);
  EXPECT_EQ(ListTexts("LbColours").size(), 15u);
  // List positions are one past the colour number: the active item is RED plus one, and choosing
  // BLUE plus one sets the signal to BLUE.
  EXPECT_EQ(ZXkitGetInt(list, DM_Attr::activeitem), ZXcolourFind("RED") + 1);
  ASSERT_EQ(LbColourSetColour(1, ZXcolourFind("BLUE") + 1), 1);
  EXPECT_EQ(sig->colour, ZXcolourFind("BLUE"));
  int changed = 0;
  ASSERT_EQ(ZXtmplGetChanged(1, changed), 0);
  EXPECT_EQ(changed, 1);
  // Undo swaps between the last two values rather than stepping back through a history: the first
  // undo returns RED, the second brings BLUE back.
  EXPECT_EQ(DistWinUndo(1), 1);
  EXPECT_EQ(sig->colour, ZXcolourFind("RED"));
  EXPECT_EQ(DistWinUndo(1), 1);
  EXPECT_EQ(sig->colour, ZXcolourFind("BLUE"));
  // The same value again changes nothing (the undo keeps RED).
  ZXsigSetColour(1, 0, 1, ZXcolourFind("BLUE"));
  // Setting BLUE while it is already BLUE must leave the undo record alone, so this undo still
  // yields RED.
  DistWinUndo(1);
  EXPECT_EQ(sig->colour, ZXcolourFind("RED"));
  // Line styles the same way.
  LbHandleFill(1, DM_PathToID(0, "LbHandles"));
  EXPECT_EQ(ListTexts("LbHandles"), (std::vector<std::string>{"Solid", "Dash", "Dot", "Dash dot", "Dash dot dot"}));
  // Item 3 of the list is "Dot" and gives handle 2: the handle is the list position minus one.
  ASSERT_EQ(LbHandleSetHandle(1, 3), 1);
  EXPECT_EQ(sig->handle, 2);
}

TEST_F(WindowTest, UndoOfAScaleRestoresItsWholeNumber) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  ZXsigSetScale(1, 0, 1, 37.5);
  ZXsigSetScale(1, 0, 1, 100);
  // The scale 37.5 set before 100 comes back from undo as the whole number 37, with rescale set to
  // 1.
  ASSERT_EQ(DistWinUndo(1), 1);
  EXPECT_EQ(sig->scale, 37);
  EXPECT_EQ(sig->rescale, 1);
}

// The undo mark goes with its window: the window opened again has nothing
// to undo.
TEST_F(WindowTest, AWindowOpenedAgainHasNothingToUndo) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXsigSetScale(1, 0, 1, 37.5);
  ASSERT_EQ(ZXtmplSetChanged(1, 0), 0);  // nothing to offer to save on close
  ASSERT_EQ(DistWinClose(1), 1);
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  // The reopened window has no undo to offer (result 0), and the signal has the scale 100 again
  // instead of the 37.5 set before closing.
  EXPECT_EQ(DistWinUndo(1), 0);
  EXPECT_EQ(ZXsigFind(1, 0, 1)->scale, 100);
}

TEST_F(WindowTest, HidingARowsOnlySignalClosesTheGapAndShowingItRestoresTheLayout) {
  ASSERT_EQ(Open(1, "REC", ThreeCurrents()), 1);
  // With all rows shown, row 3 starts at 17. Hiding row 2 moves row 3 up to 8, the place row 2
  // held; showing IL2 again puts row 2 back at 8 and row 3 at 17.
  ASSERT_EQ(RowTop(1, 0, 3), 17);
  ASSERT_EQ(ZXsigSetSelected(1, 0, 2, 1), 0);
  ASSERT_EQ(DistWinHide(1), 1);
  EXPECT_FALSE(ZXkitGetBool(ZXrowFind(1, 0, 2)->canvas, DM_Attr::visible));
  EXPECT_EQ(RowTop(1, 0, 3), 8);
  EXPECT_EQ(ZXwinFind(1)->selSignal, 0);  // the hidden signal was the selected one
  // Show menu: a hidden signal exists.
  EXPECT_TRUE(ZXkitGetBool(DM_PathToID(0, "MiShowHidden"), DM_Attr::sensitive));
  ASSERT_EQ(LbHiddenFill(1, DM_PathToID(0, "LbHidden"), 1), 1);
  EXPECT_EQ(ListTexts("LbHidden"), (std::vector<std::string>{"IL2"}));
  ASSERT_EQ(LbHiddenSetVisible(1, 1), 1);
  EXPECT_TRUE(ZXkitGetBool(ZXrowFind(1, 0, 2)->canvas, DM_Attr::visible));
  EXPECT_EQ(RowTop(1, 0, 2), 8);
  EXPECT_EQ(RowTop(1, 0, 3), 17);
  // No hidden signal left: the list says so.
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(LbHiddenFill(1, DM_PathToID(0, "LbHidden"), 1), 0);
  EXPECT_EQ(automation::Transcript().back().text, ZXtext("StNoHiddenSignals"));
}

TEST_F(WindowTest, EqualScalingDrawsOneUnitAgainstItsLargestRange) {
  TestRecording rec = SineRecording(100);
  rec.analogue.clear();
  // The multipliers 1, 4 and 2, each with a raw peak of 500 at sample 5, give the A ranges 500,
  // 2000 and 1000. Under equal scaling the largest range gets 100 and the others scale in
  // proportion (50 for 1000, 25 for 500); the kV signal, the only one in its unit, gets 100.
  for (double m : {1.0, 4.0, 2.0}) rec.analogue.push_back({"I", "A", m, [](int s) { return s == 5 ? 500 : 0; }});
  rec.analogue.push_back({"U", "kV", 7.0, [](int s) { return s == 5 ? 500 : 0; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  // Ranges 500, 2000, 1000 A (times 1.1); the voltage is on its own.
  EXPECT_DOUBLE_EQ(ZXsigFind(1, 0, 2)->scale, 100);
  EXPECT_DOUBLE_EQ(ZXsigFind(1, 0, 3)->scale, 50);
  EXPECT_DOUBLE_EQ(ZXsigFind(1, 0, 1)->scale, 25);
  EXPECT_DOUBLE_EQ(ZXsigFind(1, 0, 4)->scale, 100);
  // Turning equal scaling off gives every signal its own scale of 100 and writes EQUAL_SCALE=n to
  // zentrix.ini.
  ASSERT_EQ(DistWinSetEqualScale(1, 0), 1);
  for (int s = 1; s <= 4; ++s) EXPECT_DOUBLE_EQ(ZXsigFind(1, 0, s)->scale, 100) << s;
  EXPECT_NE(tqv::testing::ReadFile(start_ / "zentrix.ini").find("EQUAL_SCALE=n"), std::string::npos);
}

TEST_F(WindowTest, ATypedFullScaleValueSetsTheScaleAndItsDigits) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXsigTypedScale(1, 1, -12.5, 3);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  EXPECT_EQ(sig->digits, 3);
  EXPECT_LT(sig->scale, 0);
  // Worked through: 1100 * 100 / (2 * -12.5) = 110000 / -25 = -4400, so a negative typed value
  // gives a negative scale.
  EXPECT_DOUBLE_EQ(sig->scale, 1100.0 * 100 / (2 * -12.5));
  PaintRow(1, 0, 1);
  EXPECT_EQ(ZXkitGetText(ZXrowFind(1, 0, 1)->edit, DM_Attr::content), "-12.5");
  // Zero changes nothing.
  ZXsigTypedScale(1, 1, 0, 1);
  EXPECT_EQ(sig->digits, 3);
}

TEST_F(WindowTest, SelectionSetsTheMenuState) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  DM_ID colour = DM_PathToID(0, "MiColour"), hide = DM_PathToID(0, "MiHide");
  // Selecting signal 1 of group 1 makes the Colour and Hide menu items sensitive and sets the main
  // window's userdata to 1; ZXselect(1, 0, 0) below clears all of it again.
  ASSERT_EQ(ZXsigSetSelected(1, 1, 1, 1), 0);
  automation::Pump();  // 4712 runs once the callback has returned
  EXPECT_TRUE(ZXkitGetBool(colour, DM_Attr::sensitive));
  EXPECT_TRUE(ZXkitGetBool(hide, DM_Attr::sensitive));
  EXPECT_EQ(ZXkitGetInt(DM_PathToID(0, "WiZentrix"), DM_Attr::userdata), 1);
  EXPECT_EQ(ZXsigFind(1, 1, 1)->selected, 1);
  ZXselect(1, 0, 0);
  automation::Pump();
  EXPECT_FALSE(ZXkitGetBool(colour, DM_Attr::sensitive));
  EXPECT_FALSE(ZXkitGetBool(hide, DM_Attr::sensitive));
  EXPECT_EQ(ZXsigFind(1, 1, 1)->selected, 0);
}

}  // namespace
}  // namespace zxtest
