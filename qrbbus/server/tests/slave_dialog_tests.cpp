// The slave definition dialog driven as a person would, through the
// selection list of slave types: its checks with their texts, icons and
// focus, adding, modifying, listing and deleting types, the event rows
// moved over many events, and what it writes read back by the server's own
// slave-type reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "outside/ddeserverkit/wwselect.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/profile/profile.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/tests/ui_fixture.h"
#include "qrbbus/app/slave_type.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/slave_dialog.h"
#include "qrbbus/server/tests/dialog_test_support.h"

namespace automation = tqv::ui::automation;

namespace qrbbus {
namespace {

using testing::Boxes;
using testing::KeepSnapshot;

// Drives the slave definition dialog and the list of slave types through the UI automation layer,
// with no person present. Because each dialog is modal, a test registers an OnNextDialog handler,
// and queues message box answers, before making the call that shows the dialog. The handler then
// acts inside that dialog, and nested handlers cover a dialog opened from the list. The fixture
// keeps type EXIST with one event in the pointer file, and results are checked by reading that
// file back with the server's SlaveTypes reader and through Get. Boxes() reports the message boxes
// that were shown.
class SlaveDialogTest : public tqv::ui::testing::UiTest {
 protected:
  // SetUp gives each test a current directory of C:\Qrb Data on the fresh machine and loads the
  // configuration. It then stores type EXIST with one event, which the duplicate-name, modify and
  // read-only cases rely on.
  void SetUp() override {
    UiTest::SetUp();
    RegisterConfigDialogs();
    std::filesystem::create_directories(machine_.driveC() / "Qrb Data");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Qrb Data"));
    config_.Load("");
    Put("Slave EXIST", "Events", "1");
    Put("Slave EXIST", "Event1", "0E50,0I1=0");
  }
  // ASSERT_TRUE in a void helper returns only from Put. A failed write is recorded as fatal, but
  // the calling test carries on.
  void Put(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, config_.pointerFile().c_str()));
  }
  std::string Get(const char* section, const char* key) {
    char text[100] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text, config_.pointerFile().c_str());
    return text;
  }
  // The type as the server loads it (a reader of its own: loaded types are
  // kept until the server ends).
  SlaveType* Loaded(const char* name) { return readers_.emplace_back().Find(name, config_.pointerFile()); }

  static void SetText(HWND dlg, int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); }
  static std::string Text(HWND dlg, int id) { return automation::ReadText(GetDlgItem(dlg, id)); }
  // Row numbers are screen positions, not event numbers. Once scrolled, row 0 can show event 5,
  // and its label at kSlaveRowLabel plus the same offset names the event.
  static HWND Row(HWND dlg, int row) { return GetDlgItem(dlg, kSlaveRowEdit + row); }
  static std::string Label(HWND dlg, int row) { return Text(dlg, kSlaveRowLabel + row); }
  // The rows a person sees, as "label text".
  static std::vector<std::string> Rows(HWND dlg) {
    std::vector<std::string> out;
    // Only visible rows count, so rows beyond the event count are skipped. A row with an empty
    // edit still appears as its label plus a trailing blank, such as "Event 1: ".
    for (int row = 0; row < kSlaveRows; ++row)
      if (IsWindowVisible(Row(dlg, row))) out.push_back(Label(dlg, row) + " " + Text(dlg, kSlaveRowEdit + row));
    return out;
  }
  static std::vector<std::string> Listed(HWND list) {
    std::vector<std::string> names;
    // at(0) throws if an item has no columns, which fails the test instead of reading past the
    // end.
    for (const auto& i : automation::Items(GetDlgItem(list, ddekit::kSelectList))) names.push_back(i.columns.at(0));
    return names;
  }

  QrbLog log_;
  BusConfig config_{log_};
  ConfigDialogs dialogs_{config_, "QRBBUS"};
  // A std::list keeps every reader at a fixed address as more are added, so a pointer from an
  // earlier Loaded stays usable.
  std::list<SlaveTypes> readers_;
};

TEST(SlaveEventText, IsWholeOnlyWhenTheReaderTakesEveryCharacter) {
  struct Case {
    const char* text;
    bool whole;
  };
  const Case cases[] = {
      {"*E5,*S3=?,1S4=7", true},
      {"0Q50,0I1=0", true},
      {"12E7,*M1=?,*O2=3,*V4=5,*I6=7,*S8=?", true},
      {"0E1", false},                       // no assignment
      {"", false},
      {"1X5,1S4=7", false},                 // neither E nor Q
      {"1E5,1S4=7x", false},                // trailing characters
      {"1E5,1S4=", false},                  // no value
      {"1E5,1S4=??", false},
      {"1E5, 1S4=7", false},                // a blank the reader stops at
      {"1E5,1S4=7,", false},                // an empty last assignment
      {"1E5,1A4=7", false},                 // no such category
      {"1E5,1S4=7,1S5=8,1S6=9,1S7=1,1S8=2,1S9=3", false},  // six assignments
      {"e5,1S4=7", false},
  };
  // Streaming the text names the failing case in the output.
  for (const Case& c : cases) EXPECT_EQ(IsWholeEventDefinition(c.text), c.whole) << c.text;
}

// Only the first failing check shows a box, in the order name, then count, then events. The focus
// moves to the field that failed; for a bad event that is its own row, such as kSlaveRowEdit + 2
// for the third.
TEST_F(SlaveDialogTest, NewSlaveTypeChecksInOrderWithTextIconAndFocus) {
  struct Case {
    const char* name;
    const char* count;
    std::vector<const char*> events;
    const char* box;
    int focus;
  };
  const char* good = "0E1,0I1=1";
  // "exist" clashes with EXIST, so names are compared without case, and a count of 1000 is refused
  // as if it were missing.
  const Case cases[] = {
      {"", "", {}, "Must Define a Slave type | OK, Warning", kSlaveName},
      {"   ", "1", {good}, "Must Define a Slave type | OK, Warning", kSlaveName},
      {"1ABC", "", {}, "First character in Slave type name must be alphabetic (A-Z) | OK, Error", kSlaveName},
      {" ABC", "1", {good}, "First character in Slave type name must be alphabetic (A-Z) | OK, Error", kSlaveName},
      {"A[1]", "", {}, "Slave type name may not contain brackets ('[, ]') | OK, Warning", kSlaveName},
      {"exist", "1", {good}, "Slave type 'exist' already exists | OK, Warning", kSlaveName},
      {"NEW", "", {}, "Number of events must be specified | OK, Warning", kSlaveEventCount},
      {"NEW", "1000", {}, "Number of events must be specified | OK, Warning", kSlaveEventCount},
      {"NEW", "1", {"0E1"}, "Invalid event description | OK, Warning", kSlaveRowEdit},
      {"NEW", "1", {""}, "Invalid event description | OK, Warning", kSlaveRowEdit},
      {"NEW", "2", {good, "1E5,1S4=7x"}, "Invalid event description | OK, Warning", kSlaveRowEdit + 1},
      {"NEW", "3", {good, good, "1E5,1S4=7,1S5=8,1S6=9,1S7=1,1S8=2,1S9=3"}, "Invalid event description | OK, Warning",
       kSlaveRowEdit + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.count);
    // Begin starts a fresh transcript for each case, so Boxes() sees just this case's one box. The
    // IDOK answer is queued first because the box appears modally inside the OK click.
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSlaveName)) << "a new type starts on its name";
      SetText(dlg, kSlaveName, c.name);
      SetText(dlg, kSlaveEventCount, c.count);
      for (size_t i = 0; i < c.events.size(); ++i) SetText(dlg, kSlaveRowEdit + static_cast<int>(i), c.events[i]);
      automation::Click(GetDlgItem(dlg, IDOK));
      EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focus));
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    // Cancel ends the dialog, so it returns false. The checks below confirm that neither NEW nor
    // EXIST was written.
    EXPECT_FALSE(SlaveDialog(nullptr, dialogs_, "", true));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_TRUE(automation::End().empty());
    EXPECT_EQ(Get("Slave NEW", "Events"), "<none>") << "nothing written";
    EXPECT_EQ(Get("Slave EXIST", "Event1"), "0E50,0I1=0");
  }
}

TEST_F(SlaveDialogTest, TypesAreAddedModifiedAndDeletedThroughTheListAndReadBackByTheServer) {
  automation::OnNextDialog([&](HWND list) {
    EXPECT_EQ(automation::ReadText(list), "Slave Definition");
    EXPECT_EQ(Text(list, ddekit::kSelectLabel), "&Slave types");
    EXPECT_EQ(Listed(list), std::vector<std::string>{"EXIST"});
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectAdd)));

    // Add: a person types the name, the number of events and each event.
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(automation::ReadText(dlg), "Slave Definition");
      EXPECT_EQ(automation::ReadText(automation::FindByText(dlg, "Slave type Name:")), "Slave type Name:");
      EXPECT_TRUE(automation::FindByText(dlg, "Number of events:"));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
      EXPECT_TRUE(Rows(dlg).empty()) << "no rows before the number of events";
      // The name field holds ten characters, so the eleventh typed character, '2', is dropped.
      automation::TypeText(GetDlgItem(dlg, kSlaveName), "Rel670xyz12");  // one too many
      EXPECT_EQ(Text(dlg, kSlaveName), "Rel670xyz1");
      SetText(dlg, kSlaveName, "");
      automation::TypeText(GetDlgItem(dlg, kSlaveName), "Rel670");
      automation::TypeText(GetDlgItem(dlg, kSlaveEventCount), "2");
      EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Event 1: ", "Event 2: "}));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kSlaveScroll))) << "two events fit";
      automation::TypeText(Row(dlg, 0), "*e5,*s3=?,1s4=7");  // small letters are raised
      automation::TypeText(Row(dlg, 1), "0Q50,0I1=0 ");
      EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Event 1: *E5,*S3=?,1S4=7", "Event 2: 0Q50,0I1=0 "}));
      KeepSnapshot(dlg, "qrbbus-slave-new.png");
      automation::Click(GetDlgItem(dlg, IDOK));
    });
    automation::Click(GetDlgItem(list, ddekit::kSelectAdd));
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"EXIST", "Rel670"}));
    KeepSnapshot(list, "qrbbus-slaves.png");

    // "REL670" finds the type saved as "Rel670", so the reader's lookup ignores case.
    SlaveType* type = Loaded("REL670");
    ASSERT_TRUE(type);
    ASSERT_EQ(type->events.size(), 2u);
    const EventDefinition& first = type->events[0];
    // A '*' channel reads back as -1 and '?' sets up to 1. So "*S3=?" gives channel -1, category
    // 'S', dataNumber 3 and up 1.
    EXPECT_EQ(first.channel, -1);
    EXPECT_EQ(first.letter, 'E');
    EXPECT_EQ(first.number, 5);
    ASSERT_EQ(first.count, 2);
    EXPECT_EQ(first.assignments[0].channel, -1);
    EXPECT_EQ(first.assignments[0].category, 'S');
    EXPECT_EQ(first.assignments[0].dataNumber, 3);
    EXPECT_EQ(first.assignments[0].up, 1);
    EXPECT_EQ(first.assignments[1].channel, 1);
    EXPECT_EQ(first.assignments[1].dataNumber, 4);
    EXPECT_EQ(first.assignments[1].value, 7);
    EXPECT_EQ(type->events[1].letter, 'Q');
    EXPECT_EQ(type->events[1].number, 50);
    EXPECT_EQ(Get("Slave Rel670", "Event2"), "0Q50,0I1=0") << "written without the blank";

    // Modify: the name stays, one event less, and the dropped event's key goes.
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(Text(dlg, kSlaveName), "Rel670");
      EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg, kSlaveName), GWL_STYLE) & ES_READONLY);
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kSlaveEventCount));
      EXPECT_EQ(Text(dlg, kSlaveEventCount), "2");
      EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Event 1: *E5,*S3=?,1S4=7", "Event 2: 0Q50,0I1=0"}));
      SetText(dlg, kSlaveEventCount, "1");
      EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Event 1: *E5,*S3=?,1S4=7"}));
      automation::Click(GetDlgItem(dlg, IDOK));
    });
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(list, ddekit::kSelectList), "Rel670"));
    automation::Click(GetDlgItem(list, ddekit::kSelectModify));
    EXPECT_EQ(Get("Slave Rel670", "Events"), "1");
    EXPECT_EQ(Get("Slave Rel670", "Event2"), "<none>");
    type = Loaded("Rel670");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->events.size(), 1u);

    // Delete, asked first.
    automation::AnswerMessageBox(IDYES);
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(list, ddekit::kSelectList), "Rel670"));
    automation::Click(GetDlgItem(list, ddekit::kSelectDelete));
    EXPECT_EQ(Listed(list), std::vector<std::string>{"EXIST"});
    automation::Click(GetDlgItem(list, ddekit::kSelectDone));
  });
  ddekit::WWSelect(SlaveSelection(nullptr, TRUE));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Really delete Slave type Rel670 ? | YesNo, Question"});
  // Each Loaded uses a new reader, so it sees the file as it stands now. The deleted type is gone,
  // while EXIST keeps its one event.
  EXPECT_FALSE(Loaded("Rel670"));
  ASSERT_TRUE(Loaded("EXIST"));
  EXPECT_EQ(Loaded("EXIST")->events.size(), 1u);
}

// Eight rows are shown. With 12 events, a page down stops at the last page, which starts at event
// 12 - 8 + 1 = 5, instead of moving a full eight events.
TEST_F(SlaveDialogTest, RowsMoveOverManyEventsAndKeepWhatWasTyped) {
  automation::OnNextDialog([&](HWND dlg) {
    HWND bar = GetDlgItem(dlg, kSlaveScroll);
    SetText(dlg, kSlaveName, "MANY");
    SetText(dlg, kSlaveEventCount, "12");
    EXPECT_TRUE(IsWindowEnabled(bar));
    ASSERT_EQ(Rows(dlg).size(), 8u);
    EXPECT_EQ(Label(dlg, 7), "Event 8:");
    auto event = [](int n) { return std::to_string(n) + "E" + std::to_string(n) + ",*I1=" + std::to_string(n); };
    for (int row = 0; row < 8; ++row) SetText(dlg, kSlaveRowEdit + row, event(row + 1));
    automation::Scroll(bar, SB_CTL, SB_PAGEDOWN);
    // The last page: events 5 to 12.
    EXPECT_EQ(Label(dlg, 0), "Event 5:");
    EXPECT_EQ(Text(dlg, kSlaveRowEdit), event(5));
    EXPECT_EQ(Label(dlg, 7), "Event 12:");
    // Event 12 was never typed, so its row is empty.
    EXPECT_EQ(Text(dlg, kSlaveRowEdit + 7), "");
    // Scrolled to events 5 to 12, row 4 shows event 9, so event(row + 5) fills events 9 to 12.
    for (int row = 4; row < 8; ++row) SetText(dlg, kSlaveRowEdit + row, event(row + 5));
    SetText(dlg, kSlaveRowEdit + 6, "11E11");  // event 11 wrong
    KeepSnapshot(dlg, "qrbbus-slave-scrolled.png");
    // Fewer events and back: what was typed stays.
    SetText(dlg, kSlaveEventCount, "3");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"Event 1: " + event(1), "Event 2: " + event(2),
                                                   "Event 3: " + event(3)}));
    EXPECT_FALSE(IsWindowEnabled(bar));
    SetText(dlg, kSlaveEventCount, "12");
    automation::Scroll(bar, SB_CTL, SB_TOP);
    EXPECT_EQ(Label(dlg, 0), "Event 1:");
    // OK brings the wrong event into view, focused.
    automation::AnswerMessageBox(IDOK);
    // OK finds event 11 wrong, scrolls it into view and focuses its edit. The label is then found
    // by moving the focused control's id from the edit block to the label block.
    automation::Click(GetDlgItem(dlg, IDOK));
    ASSERT_TRUE(IsWindow(dlg));
    HWND focus = GetFocus();
    ASSERT_TRUE(IsWindowVisible(focus));
    EXPECT_EQ(Text(dlg, GetDlgCtrlID(focus) - kSlaveRowEdit + kSlaveRowLabel), "Event 11:");
    EXPECT_EQ(automation::ReadText(focus), "11E11");
    SetDlgItemTextA(dlg, GetDlgCtrlID(focus), event(11).c_str());
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  // Once event 11 is corrected, the save succeeds and the dialog returns true. Only the one
  // earlier warning box was shown.
  EXPECT_TRUE(SlaveDialog(nullptr, dialogs_, "", true));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Invalid event description | OK, Warning"});
  SlaveType* type = Loaded("many");
  ASSERT_TRUE(type);
  ASSERT_EQ(type->events.size(), 12u);
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(type->events[n - 1].channel, n);
    EXPECT_EQ(type->events[n - 1].number, n);
    EXPECT_EQ(type->events[n - 1].assignments[0].value, n);
  }
}

TEST_F(SlaveDialogTest, EveryEventIsReachedFromTheKeyboard) {
  automation::OnNextDialog([&](HWND dlg) {
    SetText(dlg, kSlaveName, "KEYS");
    SetText(dlg, kSlaveEventCount, "12");
    // The focus starts in row 6, which is event 7.
    automation::Click(Row(dlg, 6));
    // The event the focus is in, as its row's label says.
    auto focused = [&] {
      int row = GetDlgCtrlID(GetFocus()) - kSlaveRowEdit;
      return row >= 0 && row < kSlaveRows ? Label(dlg, row) : std::string("<not a row>");
    };
    struct Step {
      int key;
      const char* event;
      const char* firstShown;
    };
    // Down at the last row moves the rows by one. Page down moves 8 events but stops at event 12;
    // from 9 that gives 12, with event 5 first. Page up from 12 reaches 4, and Up from there
    // scrolls the rows so event 3 comes first.
    const Step steps[] = {
        {VK_DOWN, "Event 8:", "Event 1:"},    // the next row
        {VK_DOWN, "Event 9:", "Event 2:"},    // past the last row shown: the rows move
        {VK_NEXT, "Event 12:", "Event 5:"},   // a page on, held at the last event
        {VK_DOWN, "Event 12:", "Event 5:"},
        {VK_PRIOR, "Event 4:", "Event 4:"},
        {VK_UP, "Event 3:", "Event 3:"},
    };
    for (const Step& st : steps) {
      automation::PressKey(GetFocus(), st.key);
      EXPECT_EQ(focused(), st.event);
      EXPECT_EQ(Label(dlg, 0), st.firstShown);
    }
    // The focus is on event 3, then in row 0. After scrolling to the bottom and back to the top,
    // event 3 sits in row 2, which shows the text followed the event.
    automation::TypeText(GetFocus(), "3E3,3I3=3");
    automation::Scroll(GetDlgItem(dlg, kSlaveScroll), SB_CTL, SB_BOTTOM);
    automation::Scroll(GetDlgItem(dlg, kSlaveScroll), SB_CTL, SB_TOP);
    EXPECT_EQ(Text(dlg, kSlaveRowEdit + 2), "3E3,3I3=3") << "typed into event 3";
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  EXPECT_FALSE(SlaveDialog(nullptr, dialogs_, "", true));
}

// With FALSE, Add, Delete and OK are disabled. The dialog can still be opened to view a type, but
// Enter cannot close it by way of OK.
TEST_F(SlaveDialogTest, WhileConfigurationIsRefusedTheListAndTheDialogAreReadOnly) {
  automation::OnNextDialog([&](HWND list) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectAdd)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectDelete)));
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
      EXPECT_EQ(Rows(dlg), std::vector<std::string>{"Event 1: 0E50,0I1=0"});
      SetText(dlg, kSlaveEventCount, "0");
      automation::PressKey(GetDlgItem(dlg, kSlaveEventCount), VK_RETURN);
      EXPECT_TRUE(IsWindow(dlg)) << "Enter does not pass the disabled OK";
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(list, ddekit::kSelectList), "EXIST"));
    automation::Click(GetDlgItem(list, ddekit::kSelectModify));
    automation::Click(GetDlgItem(list, ddekit::kSelectDone));
  });
  ddekit::WWSelect(SlaveSelection(nullptr, FALSE));
  // allowed() is read after the list closes, and EXIST's event count is unchanged.
  EXPECT_FALSE(dialogs_.allowed());
  EXPECT_EQ(Get("Slave EXIST", "Events"), "1");

  // A handle that names no listed type is an error reading the pointer file.
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  ModifySlave(nullptr, 7, TRUE);
  DeleteSlave(nullptr, 7);
  std::string box = "Error reading the configuration file " + config_.pointerFile() + " | OK, Error";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
}

TEST_F(SlaveDialogTest, AFailedWriteKeepsTheDialogOpenWithTheFocusOnCancel) {
  // Replacing the pointer file with a directory makes saving fail. The name NEW with 0 events
  // passes every check, so only the save error box appears.
  auto native = tqv::fs::ToNative(config_.pointerFile());
  ASSERT_TRUE(native);
  std::filesystem::remove(*native);
  std::filesystem::create_directory(*native);  // no file can be written there
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([&](HWND dlg) {
    SetText(dlg, kSlaveName, "NEW");
    SetText(dlg, kSlaveEventCount, "0");
    automation::Click(GetDlgItem(dlg, IDOK));
    EXPECT_TRUE(IsWindow(dlg));
    // After a failed save the dialog stays open, with the focus on Cancel.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  EXPECT_FALSE(SlaveDialog(nullptr, dialogs_, "", true));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Unable to save configuration information | OK, Warning"});
}

}  // namespace
}  // namespace qrbbus
