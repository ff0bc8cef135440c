// The File, Edit, View and Help commands in the window against the
// recording module: Compress and Decompress, Copy Settings, the setting
// group (dialog and tool-bar box), Customize, Terminal Options with the
// option file generator, CopyFile, View Toolbar, Help and About.
#include <cstring>

#include "Qmtclient/CopySettingGrpDlg.h"
#include "Qmtclient/tests/window_fixture.h"
#include "outside/generateopt/generate_opt_file_object.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_files.h"
#include "platform/ui/help.h"

namespace {

using namespace qmt::testing;

// Adds two helpers to WindowTest: one picks recorded module calls by method name, the other gives
// the instance folder on the test machine's C drive.
class WindowCommandsTest : public WindowTest {
 protected:
  // Returns the journal entries from index from on whose text contains ":" followed by method,
  // each without its object number. For example, "3:SelectData 16 T1 0" with method "SelectData
  // 16" gives "SelectData 16 T1 0". The match is on a substring, so method also matches entries
  // whose call text only begins with it.
  std::vector<std::string> Calls(size_t from, const std::string& method) {
    std::vector<std::string> out;
    for (const auto& e : JournalFrom(from))
      if (e.find(":" + method) != std::string::npos) out.push_back(e.substr(e.find(':') + 1));
    return out;
  }
  // This is the folder that InstanceDir names in the Terminal Options test. The option files and
  // the copy targets are written here.
  std::filesystem::path Folder() const { return machine_.driveC() / "Instances" / "T1"; }
};

// The extension check ignores letter case. "A.ZPT" is written as it was typed, "B.txt" becomes
// "B.txt.zpt", and "C" becomes "C.zpt".
TEST_F(WindowCommandsTest, CompressAppendsZptUnlessTheNameHasIt) {
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"A.ZPT", "A.ZPT"}, {"B.txt", "B.txt.zpt"}, {"C", "C.zpt"}};
  // The folder must exist before the save answer names a file in it.
  std::filesystem::create_directories(machine_.driveC() / "out");
  ASSERT_EQ(RunWindow([&](HWND w) {
              for (const auto& c : cases) {
                // The answer is queued before the menu pick that opens the save dialog, because
                // the dialog is modal.
                automation::AnswerSaveFile(std::string("C:\\out\\") + c.typed);
                ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_FILE_COMPRESS));
                EXPECT_TRUE(std::filesystem::exists(machine_.driveC() / "out" / c.written)) << c.typed;
                // Each case must log exactly one line, and that line names the name as written,
                // not as typed.
                EXPECT_EQ(CountInLog(std::string("OnFileCompress:\tInstance is compressed to C:\\out\\") + c.written), 1u);
              }
            }),
            S_OK);
}

TEST_F(WindowCommandsTest, DecompressAsksThenReplacesTheInstanceAndDropsTheEdits) {
  // These are the text server's strings for the question and its caption. The "\\n" in the C++
  // source is a backslash and an n, and the box shows it as a line break, as boxes[0] below
  // requires.
  text_->texts[858] = "Replace the instance?\\nAll values go.";
  text_->texts[859] = "Decompress";
  std::filesystem::create_directories(machine_.driveC() / "out");
  // The file has the .zpt name but not compound-file content. It drives the failure path at the
  // end.
  tqv::testing::WriteFile(machine_.driveC() / "out" / "plain.zpt", "not a compound file");
  ASSERT_EQ(RunWindow([&](HWND w) {
              // Make a compound file first.
              automation::AnswerSaveFile("C:\\out\\T1.zpt");
              // Compressing first makes C:\out\T1.zpt a real compound file for the two decompress
              // runs.
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_FILE_COMPRESS));
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              // Cancel in the question: nothing happens.
              Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
              size_t from = Journal().size();
              automation::AnswerOpenFile("C:\\out\\T1.zpt");
              // Answers are queued in the order the dialogs come: the file picker first, then the
              // question box.
              automation::AnswerMessageBox(IDCANCEL);
              Dialog().OnCommand(qmt::ID_FILE_DECOMPRESS, 0);
              EXPECT_TRUE(Calls(from, "SelectData 16").empty());
              // The edit made just before is still there after Cancel.
              EXPECT_FALSE(Dialog().ChangedValues()->empty());
              // OK: the module takes the file's tree and opens the instance again; the edits go.
              automation::AnswerOpenFile("C:\\out\\T1.zpt");
              automation::AnswerMessageBox(IDOK);
              Dialog().OnCommand(qmt::ID_FILE_DECOMPRESS, 0);
              EXPECT_EQ(Calls(from, "SelectData 16"), std::vector<std::string>{"SelectData 16 T1 0"});
              EXPECT_EQ(Calls(from, "ReadInstance"), std::vector<std::string>{"ReadInstance T1"});
              EXPECT_TRUE(Dialog().ChangedValues()->empty());
              // Not a compound file: one box, nothing handed to the module.
              from = Journal().size();
              automation::AnswerOpenFile("C:\\out\\plain.zpt");
              // Two boxes are answered here: the question, then the failure box for the file that
              // is not compound.
              automation::AnswerMessageBox(IDOK);
              automation::AnswerMessageBox(IDOK);
              Dialog().OnCommand(qmt::ID_FILE_DECOMPRESS, 0);
              EXPECT_TRUE(Calls(from, "SelectData 16").empty());
            }),
            S_OK);
  // There are four boxes: the question after Cancel, the question after OK, the question for
  // plain.zpt, and the failure box for it, which is boxes[3].
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "Decompress|Replace the instance?\nAll values go.");
  EXPECT_NE(boxes[3].find("Failed to open file C:\\out\\plain.zpt."), std::string::npos) << boxes[3];
}

// The copy to "All" goes on after a failed copy, and the view is read again only once at the end.
TEST_F(WindowCommandsTest, CopySettingsToAllGoesOnPastAFailureAndRefreshesOnce) {
  Script().instanceInfo = "Terminal 7\nFAKE\nen\n1\n4\n255\n1\nprint header\n1\n";
  // The copy from group 1 to group 2 fails with E_FAIL. The copy to group 3 after it must still be
  // made.
  Script().copyFailures["1 2"] = E_FAIL;
  // The box of the failing copy appears inside the command, so its answer is queued before the
  // window runs.
  automation::AnswerMessageBox(IDOK);  // the failing copy's box
  ASSERT_EQ(RunWindow([&](HWND) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              // Group 1 is the source of both copies below.
              Dialog().InstanceInfo().SetCurrentSettingGroup(1);
              const size_t from = Journal().size();
              automation::OnNextDialog([&](HWND d) {
                HWND combo = GetDlgItem(d, qmt::CCopySettingGrpDlg::IDC_DESTINATION);
                ASSERT_TRUE(automation::SelectComboItem(combo, "All"));
                automation::Click(GetDlgItem(d, IDOK));
              });
              Dialog().OnCommand(qmt::ID_EDIT_COPYSETTINGS, 0);
              // The groups run from 0 to 3. "All" copies to every group except the source, and the
              // copy to 3 is made even though the copy to 2 failed.
              EXPECT_EQ(Calls(from, "Copy"), (std::vector<std::string>{"Copy 1 0", "Copy 1 2", "Copy 1 3"}));
              EXPECT_EQ(Calls(from, "SelectData 6 210 1").size(), 1u) << "one refresh";
              // One group.
              const size_t next = Journal().size();
              automation::OnNextDialog([&](HWND d) {
                // The combo shows groups counted from 1, and the module is sent groups counted
                // from 0. Picking "4" gives "Copy 1 3".
                ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(d, qmt::CCopySettingGrpDlg::IDC_DESTINATION), "4"));
                automation::Click(GetDlgItem(d, IDOK));
              });
              Dialog().OnCommand(qmt::ID_EDIT_COPYSETTINGS, 0);
              EXPECT_EQ(Calls(next, "Copy"), std::vector<std::string>{"Copy 1 3"});
            }),
            S_OK);
  // There is one box in all, the failing copy's. The single-group copy adds none.
  ASSERT_EQ(Boxes().size(), 1u);
  // "All" is logged as destination -1.
  EXPECT_EQ(CountInLog("OnEditCopysettings:\tCopying setting group 1->-1"), 1u);
}

TEST_F(WindowCommandsTest, TheSettingGroupGoesToBothObjectsAndTheRowsFollow) {
  Script().instanceInfo = "Terminal 7\nFAKE\nen\n1\n12\n255\n1\nprint header\n1\n";
  ASSERT_EQ(RunWindow([&](HWND) {
              // The tool-bar box: group 2 shows the second value of each row.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              // The combo shows groups counted from 1. Picking "2" sets group 1, and the rows
              // switch from their first value (50.0) to their second (51.0).
              ASSERT_TRUE(automation::SelectComboItem(Dialog().StyleBar().m_wndSettingGroupCombo, "2"));
              EXPECT_EQ(Dialog().InstanceInfo().GetCurrentSettingGroup(), 1);
              EXPECT_NE(ValueBox("51.0"), nullptr);
              EXPECT_EQ(ValueBox("50.0"), nullptr);
              ASSERT_TRUE(automation::SelectComboItem(Dialog().StyleBar().m_wndSettingGroupCombo, "1"));
              EXPECT_NE(ValueBox("50.0"), nullptr);
              // The dialog, on the instance's node: "10" of twelve is group 10.
              ASSERT_TRUE(Select("Terminal 7"));
              const size_t from = Journal().size();
              automation::OnNextDialog([&](HWND d) {
                // The dialog's combo with id 213 lists groups counted from 1.
                ASSERT_TRUE(automation::SelectComboItem(automation::FindControl(d, 213), "10"));
                automation::Click(GetDlgItem(d, IDOK));
              });
              Dialog().OnCommand(qmt::ID_VIEW_SETTINGGROUP, 0);
              std::vector<std::string> all;
              for (const auto& e : JournalFrom(from))
                if (e.find("ParameterSet") != std::string::npos) all.push_back(e);
              // There must be exactly three ParameterSet entries: a set on each of the two
              // objects, then one read.
              ASSERT_EQ(all.size(), 3u);
              // The local object, then the remote one; read back from the remote one.
              auto object = [](const std::string& e) { return e.substr(0, e.find(':')); };
              auto call = [](const std::string& e) { return e.substr(e.find(':') + 1); };
              // The "10" shown becomes 9 when sent, which is the shown number minus one.
              EXPECT_EQ(call(all[0]), "ParameterSet 9");
              EXPECT_EQ(call(all[1]), "ParameterSet 9");
              EXPECT_EQ(call(all[2]), "get_ParameterSet");
              EXPECT_NE(object(all[0]), object(all[1]));
              // The read comes from the same object as the second set.
              EXPECT_EQ(object(all[2]), object(all[1]));
              EXPECT_EQ(Dialog().InstanceInfo().GetCurrentSettingGroup(), 9);
              EXPECT_EQ(CountInLog("OnToolbarCombo:\tSetting group 9 is selected (presented as group 10"), 1u);
            }),
            S_OK);
}

TEST_F(WindowCommandsTest, AnInvalidRowBlocksTheChangeOfGroup) {
  for (int i = 0; i < 4; ++i) automation::AnswerByCaption("Illegal value", IDOK);
  ASSERT_EQ(RunWindow([&](HWND) {
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              HWND box = ValueBox("51.0");
              ASSERT_NE(box, nullptr);
              // Typed into the field, which keeps the focus: View Setting
              // Group is a way out of the field, and its check refuses it
              // before the command's dialog opens.
              SetWindowTextA(box, "");
              automation::TypeText(box, "not a number");
              size_t from = Journal().size();
              Dialog().OnCommand(qmt::ID_VIEW_SETTINGGROUP, 0);
              // The focus stays in the invalid field and no ParameterSet is sent. This shows the
              // command stopped before its dialog opened.
              EXPECT_EQ(GetFocus(), box);
              EXPECT_TRUE(Calls(from, "ParameterSet").empty());
              // So is the tool bar's setting-group box, which shows the group of
              // the values on screen again: the focus the box would take is
              // refused (a box), and so is its pick (another).
              HWND combo = Dialog().StyleBar().m_wndSettingGroupCombo;
              const std::string shown = automation::ReadText(combo);
              // The pick is a different group from the one shown, so a change would be visible if
              // it were allowed.
              ASSERT_TRUE(automation::SelectComboItem(combo, shown == "2" ? "1" : "2"));
              // The combo's notifications run during the pump, and so do the two refusals.
              automation::Pump();
              // The combo goes back to the group of the values on screen.
              EXPECT_EQ(automation::ReadText(combo), shown);
              EXPECT_EQ(GetFocus(), box);
              EXPECT_EQ(automation::ReadText(box), "not a number");
              EXPECT_TRUE(Calls(from, "ParameterSet").empty());
              // A row invalid while the focus is elsewhere: the dialog runs and
              // the check after it blocks the change. One box: the row does
              // not open another over the dialog that took its focus.
              SetWindowTextA(box, "51.0");
              SetFocus(Tree());
              // The text is set without typing while the field has no focus, so no check runs
              // until the command.
              SetWindowTextA(box, "not a number");
              from = Journal().size();
              automation::OnNextDialog([&](HWND d) {
                ASSERT_TRUE(automation::SelectComboItem(automation::FindControl(d, 213), "1"));
                automation::Click(GetDlgItem(d, IDOK));
              });
              Dialog().OnCommand(qmt::ID_VIEW_SETTINGGROUP, 0);
              EXPECT_TRUE(Calls(from, "ParameterSet").empty());
              if (Dialog().ChangedValues()) Dialog().ChangedValues()->clear();
            }),
            S_OK);
  // Each box caption is counted, and the whole transcript is kept for the failure message. The
  // four boxes are one from the first part, two from the tool-bar box, and one after the dialog.
  int boxes = 0;
  std::string all;
  for (const auto& shown : automation::Transcript()) {
    boxes += shown.caption == "Illegal value" ? 1 : 0;
    all += shown.kind + " " + shown.caption + " " + shown.text + "\n";
  }
  EXPECT_EQ(boxes, 4) << "the row's error is in front of the user, once each time\n" << all;
}

TEST_F(WindowCommandsTest, TerminalOptionsRefusesAnotherServerAndReplacesTheOptionFile) {
  // Registers the option-file generator server from the build output, so that Terminal Options can
  // create it.
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::generateopt::GenerateOptFileRegistration(
                (tqv::testing::BuildBin() / tqv::generateopt::kServerFileName).string())),
            S_OK);
  CReg instance;
  // The instance key's InstanceDir points at C:\Instances\T1, where T1.opt and the .opf files are
  // written.
  ASSERT_EQ(instance.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1"), 0);
  instance.SetString("C:\\Instances\\T1", "InstanceDir");
  std::filesystem::create_directories(Folder());
  tqv::testing::WriteFile(Folder() / "T1.opt", "options\r\n12\tDIST\t1\r\n13\tOC\t1\r\n");
  tqv::testing::WriteFile(Folder() / "off.opf", "13 = 0\n");
  tqv::testing::WriteFile(Folder() / "bad.opf", "13 = 5\n");
  // Another address, and this machine's name in other letter case.
  std::string flipped = ComputerName();
  // The letter case of every character in the computer name is swapped. The test expects this name
  // to be refused just like a foreign one.
  for (char& ch : flipped)
    ch = static_cast<char>(std::islower(static_cast<unsigned char>(ch)) ? std::toupper(static_cast<unsigned char>(ch))
                                                                          : std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& address : {std::string("ELSEWHERE"), flipped}) {
    SCOPED_TRACE(address);
    // This resets what Boxes() holds, so the count of one box applies to each address separately.
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    ASSERT_EQ(RunWindow([&](HWND) {
                // The test access sets the server address the command compares with this machine's
                // name.
                qmt::CQmtDialogTestAccess::SetServerAddress(Dialog(), tqv::text::AnsiToWide(address).c_str());
                const size_t from = Journal().size();
                Dialog().OnCommand(qmt::ID_EDIT_TERMINALOPTIONS, 0);
                EXPECT_TRUE(Calls(from, "ProcessData 3").empty());
                // Puts this machine's name back before the window closes.
                qmt::CQmtDialogTestAccess::SetServerAddress(Dialog(), tqv::text::AnsiToWide(ComputerName()).c_str());
              }),
              S_OK);
    ASSERT_EQ(Boxes().size(), 1u);
    // Only the Description line is compared, so the code and the other lines of the box are not
    // part of the check.
    EXPECT_EQ(Boxes()[0].substr(Boxes()[0].find("Description:")),
              "Description:      The remote server is not running on the same machine as the client.");
  }
  // This machine: a good .opf replaces the file and both objects reload; a bad one changes nothing.
  automation::Begin();
  ASSERT_EQ(RunWindow([&](HWND) {
              size_t from = Journal().size();
              automation::AnswerOpenFile("C:\\Instances\\T1\\off.opf");
              Dialog().OnCommand(qmt::ID_EDIT_TERMINALOPTIONS, 0);
              // A good file changes the row in place. No New_T1.opt file is left next to T1.opt.
              EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.opt"), "options\r\n12\tDIST\t1\r\n13\tOC\t0\r\n");
              EXPECT_FALSE(std::filesystem::exists(Folder() / "New_T1.opt"));
              const auto reloads = Calls(from, "ProcessData 3");
              // There are two reloads, one from each object.
              EXPECT_EQ(reloads.size(), 2u);
              EXPECT_EQ(TreePaths().front(), "Terminal 7");
              from = Journal().size();
              automation::AnswerOpenFile("C:\\Instances\\T1\\bad.opf");
              automation::AnswerMessageBox(IDOK);
              Dialog().OnCommand(qmt::ID_EDIT_TERMINALOPTIONS, 0);
              EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.opt"), "options\r\n12\tDIST\t1\r\n13\tOC\t0\r\n");
              EXPECT_TRUE(Calls(from, "ProcessData 3").empty());
            }),
            S_OK);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("Couldn\xB4t generate Option file"), std::string::npos) << Boxes()[0];
}

TEST_F(WindowCommandsTest, CopyFileReplacesTheTargetWholeOrLeavesIt) {
  std::filesystem::create_directories(Folder());
  tqv::testing::WriteFile(Folder() / "New_T1.opt", "new\r\n");
  tqv::testing::WriteFile(Folder() / "T1.opt", "old\r\n");
  const struct {
    const char* name;
    const char* source;
    const char* target;
    bool ok;
  } cases[] = {
      {"a missing source", "C:\\Instances\\T1\\none.opt", "C:\\Instances\\T1\\T1.opt", false},
      {"a target folder that does not exist", "C:\\Instances\\T1\\New_T1.opt", "C:\\Instances\\T9\\T1.opt", false},
      {"replaced", "C:\\Instances\\T1\\New_T1.opt", "C:\\Instances\\T1\\T1.opt", true},
  };
  for (const auto& c : cases) {
    // CopyFile is called without running the window.
    const HRESULT hr = Dialog().CopyFile(c.source, c.target);
    EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.name;
    // T1.opt holds the new text only when the copy succeeds. After a failure the old text stays
    // whole.
    EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.opt"), c.ok ? "new\r\n" : "old\r\n") << c.name;
    EXPECT_TRUE(std::filesystem::exists(Folder() / "New_T1.opt")) << c.name << ": the source stays";
  }
  // No file whose name begins with "~QM" is left in the current directory after any of the cases.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
    EXPECT_EQ(entry.path().filename().string().rfind("~QM", 0), std::string::npos) << entry.path();
}

TEST_F(WindowCommandsTest, ToolbarCustomizeHelpAndAbout) {
  CReg base;
  ASSERT_EQ(base.Open(kBaseKey), 0);
  // InstanceDir on the base key is the folder where the help files are looked for.
  base.SetString("C:\\Qmt\\", "InstanceDir");
  std::filesystem::create_directories(machine_.driveC() / "Qmt");
  // Only the German help file exists. So "de" gets its own file, and "fr" falls back to the "en"
  // name even though that file is not there.
  tqv::testing::WriteFile(machine_.driveC() / "Qmt" / "QMT_help_de.chm", "help");
  const struct {
    const char* language;
    const char* file;
  } help[] = {{"de", "C:\\Qmt\\QMT_help_de.chm"}, {"fr", "C:\\Qmt\\QMT_help_en.chm"}};
  ASSERT_EQ(RunWindow([&](HWND w) {
              // View Toolbar hides the bar and the view takes its room.
              RECT before{}, after{};
              GetWindowRect(Dialog().View()->Window(), &before);
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_VIEW_TOOLBAR));
              EXPECT_FALSE(IsWindowVisible(ToolBar()));
              EXPECT_FALSE(GetMenuState(GetMenu(w), qmt::ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
              GetWindowRect(Dialog().View()->Window(), &after);
              // With the bar hidden, the view's top edge moves up into the bar's room.
              EXPECT_LT(after.top, before.top);
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_VIEW_TOOLBAR));
              EXPECT_TRUE(IsWindowVisible(ToolBar()));
              // Customize: OK keeps the language.
              automation::OnNextDialog([&](HWND d) { automation::Click(GetDlgItem(d, IDOK)); });
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_EDIT_CUSTOMIZE));
              // Help: the language's file when it exists, else the "en" one (no viewer here: a box).
              for (const auto& h : help) {
                ASSERT_EQ(Dialog().put_Language(Bstr::FromAnsi(h.language).Get()), S_OK);
                // No help viewer runs here, so the error box that F1 raises is answered in
                // advance.
                automation::AnswerMessageBox(IDOK);
                automation::PressKey(w, VK_F1);
                bool asked = false;
                // The transcript records each help request as kind "Help", with the requested file
                // as its caption.
                for (const auto& s : automation::Transcript()) asked = asked || (s.kind == "Help" && s.caption == h.file);
                EXPECT_TRUE(asked) << h.file;
              }
              // About from the Help menu.
              std::string about;
              automation::OnNextDialog([&](HWND d) {
                char t[64] = {};
                GetWindowTextA(d, t, sizeof t);
                about = t;
                automation::Click(GetDlgItem(d, IDOK));
              });
              ASSERT_TRUE(automation::PickMenuItem(w, qmt::ID_APP_ABOUT));
              EXPECT_EQ(about, "About QMT");
            }),
            S_OK);
}

// Help that cannot start its viewer says why: the system error of the help
// file or viewer that is not there, or of a viewer that is no program, is
// the error box's code (shown with the developer log) and its text follows
// "Failed to start help." on a line of its own.
TEST_F(WindowCommandsTest, HelpThatCannotStartGivesTheSystemError) {
  CReg base;
  ASSERT_EQ(base.Open(kBaseKey), 0);
  base.SetString("C:\\Qmt\\", "InstanceDir");
  std::filesystem::create_directories(machine_.driveC() / "Qmt");
  tqv::testing::WriteFile(machine_.driveC() / "Qmt" / "notes.txt", "no program");
  struct Case {
    const char* name;
    bool helpFile;
    const char* viewer;  // the machine's viewer; null: none named ("hh.exe")
    // This is the system error code. The box shows it minus 100000, so 2 is shown as -99998 and 5
    // as -99995.
    long error;
    const char* why;
  };
  const Case cases[] = {
      {"no help file", false, nullptr, 2, "The system cannot find the file specified."},
      {"no viewer", true, nullptr, 2, "The system cannot find the file specified."},
      {"a viewer that is no program", true, "C:\\Qmt\\notes.txt", 5, "Access is denied."},
  };
  ASSERT_EQ(RunWindow([&](HWND w) {
              for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const auto help = machine_.driveC() / "Qmt" / "QMT_help_en.chm";
                // The help file is written or removed before each F1, so every case starts from
                // its own state.
                if (c.helpFile) tqv::testing::WriteFile(help, "help");
                else std::filesystem::remove(help);
                HKEY key = nullptr;
                // The viewer key under HKEY_LOCAL_MACHINE is created if missing. Its value is then
                // set to the case's viewer, or deleted so that no viewer is named.
                ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, tqv::ui::kHelpViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr),
                          ERROR_SUCCESS);
                if (c.viewer) {
                  RegSetValueExA(key, tqv::ui::kHelpViewerValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(c.viewer),
                                 static_cast<DWORD>(std::strlen(c.viewer) + 1));
                } else {
                  RegDeleteValueA(key, tqv::ui::kHelpViewerValue);
                }
                RegCloseKey(key);
                // The error box is answered before F1 raises it.
                automation::AnswerMessageBox(IDOK);
                automation::PressKey(w, VK_F1);
                ASSERT_FALSE(Boxes().empty());
                // The whole box text is compared. The text for the system error follows "Failed to
                // start help." on its own line.
                EXPECT_EQ(Boxes().back(), "QmtClient Error|Source Component: QmtClient\nSource IID:       "
                                          "{00000000-0000-0000-0000-000000000000}\nError Code:       " +
                                              std::to_string(c.error - 100000) +
                                              "\nDescription:      Failed to start help.\n" + c.why);
              }
            }),
            S_OK);
}

}  // namespace
