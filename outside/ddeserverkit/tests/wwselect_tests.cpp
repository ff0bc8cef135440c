// The selection list: filled by the callbacks, read again after each
// change, read-only with flag 0, a delete asked first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/ddeserverkit/wwselect.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_fixture.h"

namespace automation = tqv::ui::automation;

namespace ddekit {
namespace {

// The objects listed, and what the callbacks were asked.
std::vector<std::string> g_names;
// Each callback call is written here as text, so the tests can check which callbacks were called,
// in what order and with which handle name and flag.
std::vector<std::string> g_calls;

// Handles are 1-based positions in g_names and 0 ends the list, so an empty vector gives no head
// at all.
WWHANDLE Head() { return g_names.empty() ? 0 : 1; }
// With three names the walk is 1, 2, 3, then 0, because handle 3 is not below the size.
WWHANDLE Next(WWHANDLE h) { return h < static_cast<WWHANDLE>(g_names.size()) ? h + 1 : 0; }
// Only handles that Head or Next gave are valid here: handle h reads g_names[h - 1].
const char* Name(WWHANDLE h) { return g_names[static_cast<size_t>(h - 1)].c_str(); }
// Add appends "NEW", so the reread list shows it last.
void Add(HWND) {
  g_calls.push_back("add");
  g_names.push_back("NEW");
}
void Modify(HWND, WWHANDLE h, BOOL flag) {
  g_calls.push_back("modify " + g_names[static_cast<size_t>(h - 1)] + " " + std::to_string(flag));
}
// Removing by position shifts every later name down by one handle, which is why the dialog must
// reread the list before using any handle again.
void Remove(HWND, WWHANDLE h) {
  g_calls.push_back("delete " + g_names[static_cast<size_t>(h - 1)]);
  g_names.erase(g_names.begin() + (h - 1));
}

class WWSelectTest : public tqv::ui::testing::UiTest {
 protected:
  // The globals outlive each test, so the names and the call log are reset before every one.
  void SetUp() override {
    UiTest::SetUp();
    g_names = {"ALPHA", "BETA", "GAMMA"};
    g_calls.clear();
  }
  // Every record has all six callbacks and the same question; only the flag differs between tests.
  WWSelectRecord Record(BOOL flag) {
    WWSelectRecord r;
    r.caption = "Topic Definition";
    r.listLabel = "&Topics";
    r.getHead = &Head;
    r.getNext = &Next;
    r.getName = &Name;
    r.add = &Add;
    r.modify = &Modify;
    r.remove = &Remove;
    r.flag = flag;
    r.deleteQuestion = "Really delete Topic %s ?";
    return r;
  }
  // Reads the first column of each list row as shown, which tells what the dialog holds after a
  // refill.
  static std::vector<std::string> Listed(HWND dlg) {
    std::vector<std::string> out;
    for (const auto& item : automation::Items(GetDlgItem(dlg, kSelectList))) out.push_back(item.columns.at(0));
    return out;
  }
};

TEST_F(WWSelectTest, AddModifyAndDeleteAskedFirstWithTheListReadAgain) {
  // The callback drives the dialog once it is shown; clicking Done ends it, so the WWSelect call
  // below returns.
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(automation::ReadText(dlg), "Topic Definition");
    EXPECT_EQ(automation::ReadText(GetDlgItem(dlg, kSelectLabel)), "&Topics");
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"ALPHA", "BETA", "GAMMA"}));
    if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT_DIR"))
      EXPECT_TRUE(tqv::ui::SaveWindowPng(dlg, (std::filesystem::path(keep) / "wwselect.png").string()));
    else
      EXPECT_TRUE(tqv::ui::WindowPng(dlg).has_value());
    automation::Click(GetDlgItem(dlg, kSelectAdd));
    EXPECT_EQ(Listed(dlg).back(), "NEW");
    // With BETA selected, both the Modify button and a double-click on the list call modify for
    // BETA, giving the two "modify BETA 1" entries.
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(dlg, kSelectList), "BETA"));
    automation::Click(GetDlgItem(dlg, kSelectModify));
    automation::DoubleClick(GetDlgItem(dlg, kSelectList));
    // No keeps the object, Yes deletes it.
    automation::AnswerMessageBox(IDNO);
    // This first delete is answered No, so remove is not called; only the second, answered Yes,
    // logs "delete BETA".
    automation::Click(GetDlgItem(dlg, kSelectDelete));
    automation::AnswerMessageBox(IDYES);
    automation::Click(GetDlgItem(dlg, kSelectDelete));
    // After the delete the kept selection index 1 now falls on GAMMA; NEW stays last.
    EXPECT_EQ(Listed(dlg), (std::vector<std::string>{"ALPHA", "GAMMA", "NEW"}));
    automation::Click(GetDlgItem(dlg, kSelectDone));
  });
  WWSelect(Record(1));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"add", "modify BETA 1", "modify BETA 1", "delete BETA"}));
  // The transcript holds both questions, the refused one and the accepted one, each with BETA put
  // in for "%s".
  auto shown = automation::Transcript();
  int questions = 0;
  for (const auto& s : shown) {
    if (s.kind != "MessageBox") continue;
    ++questions;
    EXPECT_EQ(s.text, "Really delete Topic BETA ?");
    EXPECT_EQ(s.caption, "Topic Definition");
    EXPECT_EQ(automation::DescribeMessageBoxType(s.type), "YesNo, Question");
  }
  EXPECT_EQ(questions, 2);
}

// With flag 0, Add and Delete are disabled, while Modify stays enabled because the list is not
// empty.
TEST_F(WWSelectTest, FlagZeroIsReadOnlyAndModifyHandsTheFlagOn) {
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSelectAdd)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSelectDelete)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kSelectModify)));
    automation::Click(GetDlgItem(dlg, kSelectModify));
    // Escape arrives as IDCANCEL, which closes the dialog just as Done does.
    automation::PressKey(GetDlgItem(dlg, kSelectList), VK_ESCAPE);
  });
  WWSelect(Record(0));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"modify ALPHA 0"}));
}

// With no head, the count is 0, so Modify and Delete are disabled; Add depends on the flag alone.
TEST_F(WWSelectTest, AnEmptyListOffersOnlyAdd) {
  g_names.clear();
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_TRUE(Listed(dlg).empty());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kSelectAdd)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSelectModify)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSelectDelete)));
    automation::Click(GetDlgItem(dlg, kSelectDone));
  });
  WWSelect(Record(1));
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
}  // namespace ddekit
