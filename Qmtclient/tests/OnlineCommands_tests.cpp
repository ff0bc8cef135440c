// The On-line commands in the window against the recording module: what
// each asks the module in which order, the save-or-compare choice after a
// read, the write question and the read-back of the customize flag, the
// result 1011, and "Save latest read".
#include "Qmtclient/CopySettingGrpDlg.h"
#include "Qmtclient/SaveOrCompare.h"
#include "Qmtclient/tests/window_fixture.h"

namespace {

using namespace qmt::testing;

// The fixture fills the text table with the strings that the write question and the
// save-or-compare choice look up, so that Boxes() entries can be compared with fixed
// "caption|text" strings such as "Write to terminal|Write the whole terminal?".
class OnlineTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    text_->texts[835] = "Write the whole terminal?";
    text_->texts[2587] = "Write the element?";
    text_->texts[836] = "Write to terminal";
    text_->texts[2145] = "Save or compare";
  }
  // The relay traffic and its decisions since position from, without the
  // object numbers: selections of whole instances, elements and writes,
  // reads, writes, process calls and the option reload.
  static std::vector<std::string> Traffic(size_t from) {
    // Each journal entry is "object:call", and everything after the first ':' is kept. An entry
    // with no ':' stays whole, because npos + 1 wraps to 0. For example, "1:SelectData 6 T1 101"
    // becomes "SelectData 6 T1 101" and is kept, while "SelectData 1024 T1 0" is dropped because
    // its selection type is neither 6 nor 8.
    std::vector<std::string> out;
    for (const auto& e : JournalFrom(from)) {
      const std::string call = e.substr(e.find(':') + 1);
      const bool selection = call.rfind("SelectData 6 ", 0) == 0 || call.rfind("SelectData 8 ", 0) == 0;
      // Only selections whose amount ends in 100, 101 or 255 count. The size check makes sure the
      // call is longer than the four-character suffix.
      const bool amount = call.size() > 4 && (call.ends_with(" 100") || call.ends_with(" 101") || call.ends_with(" 255"));
      if ((selection && amount) || call.rfind("ReadData", 0) == 0 || call.rfind("WriteData", 0) == 0 ||
          call.rfind("ProcessData", 0) == 0 || call.rfind("ShowDialog", 0) == 0 || call.rfind("WriteFileFlag", 0) == 0)
        out.push_back(call);
    }
    return out;
  }
  // Closes the difference list that a compare shows.
  static void CloseNextDialog(std::string* caption = nullptr) {
    // The handler copies the dialog's caption (at most 127 characters) when a target is given,
    // then ends the dialog with IDOK. It must be queued before the action that opens the list.
    automation::OnNextDialog([caption](HWND d) {
      if (caption) {
        char t[128] = {};
        GetWindowTextA(d, t, sizeof t);
        *caption = t;
      }
      EndDialog(d, IDOK);
    });
  }
  static void SetCustomize(int flag) {
    // The flag is stored as "<flag>;" under CustomizeMask in the base key, so 1 is written as
    // "1;".
    CReg base;
    base.Open(kBaseKey);
    base.SetString(std::to_string(flag) + ";", "CustomizeMask");
  }
};

// In each case the choice dialog's handler checks the traffic up to that point, then clicks a
// button. Save adds a fresh selection and ProcessData 1, Compare brackets the difference list with
// WriteFileFlag 1 and 0, and Cancel adds nothing. Save latest read stays grayed only after Save.
TEST_F(OnlineTest, ReadAllOffersSaveCompareOrCancel) {
  const struct {
    const char* name;
    int button;
    std::vector<std::string> after;
    bool latestRead;
  } cases[] = {
      {"Save", qmt::CSaveOrCompare::IDC_SAVE, {"SelectData 6 T1 101", "ProcessData 1 T1"}, false},
      {"Compare", qmt::CSaveOrCompare::IDC_COMPARE, {"WriteFileFlag 1", "WriteFileFlag 0"}, true},
      {"Cancel", IDCANCEL, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    ASSERT_EQ(RunWindow([&](HWND w) {
                // Traffic is taken from this position, so only calls made by the command under
                // test are compared.
                const size_t from = Journal().size();
                bool shown = false;
                automation::OnNextDialog([&](HWND d) {
                  shown = true;
                  // Checking inside the handler proves that only the selection and the read
                  // happened before the choice was offered.
                  EXPECT_EQ(Traffic(from), (std::vector<std::string>{"SelectData 6 T1 101", "ReadData 0"}));
                  // The difference list opens from the Compare click, so its closing handler has
                  // to be queued before the click.
                  if (c.button == qmt::CSaveOrCompare::IDC_COMPARE) CloseNextDialog();
                  automation::Click(GetDlgItem(d, c.button));
                });
                ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_ONLINE_READ_ALL));
                EXPECT_TRUE(shown);
                std::vector<std::string> expected{"SelectData 6 T1 101", "ReadData 0"};
                // The full expectation is the shared selection-and-read prefix followed by the
                // case's own calls.
                expected.insert(expected.end(), c.after.begin(), c.after.end());
                EXPECT_EQ(Traffic(from), expected);
                EXPECT_EQ(Grayed(qmt::ID_FILE_SAVELATESTREAD), !c.latestRead);
              }),
              S_OK);
  }
}

// With ReadData answering 1011, the options reload (ProcessData 3) and the tree redraw must both
// be visible while the choice dialog is still open, which proves they come before it.
TEST_F(OnlineTest, AReadAnswered1011SetsUpTheOptionsAndRedrawsBeforeTheChoice) {
  Script().answers["ReadData"] = 1011;
  ASSERT_EQ(RunWindow([&](HWND w) {
              const size_t from = Journal().size();
              automation::OnNextDialog([&](HWND d) {
                const auto traffic = Traffic(from);
                // The local module reloads its options; the tree is drawn from the instance again.
                EXPECT_EQ(traffic, (std::vector<std::string>{"SelectData 6 T1 101", "ReadData 0", "ProcessData 3 (null)"}));
                EXPECT_EQ(TreePaths().front(), "Terminal 7");
                automation::Click(GetDlgItem(d, IDCANCEL));
              });
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_ONLINE_READ_ALL));
            }),
            S_OK);
}

// On the instance node the selection is amount 101, as in Read All. On the element, whose number
// is 210, it is amount 100, and Compare and Save become ProcessData 2 and ProcessData 1 on that
// element. Ctrl+R reaches the same command as the menu item.
TEST_F(OnlineTest, ReadSelectionReadsTheElementOrTheWholeInstanceOnItsNode) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              // On the instance node: as Read All.
              size_t from = Journal().size();
              automation::OnNextDialog([&](HWND d) { automation::Click(GetDlgItem(d, IDCANCEL)); });
              Dialog().OnCommand(qmt::ID_ONLINE_READ_SELECTION, 0);
              EXPECT_EQ(Traffic(from), (std::vector<std::string>{"SelectData 6 T1 101", "ReadData 0"}));
              // On an element: amount 100, and Compare shows that element's differences.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              from = Journal().size();
              std::string list;
              automation::OnNextDialog([&](HWND d) {
                // The captured caption is only non-empty if the difference list really opened.
                CloseNextDialog(&list);
                automation::Click(GetDlgItem(d, qmt::CSaveOrCompare::IDC_COMPARE));
              });
              automation::PressKey(w, 'R', automation::kControl);
              EXPECT_EQ(Traffic(from), (std::vector<std::string>{"SelectData 6 210 100", "ReadData 0", "ProcessData 2 210"}));
              EXPECT_FALSE(list.empty()) << "the difference list was shown";
              EXPECT_FALSE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
              // Save keeps the element's values.
              from = Journal().size();
              automation::OnNextDialog([&](HWND d) { automation::Click(GetDlgItem(d, qmt::CSaveOrCompare::IDC_SAVE)); });
              automation::PressKey(w, 'R', automation::kControl);
              EXPECT_EQ(Traffic(from), (std::vector<std::string>{"SelectData 6 210 100", "ReadData 0", "ProcessData 1 210"}));
              EXPECT_TRUE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
            }),
            S_OK);
}

// Each case sets the customize flag, the WriteData result and the answer to the write question.
// With flag 1 a second selection and a read follow the write. A result of 1011 with flag 0 adds
// the read and the options reload without a new selection. Writing the element uses amount 255,
// and reading it back uses amount 100.
TEST_F(OnlineTest, WritesAskSaveFirstAndReadBackWithTheCustomizeFlag) {
  const struct {
    const char* name;
    UINT command;
    int customize;
    HRESULT answer;
    int button;
    std::vector<std::string> traffic;
    std::string question;
  } cases[] = {
      {"all, no read-back", qmt::ID_ONLINE_WRITE_ALL, 0, S_OK, IDOK, {"SelectData 6 T1 101", "WriteData"},
       "Write to terminal|Write the whole terminal?"},
      {"all, read back", qmt::ID_ONLINE_WRITE_ALL, 1, S_OK, IDOK,
       {"SelectData 6 T1 101", "WriteData", "SelectData 6 T1 101", "ReadData 0", "ProcessData 3 (null)"},
       "Write to terminal|Write the whole terminal?"},
      {"all, 1011 without read-back", qmt::ID_ONLINE_WRITE_ALL, 0, 1011, IDOK,
       {"SelectData 6 T1 101", "WriteData", "ReadData 0", "ProcessData 3 (null)"}, "Write to terminal|Write the whole terminal?"},
      {"selection, read back", qmt::ID_ONLINE_WRITE_SELECTION, 1, S_OK, IDOK,
       {"SelectData 6 210 255", "WriteData", "SelectData 6 210 100", "ReadData 0", "ProcessData 3 (null)"},
       "Write to terminal|Write the element?"},
      {"selection, cancelled", qmt::ID_ONLINE_WRITE_SELECTION, 1, S_OK, IDCANCEL, {}, "Write to terminal|Write the element?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseObject();  // stores its flag; the next object's Customize dialog reads the new one
    SetCustomize(c.customize);
    // WriteData is scripted to return the case's answer, either S_OK or 1011.
    Script().answers["WriteData"] = c.answer;
    automation::Begin();
    // This queues the reply to the write question that the command asks.
    automation::AnswerMessageBox(c.button);
    ASSERT_EQ(RunWindow([&](HWND w) {
                ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
                // The pending edit of parameter 2101 means that every write must first hand the
                // change to the module.
                Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
                const size_t from = Journal().size();
                Dialog().OnCommand(c.command, 0);
                EXPECT_EQ(Traffic(from), c.traffic);
                // The edit reached the module before the write, or stays when cancelled.
                EXPECT_EQ(Dialog().ChangedValues()->empty(), c.button == IDOK);
                if (c.button == IDOK) {
                  // The first stream the module received must be named after the edited parameter,
                  // 2101.
                  EXPECT_EQ(Script().received.begin()->first.rfind("2101", 0), 0u) << Script().receivedContains;
                }
                // The edits are cleared so that the next case starts without any.
                Dialog().ChangedValues()->clear();
                (void)w;
              }),
              S_OK);
    // Exactly one box appears in each case, and it is the write question itself.
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.question});
  }
}

TEST_F(OnlineTest, AWriteStopsBeforeAnyTransferWhenTheSaveFails) {
  // Because SetData fails, the save before the write fails too. Two boxes are expected: the
  // question and the failure report.
  Script().failures["SetData"] = E_FAIL;
  automation::AnswerMessageBox(IDOK);  // the question
  automation::AnswerMessageBox(IDOK);  // the failed save's box
  ASSERT_EQ(RunWindow([&](HWND) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
              const size_t from = Journal().size();
              Dialog().OnCommand(qmt::ID_ONLINE_WRITE_ALL, 0);
              EXPECT_EQ(Count("WriteData"), 0u);
              // No line may contain the whole-instance selection, which would be the start of a
              // transfer.
              for (const auto& t : Traffic(from)) EXPECT_EQ(t.find("SelectData 6 T1 101"), std::string::npos) << t;
              Dialog().ChangedValues()->clear();
            }),
            S_OK);
  EXPECT_EQ(Boxes().size(), 2u);
}

// With Level set to 2 in the base key, both write handlers are called directly and must cause no
// traffic, no box and no change to Save latest read.
TEST_F(OnlineTest, AtLevelTwoAWriteTransfersAndShowsNothing) {
  CReg base;
  base.Open(kBaseKey);
  base.SetDWORD(2, "Level");
  ASSERT_EQ(RunWindow([&](HWND) {
              const size_t from = Journal().size();
              Dialog().OnOnlineWriteToTerminalAll();
              Dialog().OnOnlineWriteToTerminalSelection();
              EXPECT_TRUE(Traffic(from).empty());
              EXPECT_TRUE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
            }),
            S_OK);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(OnlineTest, ReadOptionsCompareAndSetup) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              size_t from = Journal().size();
              // Read Options selects type 8 instead of 6 and then reloads the options with
              // ProcessData 3.
              Dialog().OnCommand(qmt::ID_ONLINE_READOPTIONS, 0);
              EXPECT_EQ(Traffic(from), (std::vector<std::string>{"SelectData 8 T1 101", "ReadData 0", "ProcessData 3 (null)"}));
              EXPECT_EQ(CountInLog("CQmtDialog::OnOnlineReadoptions, select data OK"), 1u);
              // F7 compares the whole instance and shows the difference list.
              from = Journal().size();
              CloseNextDialog();
              // 0x76 is the virtual-key code for F7, which compares the whole instance.
              automation::PressKey(w, 0x76);  // F7
              EXPECT_EQ(Traffic(from),
                        (std::vector<std::string>{"SelectData 6 T1 101", "ReadData 0", "WriteFileFlag 1", "WriteFileFlag 0"}));
              EXPECT_FALSE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
              // Compare with an edit and Cancel in the save question transfers nothing.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
              // Cancel answers the question that asks to save the pending edit first, and after
              // that nothing may be transferred.
              automation::AnswerMessageBox(IDCANCEL);
              from = Journal().size();
              Dialog().OnCommand(qmt::ID_ONLINE_COMPARE, 0);
              EXPECT_TRUE(Traffic(from).empty());
              Dialog().ChangedValues()->clear();
              // Setup: the module's communication set-up for the instance.
              from = Journal().size();
              // Setup only asks the module to show its dialog for instance T1.
              Dialog().OnCommand(qmt::ID_ONLINE_SETUP, 0);
              EXPECT_EQ(Traffic(from), std::vector<std::string>{"ShowDialog T1"});
            }),
            S_OK);
}

TEST_F(OnlineTest, AFailedReadIsShownOnceAndLeavesSaveLatestReadGrayed) {
  // A failing ReadData must give exactly one box naming the module failure, and Save latest read
  // must stay grayed.
  Script().failures["ReadData"] = E_FAIL;
  automation::AnswerMessageBox(IDOK);
  ASSERT_EQ(RunWindow([&](HWND w) { ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_ONLINE_READ_ALL));
                                    EXPECT_TRUE(Grayed(qmt::ID_FILE_SAVELATESTREAD)); }),
            S_OK);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("ReadData failed in the module"), std::string::npos) << Boxes()[0];
}

}  // namespace
