// What the control reads when it starts and writes when it ends: the saved
// layout per user, and the rows' access level, read once per control.
#include <string>

#include "platform/user/settings_store.h"
#include "qmtview/tests/view_fixture.h"

namespace {

using namespace qmtview;
using namespace qmtview::testing;

// The six layout values the control writes when it ends. The first test checks that none of them
// exists before CloseView, so starting a control writes nothing.
const char* const kKeys[] = {"HeaderWidthFirst",      "HeaderWidthSecond",    "ParamTitleWidthFirst",
                             "ParamTitleWidthSecond", "ParamTitleWidthThird", "SplitterPos"};

std::string Saved(const char* key) { return tqv::user::GetSetting(kSettingsApp, kSettingsSection, key, "<none>"); }

class SavedLayoutTest : public ViewTest {};

// Without saved values, the list columns and the splitter start at 3500 twips and the three
// parameter columns at 2000. The tree's width follows the splitter. The list view itself reports
// the pixel width that ToPixels gives for 3500.
TEST_F(SavedLayoutTest, DefaultsWithoutSavedValuesAndSavedOnesRestoredByTheNextControl) {
  MakeView();
  EXPECT_EQ(View()->ListColumnWidth(0), 3500);
  EXPECT_EQ(View()->ListColumnWidth(1), 3500);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(View()->ParamColumnWidth(c), 2000);
  EXPECT_EQ(View()->Splitter().left, 3500);
  EXPECT_EQ(View()->TreeView().Width(), 3500);
  EXPECT_EQ(SendMessageA(Child(kIdListView), LVM_GETCOLUMNWIDTH, 0, 0), ToPixels(3500));
  for (const char* k : kKeys) EXPECT_EQ(Saved(k), "<none>") << "nothing is written before the end";

  Call(kSetSplitter, {4200L});
  SendMessageA(Child(kIdParamView1), LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(100, 0));  // a person widened a column
  CloseView();
  EXPECT_EQ(Saved("SplitterPos"), "4200");
  EXPECT_EQ(Saved("HeaderWidthFirst"), "3500") << "a width nobody changed keeps its twips";
  EXPECT_EQ(Saved("ParamTitleWidthSecond"), "1500");
  EXPECT_EQ(Saved("ParamTitleWidthThird"), "2000");

  tqv::user::SaveSetting(kSettingsApp, kSettingsSection, "HeaderWidthSecond", "");
  MakeView();
  EXPECT_EQ(View()->Splitter().left, 4200);
  EXPECT_EQ(View()->TreeView().Width(), 4200) << "the views stand at the saved splitter";
  EXPECT_EQ(View()->ParamColumnWidth(1), 1500);
  EXPECT_EQ(View()->ListColumnWidth(1), 3500) << "an empty value reads as its default";
  EXPECT_TRUE(Exceptions().empty());
}

// The three values are read in the order HeaderWidthFirst, ParamTitleWidthFirst, SplitterPos. The
// bad middle one raises the exception, so 2800 is taken and 5000 is never reached.
TEST_F(SavedLayoutTest, ValueThatIsNoNumberStopsTheStartWithAnException) {
  ASSERT_EQ(tqv::user::SaveSetting(kSettingsApp, kSettingsSection, "HeaderWidthFirst", "2800"), 0);
  ASSERT_EQ(tqv::user::SaveSetting(kSettingsApp, kSettingsSection, "ParamTitleWidthFirst", "wide"), 0);
  ASSERT_EQ(tqv::user::SaveSetting(kSettingsApp, kSettingsSection, "SplitterPos", "5000"), 0);
  MakeView();
  auto ex = Exceptions();
  ASSERT_EQ(ex.size(), 1u) << "raised while the control starts, to the sink advised before";
  EXPECT_EQ(ex[0].number, kErrTypeMismatch);
  EXPECT_NE(ex[0].texts[1].find("ParamTitleWidthFirst"), std::string::npos);
  EXPECT_EQ(View()->ListColumnWidth(0), 2800) << "values before the bad one were taken";
  EXPECT_EQ(View()->Splitter().left, 1965) << "the start stopped at the bad value: the splitter keeps its design place";
  Call(kAddParameter, {std::string("1"), Info({"A", "", "", "1 - 5", "1", "INT", "RW", "", "1", "1"})});
  EXPECT_EQ(View()->RowCount(), 2u) << "the control still works";
}

class AccessLevelTest : public ViewTest {
 protected:
  // Adds three writable rows; whether the first is writable.
  bool AddRows() {
    for (int i = 0; i < 3; ++i) {
      Call(kAddParameter, {std::to_string(i), Info({"A", "", "", "1 - 5", "1", "INT", "RW", "", "1", "1"})});
    }
    tqv::com::Variant flag;
    Call(kHasWritableParameter, {}, &flag, DISPATCH_PROPERTYGET);
    return flag.boolVal != VARIANT_FALSE;
  }
};

// The level value is stored as a number, as text, empty, or with its key missing. Only a missing
// key raises an exception. An empty value, text that is no number, or 70000, which does not fit in
// a short, each quietly give level 1. Rows are writable only above level 2.
TEST_F(AccessLevelTest, LevelIsReadOncePerControlAndAnyFailureGivesLevelOne) {
  struct Case {
    const char* what;
    const char* text;
    DWORD number;
    bool asNumber;
    bool keyMissing;
    short level;
    size_t exceptions;
  };
  const Case cases[] = {
      {"number 3", nullptr, 3, true, false, 3, 0},     {"text 3", "3", 0, false, false, 3, 0},
      {"number 2", nullptr, 2, true, false, 2, 0},     {"no value", nullptr, 0, false, false, 1, 0},
      {"not a number", "high", 0, false, false, 1, 0}, {"too big for 16 bits", nullptr, 70000, true, false, 1, 0},
      {"no key", nullptr, 0, false, true, 1, 1},
  };
  // Each case makes and closes its own control, so the level is read again for every case. Within
  // one control, no row reads it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLevelValue(c.text, c.number, c.asNumber, c.keyMissing);
    // Events are cleared before MakeView, so the exception count covers only this control's start.
    sink_->events.clear();
    MakeView();
    EXPECT_EQ(View()->BaseLevel(), c.level);
    EXPECT_EQ(AddRows(), c.level > 2);
    for (size_t r = 1; r < View()->RowCount(); ++r) EXPECT_EQ(View()->Row(r)->BaseLevel(), c.level);
    auto ex = Exceptions();
    EXPECT_EQ(ex.size(), c.exceptions) << "one report per control, none per row";
    if (!ex.empty()) { EXPECT_NE(ex[0].texts[1].find("QmtBase"), std::string::npos) << ex[0].texts[1]; }
    EXPECT_TRUE(automation::Transcript().empty()) << "no message boxes";
    CloseView();
  }
}

}  // namespace
