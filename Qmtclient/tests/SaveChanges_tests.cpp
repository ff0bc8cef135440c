// File Save and the save question of the window in this process: the
// streams the module receives, what stays when the module or a row refuses,
// and the question before the window closes.
#include "Qmtclient/tests/window_fixture.h"

namespace {

using namespace qmt::testing;

class SaveTest : public WindowTest {
 protected:
  // Edits of General: Line length in groups 0 and 1, Line angle in group 0,
  // and a value for group 2, beyond the instance's two groups.
  void EditGeneral() {
    ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
    auto edit = [&](int group, const char16_t* id, const char16_t* value) {
      Dialog().InstanceInfo().SetCurrentSettingGroup(group);
      Dialog().OnParameterChangedQmtviewctl(id, value);
    };
    edit(0, u"2101", u"42.5");
    edit(1, u"2101", u"43.5");
    edit(0, u"2102", u"75.0");
    edit(2, u"2101", u"99.0");
    Dialog().InstanceInfo().SetCurrentSettingGroup(1);
  }
  // The first row holds a value that fails its check (set as the window
  // sets values: without a change event).
  void MakeFirstRowInvalid() {
    ASSERT_EQ(qmtview::CallView(*Dialog().View(), qmtview::kDispSetParameterValue, {0L, std::string("abc")}), S_OK);
  }
};

TEST_F(SaveTest, CtrlSHandsTheModuleOneStreamPerParameterAndGroup) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              EditGeneral();
              const size_t before = Journal().size();
              automation::PressKey(ValueBox("51.0"), 'S', automation::kControl);
              const auto calls = JournalFrom(before);
              ASSERT_GE(calls.size(), 2u);
              EXPECT_EQ(calls[0], "1:SelectData 6 210 0") << "the remote module takes the values";
              EXPECT_EQ(calls[1], "1:SetData");
              EXPECT_EQ(Script().receivedContains, "2101-0\n2101-1\n2102-0\n") << "group 2 is beyond the instance's two";
              EXPECT_EQ(Script().received, (std::map<std::string, std::string>{
                                               {"2101-0", "42.5"}, {"2101-1", "43.5"}, {"2102-0", "75.0"}}));
              EXPECT_TRUE(Dialog().ChangedValues()->empty());
              EXPECT_EQ(Count("SelectData 6 210 1"), 2u) << "the element is drawn again";
              EXPECT_NE(LogText().find("OnFileSave:\t* 2101-1 = 43.5"), std::string::npos);
              // Nothing left: the next Ctrl+S does nothing.
              const size_t after = Journal().size();
              automation::PressKey(w, 'S', automation::kControl);
              EXPECT_EQ(Journal().size(), after);
            }),
            S_OK);
}

TEST_F(SaveTest, EditsStayWhenTheModuleDoesNotTakeThem) {
  ASSERT_EQ(RunWindow([&](HWND) {
              EditGeneral();
              const qmt::ChangedValueMap edits = *Dialog().ChangedValues();
              // A selection that fails stops the save after its box.
              Script().failures["SelectData"] = E_ACCESSDENIED;
              automation::AnswerMessageBox(IDOK);
              EXPECT_EQ(Dialog().OnFileSave(), E_ACCESSDENIED);
              EXPECT_EQ(Count("SetData"), 0u);
              EXPECT_EQ(*Dialog().ChangedValues(), edits);
              // A module that refuses the values: its box, its code, the edits kept.
              Script().failures = {{"SetData", E_FAIL}};
              automation::AnswerMessageBox(IDOK);
              EXPECT_EQ(Dialog().OnFileSave(), E_FAIL);
              EXPECT_EQ(*Dialog().ChangedValues(), edits);
              Script().failures.clear();
              // A row that fails its check: nothing is saved, the row says why.
              MakeFirstRowInvalid();
              automation::AnswerByCaption("Illegal value", IDOK);
              EXPECT_EQ(Dialog().OnFileSave(), S_FALSE);
              EXPECT_EQ(Count("SetData"), 1u) << "only the refused one";
              Dialog().ChangedValues()->clear();
            }),
            S_OK);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].rfind("External Component Error|", 0), 0u) << boxes[0];
  EXPECT_EQ(boxes[2], "Illegal value|Not a numeric value");
}

TEST_F(SaveTest, ClosingWithEditsAsksFirst) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              EditGeneral();
              // Cancel keeps the window.
              automation::AnswerByCaption("QMT", IDCANCEL);
              automation::Close(w);
              EXPECT_TRUE(IsWindowVisible(w));
              EXPECT_FALSE(Dialog().ChangedValues()->empty());
              // Yes while a row fails its check: nothing saved, the edits and the window stay.
              MakeFirstRowInvalid();
              automation::AnswerByCaption("QMT", IDYES);
              automation::AnswerByCaption("Illegal value", IDOK);
              automation::Close(w);
              EXPECT_TRUE(IsWindowVisible(w));
              EXPECT_FALSE(Dialog().ChangedValues()->empty());
              EXPECT_EQ(Count("SetData"), 0u);
              // No closes it without saving.
              automation::AnswerByCaption("QMT", IDNO);
              automation::Close(w);
              EXPECT_FALSE(IsWindowVisible(w));
              EXPECT_EQ(Count("SetData"), 0u);
              EXPECT_EQ(Count("1:Close"), 1u) << "the remote module closes the instance";
            }),
            S_OK);
  const auto shown = automation::Transcript();
  size_t questions = 0;
  for (const auto& s : shown) {
    if (s.caption != "QMT") continue;
    ++questions;
    EXPECT_EQ(s.text, "Save changes to Terminal 7");
    EXPECT_EQ(automation::DescribeMessageBoxType(s.type), "YesNoCancel, Warning");
  }
  EXPECT_EQ(questions, 3u);
}

TEST_F(SaveTest, YesSavesBeforeTheWindowCloses) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              EditGeneral();
              automation::AnswerByCaption("QMT", IDYES);
              automation::PickMenuPath(w, "File|Exit");
              EXPECT_FALSE(IsWindowVisible(w));
            }),
            S_OK);
  EXPECT_EQ(Script().receivedContains, "2101-0\n2101-1\n2102-0\n");
}

TEST_F(SaveTest, BelowLevelThreeNothingIsAskedOrSaved) {
  CReg base;
  base.Open(kBaseKey);
  base.SetDWORD(2, "Level");
  ASSERT_EQ(RunWindow([&](HWND w) {
              EditGeneral();
              EXPECT_EQ(Dialog().OnFileSave(), S_FALSE);
              EXPECT_TRUE(Dialog().QuerySaveChanges()) << "no question";
              EXPECT_FALSE(Dialog().ChangedValues()->empty());
              automation::Close(w);
              EXPECT_FALSE(IsWindowVisible(w));
            }),
            S_OK);
  EXPECT_EQ(Count("SetData"), 0u);
}

}  // namespace
