// Zentrix on an X11 display (an Xvfb of the tests' own), used by a person
// with xdotool: the export window of a disturbance window takes the file
// name typed at once and saves with Enter, and a separator chosen in its
// options and cancelled is not used, and one the settings cannot keep is
// said; the print window closes with Esc;
// a full-scale field takes typed digits and says why it refuses a
// decimal comma; Alt and a letter reach the labelled
// field of the print and comment windows; Window|Arrange keeps every window
// on the screen; a whole disturbance prints its header and curves, no blank
// page; Save As takes a full path typed; Open Recording says a path whose
// folder is not there and opens a native header typed while it lists
// COMTRADE files; the time scale's labels stand apart; Zoom takes a
// percentage typed on Enter and none on Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/testing/command_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/pdf_info.h"
#include "platform/testing/test_files.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"
#include "tests/integration/zentrix/zentrix_windows.h"
#include "zentrix/records/zx_set.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

using zentrix_testing::kMain;
using zentrix_testing::kWindow1;
using zentrix_testing::kWindow1Pattern;

class ZentrixDisplay : public tqv::testing::DisplayProgramTest {
 protected:
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    start_ = machine_.root() / "evaluator";
    fs::create_directories(start_);
  }
  // Starts the program in the start folder with the arguments given.
  void StartInFolder(std::vector<std::string> args = {}) {
    args.insert(args.begin(), (tqv::testing::BuildBin() / "Zentrix").string());
    child_ = std::make_unique<Child>();
    const fs::path previous = fs::current_path();
    fs::current_path(start_);
    ASSERT_TRUE(child_->Start(args));
    fs::current_path(previous);
  }
  // Starts the program on no recording and opens its Open Recording dialog
  // by the File menu's keys.
  void StartAndOpenTheOpenDialog() {
    ASSERT_NO_FATAL_FAILURE(StartInFolder());
    ASSERT_TRUE(client_.Find(kMain, 20000).ok());
    ASSERT_TRUE(WaitUntil([&] { return Visible(zentrix_testing::kMainTitle); }));
    ASSERT_EQ(KeysToWindow(zentrix_testing::kMainTitle, {"alt+f", "o"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Visible("Open Recording"); }));
  }
  // Starts the program on the sample recording, in the start folder.
  void StartOnSample() {
    CopySample("FAULT");
    ASSERT_NO_FATAL_FAILURE(StartInFolder({(start_ / "FAULT.CFG").string()}));
    auto found = client_.Find(kWindow1, 20000);
    ASSERT_TRUE(found.ok()) << found.error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!client_.Describe(kWindow1).ok() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Starts on the sample recording, opens its Export Values box and from
  // there the export options window (captioned options) by its keys.
  void OpenExportOptions(const std::string& options) {
    ASSERT_NO_FATAL_FAILURE(StartOnSample());
    ASSERT_TRUE(client_.Menu(kWindow1, "File|Export values...").ok());
    ASSERT_TRUE(WaitUntil([&] { return Visible("Export Values"); }));
    ASSERT_EQ(KeysToWindow("Export Values", {"alt+o"}), 0);
    ASSERT_TRUE(WaitUntil([&] { return Visible(options); }));
  }
  // The sample recording under another name in the start folder.
  void CopySample(const std::string& base) {
    for (const char* ext : {".CFG", ".DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / (std::string("FAULT") + ext), start_ / (base + ext));
  }
  bool Visible(const std::string& caption) {
    auto d = client_.Describe(WindowRef::Caption(caption));
    return d.ok() && d.value.visible;
  }
  // The visible controls of the window of that class.
  std::vector<ControlRow> ControlsOf(const WindowRef& window, const std::string& className) {
    std::vector<ControlRow> out;
    auto children = client_.Children(window);
    if (!children.ok()) return out;
    for (const auto& c : children.value)
      if (c.className == className && c.visible) out.push_back(c);
    return out;
  }
  std::string TextOf(HWND h) {
    auto t = client_.Text(WindowRef::Handle(h));
    return t.ok() ? t.value : "<no answer: " + t.error + ">";
  }
  // A person's click in the middle of the rectangle (screen pixels) of the
  // window of that title, once it is on the screen.
  static int ClickAt(const std::string& title, const RECT& r) {
    if (int waited = tqv::testing::WaitOnScreen(title)) return 100 + waited;
    return RunXTool({"xdotool", "mousemove", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
                     "click", "1"});
  }
  // The keys that type the text.
  static std::vector<std::string> KeysOf(const std::string& text) {
    std::vector<std::string> keys;
    for (char c : text) {
      switch (c) {
        case '.': keys.push_back("period"); break;
        case '\\': keys.push_back("backslash"); break;
        case ':': keys.push_back("colon"); break;
        default: keys.push_back(std::string(1, c));
      }
    }
    return keys;
  }
  // Keys as a person types them, to the window that has the keyboard.
  static int Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "60"});
    return RunXTool(keys);
  }
  // A default PDF printer whose documents go to the machine's spool folder.
  fs::path InstallPdfPrinter() {
    EXPECT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
    const std::string spool = tqv::print::SpoolDir();
    CreateDirectoryA(spool.substr(0, spool.rfind('\\')).c_str(), nullptr);
    CreateDirectoryA(spool.c_str(), nullptr);
    return *tqv::fs::ToNative(spool);
  }
  static std::vector<fs::path> Pdfs(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".pdf") out.push_back(e.path());
    return out;
  }

  fs::path start_;
};

TEST_F(ZentrixDisplay, ExportTakesTheNameTypedAtOnceAndEnterSavesPrintClosesWithEsc) {
  StartOnSample();
  // Export: the name typed as the window opens lands in its file field; Enter saves.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Export values...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Export Values"); }));
  ASSERT_EQ(KeysToWindow("Export Values", {"v", "a", "l", "u", "e", "s", "Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Export Values"); })) << "Enter saved and closed the window";
  bool written = false;
  for (const auto& e : fs::recursive_directory_iterator(machine_.root())) {
    std::string name = e.path().filename().string();
    written = written || name.rfind("values", 0) == 0 || name.rfind("VALUES", 0) == 0;
  }
  EXPECT_TRUE(written) << "the values file";
  // Print: Esc cancels.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Print...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Print"); }));
  ASSERT_EQ(KeysToWindow("Print", {"Escape"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Print"); })) << "Esc closed the print window";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Export Values with a name that holds a folder writes the file there, with
// the type's extension; a file that cannot be written is said in a box
// that names it, and the export window stays for another name.
TEST_F(ZentrixDisplay, ExportWithAFolderInTheNameWritesThereOrSaysWhyInABox) {
  const fs::path c = *tqv::machine::DriveRoot('C');
  fs::create_directories(c / "Records");
  StartOnSample();
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Export values...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Export Values"); }));
  std::vector<std::string> keys = KeysOf("C:\\Records\\exp4");
  keys.push_back("Return");
  ASSERT_EQ(KeysToWindow("Export Values", keys), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Export Values"); })) << "written: the window closes";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(c / "Records" / "exp4.TXT"); })) << "C:\\Records\\exp4.TXT";
  // A folder that does not exist.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Export values...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Export Values"); }));
  keys = KeysOf("C:\\Missing\\exp4");
  keys.push_back("Return");
  ASSERT_EQ(KeysToWindow("Export Values", keys), 0);
  const std::string box = "Zentrix - Operator Message";
  ASSERT_TRUE(WaitUntil([&] { return Visible(box); })) << "a box says why";
  std::string said;
  for (const ControlRow& text : ControlsOf(WindowRef::Caption(box), "Static")) said += text.text;
  EXPECT_NE(said.find("C:\\Missing\\exp4.TXT"), std::string::npos) << said;
  EXPECT_NE(said.find("The system cannot find the path specified."), std::string::npos) << said;
  ASSERT_EQ(KeysToWindow(box, {"Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(box); }));
  EXPECT_TRUE(Visible("Export Values")) << "the window stays for another name";
  EXPECT_FALSE(fs::exists(c / "Missing"));
  ASSERT_EQ(KeysToWindow("Export Values", {"Escape"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Export Values"); }));
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// The ASCII export options as a person uses them: a separator chosen in
// the options window and then cancelled with Esc is not used by the next
// export (the values stay separated by the tab the options had).
TEST_F(ZentrixDisplay, ASeparatorChosenInTheExportOptionsAndCancelledIsNotUsed) {
  const std::string options = "ASCII Export Options";
  ASSERT_NO_FATAL_FAILURE(OpenExportOptions(options));
  // The person picks "Blank" between values: a click into that list, then
  // the keys to its third item.
  std::vector<ControlRow> lists = ControlsOf(WindowRef::Caption(options), "ListBox");
  ASSERT_EQ(lists.size(), 2u);
  const ControlRow values = lists[0].rect.left > lists[1].rect.left ? lists[0] : lists[1];
  ASSERT_EQ(ClickAt(options, values.rect), 0);
  ASSERT_EQ(Keys({"Home", "Down", "Down"}), 0);
  const auto chosen = [&] {
    auto items = client_.Items(WindowRef::Caption(options), ControlRef::Id(values.id));
    if (items.ok())
      for (const auto& item : items.value)
        if (item.selected && !item.columns.empty()) return item.columns.front();
    return std::string();
  };
  ASSERT_TRUE(WaitUntil([&] { return chosen() == "Blank"; })) << chosen();
  ASSERT_EQ(KeysToWindow(options, {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible(options); })) << "Esc cancelled the options";
  // The file's name typed into the file field, a click into it first.
  const std::vector<ControlRow> fields = ControlsOf(WindowRef::Caption("Export Values"), "Edit");
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_EQ(ClickAt("Export Values", fields[0].rect), 0);
  ASSERT_EQ(KeysToWindow("Export Values", {"c", "a", "n", "c", "e", "l", "l", "e", "d", "Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Export Values"); })) << TextOf(fields[0].hwnd);
  fs::path written;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& e : fs::recursive_directory_iterator(machine_.root()))
      if (e.path().filename() == "cancelled.TXT") written = e.path();
    return !written.empty();
  }));
  const std::string text = tqv::testing::ReadFile(written);
  const std::string firstRow = text.substr(0, text.find('\n'));
  EXPECT_NE(firstRow.find('\t'), std::string::npos) << firstRow;
  EXPECT_EQ(firstRow.find(' '), std::string::npos) << "the cancelled blank was used: " << firstRow;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A separator typed in the export options that the settings file cannot
// keep ("="): OK says why in a box, and the options window stays with
// what was typed (before, it was stored and read back as nothing).
TEST_F(ZentrixDisplay, ASeparatorTheSettingsCannotKeepIsSaidOnOk) {
  const std::string options = "ASCII Export Options";
  ASSERT_NO_FATAL_FAILURE(OpenExportOptions(options));
  std::vector<ControlRow> fields = ControlsOf(WindowRef::Caption(options), "Edit");
  ASSERT_EQ(fields.size(), 2u);
  const ControlRow values = fields[0].rect.left > fields[1].rect.left ? fields[0] : fields[1];
  ASSERT_EQ(ClickAt(options, values.rect), 0);
  ASSERT_EQ(Keys({"End", "BackSpace", "equal"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(values.hwnd) == "="; })) << TextOf(values.hwnd);
  ASSERT_EQ(KeysToWindow(options, {"alt+o"}), 0);
  const std::string box = "Zentrix - Operator Message";
  ASSERT_TRUE(WaitUntil([&] { return Visible(box); })) << "a box says why";
  std::string said;
  for (const ControlRow& text : ControlsOf(WindowRef::Caption(box), "Static")) said += text.text;
  EXPECT_NE(said.find("The separator \"=\" cannot be kept"), std::string::npos) << said;
  ASSERT_EQ(KeysToWindow(box, {"Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible(box); }));
  EXPECT_TRUE(Visible(options)) << "the options window stays";
  EXPECT_EQ(TextOf(values.hwnd), "=");
  const std::string ini = tqv::testing::ReadFile(start_ / "zentrix.ini");
  EXPECT_EQ(ini.find("VALUE SEP=="), std::string::npos) << ini;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Save As with a full path typed, as a person types it (the COMTRADE type
// chosen): the recording is saved there, no box.
TEST_F(ZentrixDisplay, SaveAsSavesToTheFullPathTyped) {
  const fs::path c = *tqv::machine::DriveRoot('C');
  fs::create_directories(c / "REC" / "EVAL");
  StartOnSample();
  // Opened through the automation from the recording window's menu, at
  // once: the box is shown for that window (kept in front of it), whatever
  // activation the program had still to take.
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Save as...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Save Recording As"); }));
  const std::string& display = XDisplayEnvironment::Server().display;
  const unsigned long box = tqv::testing::WaitForStackedWindow(display, "Save Recording As");
  const unsigned long window = tqv::testing::ClientWindowNamed(display, zentrix_testing::kWindow1Title);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(tqv::testing::TransientFor(display, box), window);
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::StackedAbove(display, box, window); }));
  // The COMTRADE type chosen in its list, then the full path typed.
  const WindowRef saveAs = WindowRef::Caption("Save Recording As");
  bool picked = false;
  for (const ControlRow& list : ControlsOf(saveAs, "ListBox")) {
    auto items = client_.Items(saveAs, ControlRef::Id(list.id));
    if (!items.ok()) continue;
    for (const auto& item : items.value)
      if (!item.columns.empty() && item.columns[0] == "CFG COMTRADE files (*.CFG)")
        picked = client_.Pick(saveAs, ControlRef::Id(list.id), item.columns[0]).ok();
  }
  ASSERT_TRUE(picked);
  const std::vector<ControlRow> fields = ControlsOf(saveAs, "Edit");
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_EQ(ClickAt("Save Recording As", fields[0].rect), 0);
  std::vector<std::string> keys = KeysOf("C:\\REC\\EVAL\\ASCEV.CFG");
  keys.push_back("alt+s");
  ASSERT_EQ(KeysToWindow("Save Recording As", keys), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Save Recording As"); })) << "saved: the window closes";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(c / "REC" / "EVAL" / "ASCEV.CFG") && fs::exists(c / "REC" / "EVAL" / "ASCEV.DAT"); }))
      << "C:\\REC\\EVAL\\ASCEV.CFG and .DAT";
  EXPECT_FALSE(Visible("Zentrix - Error"));
  EXPECT_FALSE(Visible("Zentrix - Operator Message"));
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Open Recording with a path typed whose folder is not there: a box says
// so, naming the path; after it the name typed is still in the field.
TEST_F(ZentrixDisplay, OpenRecordingSaysAPathWhoseFolderIsNotThere) {
  StartOnSample();
  ASSERT_TRUE(client_.Menu(kMain, "File|Open...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Open Recording"); }));
  const std::string typed = "C:\\NOFOLDER\\X.CFG";
  std::vector<std::string> keys = KeysOf(typed);
  keys.push_back("Return");
  ASSERT_EQ(KeysToWindow("Open Recording", keys), 0);
  const std::string box = "Zentrix - Operator Message";
  ASSERT_TRUE(WaitUntil([&] { return Visible(box); })) << "a box says the folder is not there";
  std::string said;
  for (const ControlRow& text : ControlsOf(WindowRef::Caption(box), "Static")) said += text.text;
  EXPECT_NE(said.find(typed), std::string::npos) << said;
  EXPECT_NE(said.find("Path does not exist."), std::string::npos) << said;
  ASSERT_EQ(KeysToWindow(box, {"Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible(box); }));
  EXPECT_TRUE(Visible("Open Recording"));
  std::string field;
  EXPECT_TRUE(WaitUntil([&] {
    for (const ControlRow& edit : ControlsOf(WindowRef::Caption("Open Recording"), "Edit"))
      if ((field = edit.text) == typed) return true;
    return false;
  })) << "the field holds \"" << field << "\"";
  ASSERT_EQ(KeysToWindow("Open Recording", {"Escape"}), 0);
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A task bar tells the program by its X11 class, the program's name.
TEST_F(ZentrixDisplay, TheWindowsCarryTheProgramsOwnClassName) {
  StartOnSample();
  ASSERT_TRUE(WaitUntil([&] { return Visible("Zentrix - Disturbance Evaluator"); }));
  std::string cls;
  WaitUntil([&] { return !(cls = tqv::testing::TopLevelProperty("Zentrix - Disturbance Evaluator", "WM_CLASS")).empty(); });
  EXPECT_NE(cls.find("WM_CLASS(STRING) = \"zentrix\", \"Zentrix\""), std::string::npos) << cls;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A row's full-scale field takes what a person types: Backspace empties it,
// digits land in it, and Enter makes the typed value the row's full scale,
// which a redraw of the row keeps.
TEST_F(ZentrixDisplay, TheFullScaleFieldTakesTypedDigitsBackspaceAndEnter) {
  StartOnSample();
  std::vector<ControlRow> fields;
  ASSERT_TRUE(WaitUntil([&] { return !(fields = ControlsOf(kWindow1, "Edit")).empty(); }));
  const HWND field = fields.front().hwnd;
  const std::string before = TextOf(field);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(ClickAt(kWindow1Pattern, fields.front().rect), 0);
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                                           "BackSpace"}),
            0);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(field).empty(); })) << "Backspace left \"" << TextOf(field) << "\"";
  ASSERT_EQ(Keys({"1", "2", "5"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(field) == "125"; })) << "typed digits gave \"" << TextOf(field) << "\"";
  ASSERT_EQ(Keys({"Return"}), 0);
  // The row drawn again (a zoom redraws every row) shows the full scale taken.
  ASSERT_TRUE(client_.Menu(kWindow1, "View|Zoom in").ok());
  EXPECT_TRUE(WaitUntil([&] { return TextOf(field) == "125"; })) << "after Enter and a redraw: \"" << TextOf(field)
                                                                   << "\", before \"" << before << "\"";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A full scale typed with a decimal comma and Enter: a box says why, and
// the field keeps what was typed through the row's redraws (before, the
// full scale became 1 without a word).
TEST_F(ZentrixDisplay, AFullScaleTypedWithADecimalCommaIsSaidAndKeptInTheField) {
  StartOnSample();
  std::vector<ControlRow> fields;
  ASSERT_TRUE(WaitUntil([&] { return !(fields = ControlsOf(kWindow1, "Edit")).empty(); }));
  const HWND field = fields.front().hwnd;
  ASSERT_EQ(ClickAt(kWindow1Pattern, fields.front().rect), 0);
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                                           "BackSpace"}),
            0);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(field).empty(); })) << TextOf(field);
  ASSERT_EQ(Keys({"1", "comma", "5", "Return"}), 0);
  const std::string box = "Zentrix - Operator Message";
  ASSERT_TRUE(WaitUntil([&] { return Visible(box); })) << "a box says why; the field shows \"" << TextOf(field) << "\"";
  std::string said;
  for (const ControlRow& text : ControlsOf(WindowRef::Caption(box), "Static")) said += text.text;
  EXPECT_NE(said.find("\"1,5\" is not taken as a full scale"), std::string::npos) << said;
  ASSERT_EQ(KeysToWindow(box, {"Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible(box); }));
  // The row drawn again (a zoom redraws every row) leaves what was typed.
  ASSERT_TRUE(client_.Menu(kWindow1, "View|Zoom in").ok());
  ASSERT_TRUE(client_.Menu(kWindow1, "View|Zoom out").ok());
  EXPECT_EQ(TextOf(field), "1,5");
  EXPECT_FALSE(Visible(box)) << "one box";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Alt and a letter in the comment window: the label's letter puts the focus
// in its field, a button's letter presses it. The comment saved is the text
// typed and one zero byte after it.
TEST_F(ZentrixDisplay, AltAndALetterReachTheCommentWindowsFieldAndButtons) {
  StartOnSample();
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Comment...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Comment"); }));
  // Typed at once into the text; Tab goes on to the buttons, Alt+T back
  // to the text; Alt+S saves.
  ASSERT_EQ(KeysToWindow("Comment", {"a", "b", "c", "Tab", "alt+t", "ctrl+End", "d", "alt+s"}), 0);
  const fs::path comment = start_ / "FAULT.HDR";
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(comment) && tqv::testing::ReadFile(comment) == std::string("abcd\0", 5); }))
      << "the comment file holds \"" << (fs::exists(comment) ? tqv::testing::ReadFile(comment) : "(none)") << "\" ("
      << (fs::exists(comment) ? fs::file_size(comment) : 0) << " bytes)";
  // Alt+O closes it (saved: no question).
  ASSERT_EQ(KeysToWindow("Comment", {"alt+o"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Comment"); }));
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// The print window from the keys: Tab to the buttons, Alt+W back to the
// list of what to print, Down to "Whole disturbance", Alt+P prints it. The
// recording has no comment: asking for it makes it, empty, and an empty
// comment prints no page, so two PDFs come out, the header's (upright) and
// the curves' (across), and no page of either is blank.
TEST_F(ZentrixDisplay, AWholeDisturbancePrintedFromTheKeysGivesTheHeaderAndTheCurvesWithoutBlankPages) {
  const fs::path spool = InstallPdfPrinter();
  StartOnSample();
  ASSERT_TRUE(client_.Menu(kWindow1, "File|Print...").ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Print"); }));
  ASSERT_EQ(KeysToWindow("Print", {"Tab", "alt+w", "Down", "alt+p"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Print"); })) << "Alt+P printed and closed the window";
  // The print is done when the curves' document, the last, is there and
  // the main window takes commands again.
  std::vector<fs::path> pdfs;
  EXPECT_TRUE(WaitUntil([&] {
    auto d = client_.Describe(kMain);
    return (pdfs = Pdfs(spool)).size() >= 2 && d.ok() && d.value.enabled;
  }));
  ASSERT_EQ(pdfs.size(), 2u) << "the header's and the curves' documents";
  int across = 0;
  for (const fs::path& pdf : pdfs) {
    EXPECT_GE(tqv::testing::PdfPages(pdf.string()), 1) << pdf;
    EXPECT_EQ(tqv::testing::PdfBlankPages(pdf.string()), std::vector<int>{}) << pdf;
    const auto sizes = tqv::testing::PdfPageSizes(pdf.string());
    if (!sizes.empty() && sizes[0].across()) ++across;
  }
  EXPECT_EQ(across, 1) << "the curves across the page, the header upright";
  const fs::path comment = start_ / "FAULT.HDR";
  ASSERT_TRUE(fs::exists(comment)) << "asking for the comment makes it";
  EXPECT_EQ(fs::file_size(comment), 0u);
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// An ASCII COMTRADE recording of many analogue channels and samples in the
// start folder, whose window takes its time to open.
// A COMTRADE recording of channels x samples at 1 kHz, triggered at
// 10:05:07.250 (the sample's window title); it starts 10 ms before the
// trigger unless told otherwise.
void WriteLargeRecording(const fs::path& base, int channels, int samples,
                         const std::string& start = "10:05:07.240000") {
  std::string cfg = "NORTH SUBSTATION,BAY4,1999\r\n" + std::to_string(channels) + "," + std::to_string(channels) +
                    "A,0D\r\n";
  for (int c = 1; c <= channels; ++c)
    cfg += std::to_string(c) + ",I" + std::to_string(c) + ",A,Line,A,0.05,0,0,-32767,32767,400,1,P\r\n";
  cfg += "50\r\n1\r\n1000," + std::to_string(samples) +
         "\r\n12/03/2004," + start + "\r\n12/03/2004,10:05:07.250000\r\nASCII\r\n1\r\n";
  tqv::testing::WriteFile(fs::path(base.string() + ".CFG"), cfg);
  std::string dat;
  for (int s = 1; s <= samples; ++s) {
    dat += std::to_string(s) + "," + std::to_string((s - 1) * 1000);
    for (int c = 1; c <= channels; ++c) dat += "," + std::to_string((s * 37 + c * 101) % 2000 - 1000);
    dat += "\r\n";
  }
  tqv::testing::WriteFile(fs::path(base.string() + ".DAT"), dat);
}

// Return in Open Recording, then View's Zoom in twice by its keys, typed at
// once while the large recording opens: the recording's window applies
// both (its View > Zoom..., opened by its keys typed after them, so taken
// after them, shows the part two zooms leave visible: 25 of its 1000
// samples, from the 97 a window opens with).
TEST_F(ZentrixDisplay, MenuKeysTypedWhileALargeRecordingOpensAreEachApplied) {
  tqv::testing::WriteFile(start_ / "zentrix.ini", "DEF_FILE_TYPE=2\n");  // COMTRADE files in the open window
  WriteLargeRecording(start_ / "LARGE", 150, 1000);
  ASSERT_NO_FATAL_FAILURE(StartAndOpenTheOpenDialog());
  ASSERT_EQ(KeysToWindow("Open Recording", KeysOf("LARGE.CFG")), 0);
  ASSERT_EQ(Keys({"Return", "alt+v", "i", "alt+v", "i", "alt+v", "z"}), 0);
  const WindowRef recording = kWindow1;  // the station's name as far as the caption shows it
  ASSERT_TRUE(client_.Find(recording, 60000).ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Zoom"); }, 60000));
  std::string shown;
  for (const auto& c : ControlsOf(WindowRef::Caption("Zoom"), "Edit")) shown = TextOf(c.hwnd);
  EXPECT_EQ(shown, "3") << "5: one Zoom in of two applied, 10: none";
  ASSERT_TRUE(client_.Click(WindowRef::Caption("Zoom"), ControlRef::Text("Cancel")).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Zoom as a person uses it: a percentage typed and then a click on Cancel
// changes nothing (leaving the field took it as OK does); typed and Enter
// it is taken. Go to Time closes on Enter too (the OK button's key).
TEST_F(ZentrixDisplay, ZoomAndGoToTimeTakeWhatIsTypedOnEnterAndNothingOnCancel) {
  StartOnSample();
  auto openDialog = [&](const std::string& menu, const std::string& dialog) {
    EXPECT_TRUE(client_.Menu(kWindow1, menu).ok());
    EXPECT_TRUE(WaitUntil([&] { return Visible(dialog); })) << dialog;
  };
  auto field = [&](const std::string& dialog) {
    std::string shown = "<no field>";
    for (const auto& c : ControlsOf(WindowRef::Caption(dialog), "Edit")) shown = TextOf(c.hwnd);
    return shown;
  };
  // The part shown, as the Zoom dialog offers it; Esc closes it.
  auto shownPart = [&] {
    openDialog("View|Zoom...", "Zoom");
    const std::string shown = field("Zoom");
    EXPECT_EQ(KeysToWindow("Zoom", {"Escape"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return !Visible("Zoom"); }));
    return shown;
  };
  const std::string before = shownPart();
  openDialog("View|Zoom...", "Zoom");
  ASSERT_EQ(KeysToWindow("Zoom", {"6", "0"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return field("Zoom") == "60"; })) << field("Zoom");
  RECT cancel{};
  for (const auto& c : ControlsOf(WindowRef::Caption("Zoom"), "Button"))
    if (c.text == "Cancel") cancel = c.rect;
  ASSERT_NE(cancel.right, 0);
  ASSERT_EQ(ClickAt("Zoom", cancel), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Zoom"); }));
  EXPECT_EQ(before, "100");
  EXPECT_EQ(shownPart(), before) << "Cancel after typing 60";
  openDialog("View|Zoom...", "Zoom");
  ASSERT_EQ(KeysToWindow("Zoom", {"6", "0", "Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Zoom"); })) << "Enter took it and closed";
  EXPECT_EQ(shownPart(), "60") << "12 of the 20 samples";
  openDialog("View|Go to time...", "Go to Time");
  ASSERT_EQ(KeysToWindow("Go to Time", {"5", "Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Visible("Go to Time"); })) << "Enter took it and closed";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// Window|Arrange with three windows open: each window, frame and all, lies
// inside the screen, and none covers another.
TEST_F(ZentrixDisplay, ArrangeKeepsEveryWindowInsideTheScreen) {
  tqv::testing::WriteFile(start_ / "zentrix.ini", "DEF_FILE_TYPE=2\n");  // COMTRADE files in the open window
  CopySample("FAULT2");
  CopySample("FAULT3");
  StartOnSample();
  auto distWindows = [&] {
    std::vector<WindowRow> out;
    auto listed = client_.List(static_cast<DWORD>(child_->pid()));
    if (!listed.ok()) return out;
    for (const auto& w : listed.value)
      if (w.visible && w.caption.rfind("[", 0) == 0) out.push_back(w);
    return out;
  };
  size_t opened = 1;
  for (const char* name : {"FAULT2.CFG", "FAULT3.CFG"}) {
    ASSERT_TRUE(client_.Menu(kMain, "File|Open...").ok());
    ASSERT_TRUE(WaitUntil([&] { return Visible("Open Recording"); }));
    std::vector<std::string> keys;
    for (const char* c = name; *c; ++c) keys.push_back(*c == '.' ? "period" : std::string(1, *c));
    keys.push_back("Return");
    ASSERT_EQ(KeysToWindow("Open Recording", keys), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Visible("Open Recording"); })) << name;
    // The recording's window is open (and brought to the front) before the
    // next command: one opened later takes the keyboard from the next
    // Open window.
    ++opened;
    ASSERT_TRUE(WaitUntil([&] { return distWindows().size() == opened; })) << name;
  }
  int width = 0, height = 0;
  const std::string geometry = tqv::testing::CommandOutput("xdotool getdisplaygeometry");
  ASSERT_EQ(std::sscanf(geometry.c_str(), "%d %d", &width, &height), 2) << geometry;
  // Arranged: one above the other at one left edge (they open cascaded),
  // each inside the screen, none covering another.
  auto arranged = [&](const std::vector<WindowRow>& windows, std::string* why) {
    why->clear();
    for (size_t i = 0; i < windows.size(); ++i) {
      const RECT& r = windows[i].rect;
      const std::string at = windows[i].caption.substr(0, 3) + " at " + std::to_string(r.left) + "," +
                             std::to_string(r.top) + " - " + std::to_string(r.right) + "," + std::to_string(r.bottom);
      if (!windows[i].rectKnown) *why += at + ": no answer; ";
      if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height)
        *why += at + " is not inside " + std::to_string(width) + "x" + std::to_string(height) + "; ";
      if (r.left != windows[0].rect.left) *why += at + " is not at the left edge of the first; ";
      for (size_t j = i + 1; j < windows.size(); ++j) {
        const RECT& o = windows[j].rect;
        if (!(r.bottom <= o.top || o.bottom <= r.top || r.right <= o.left || o.right <= r.left))
          *why += at + " covers " + windows[j].caption.substr(0, 3) + "; ";
      }
    }
    return why->empty();
  };
  ASSERT_TRUE(client_.Menu(kMain, "Window|Arrange").ok());
  std::vector<WindowRow> after;
  std::string why;
  EXPECT_TRUE(WaitUntil([&] {
    after = distWindows();
    return after.size() == 3 && arranged(after, &why);
  })) << why;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A recording triggered 300 ms after its start: its window shows the
// first 97 ms, and the time scale would label every 5 ms ("-300", "-295",
// ...), its labels a few pixels apart, where a minus sign reads as a dash
// joining two numbers ("-290-285-280"). Labels that would come closer than
// a digit's width to the one before are left out: on the screen the
// labels stand apart, each a stretch of ink of its own.
TEST_F(ZentrixDisplay, TheTimeScalesLabelsStandApart) {
  WriteLargeRecording(start_ / "LONG", 2, 1000, "10:05:06.950000");
  ASSERT_NO_FATAL_FAILURE(StartInFolder({(start_ / "LONG.CFG").string()}));
  ASSERT_TRUE(client_.Find(kWindow1, 20000).ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible(zentrix_testing::kWindow1Title); }));
  // The time scale: the recording window's top canvas as wide as the
  // curves, 4 units (24 pixels) high.
  RECT scale{};
  for (const ControlRow& c : ControlsOf(kWindow1, "DmCanvas")) {
    const RECT& r = c.rect;
    if (r.bottom - r.top == 24 && r.right - r.left > 300 && (scale.right == 0 || r.top < scale.top)) scale = r;
  }
  ASSERT_GT(scale.right, 0) << "no time scale";
  const std::string& display = tqv::testing::XDisplayEnvironment::Server().display;
  // The stretches of inked columns in the labels' band (the canvas's upper
  // half, above the ticks), apart where 8 columns or more show no ink (the
  // letters of a label are 2 or 3 apart).
  std::vector<std::pair<int, int>> stretches;
  auto look = [&] {
    stretches.clear();
    int width = 0, height = 0;
    const std::vector<std::uint32_t> screen =
        tqv::testing::GrabWindow(display, tqv::testing::ScreenRoot(display), &width, &height);
    if (screen.empty() || scale.right > width || scale.top + 12 > height) return false;
    int blank = 8;
    for (int x = scale.left; x < scale.right; ++x) {
      bool inked = false;
      for (int y = scale.top; y < scale.top + 12 && !inked; ++y) {
        const std::uint32_t p = screen[static_cast<size_t>(y) * width + x];
        inked = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
      }
      if (!inked) {
        ++blank;
        continue;
      }
      if (blank >= 8) stretches.emplace_back(x, x);
      stretches.back().second = x;
      blank = 0;
    }
    return stretches.size() >= 5;
  };
  EXPECT_TRUE(WaitUntil(look)) << stretches.size() << " labels stand apart on the time scale";
  for (const auto& [from, to] : stretches) EXPECT_LE(to - from, 40) << "labels run together from x " << from;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// The type list shows COMTRADE files; the person types the name of a native
// header (.ZTH) and Enter: the recording opens, as the name says.
TEST_F(ZentrixDisplay, ANativeHeaderTypedWhileTheTypeListShowsComtradeOpens) {
  tqv::testing::WriteFile(start_ / "zentrix.ini", "DEF_FILE_TYPE=2\n");  // COMTRADE files in the open window
  CopySample("FAULT");
  ASSERT_EQ(ZXsetOpenFile(0, "FAULT.CFG", start_.string() + "/", 2), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "NATIVE.ZTH", start_.string() + "/", 1), 0);
  ZXsetClose(0);
  ASSERT_TRUE(fs::exists(start_ / "NATIVE.ZTX"));
  ASSERT_NO_FATAL_FAILURE(StartAndOpenTheOpenDialog());
  std::vector<std::string> keys = KeysOf("NATIVE.ZTH");
  keys.push_back("Return");
  ASSERT_EQ(KeysToWindow("Open Recording", keys), 0);
  const bool opened =
      client_.Find(kWindow1, 30000).ok() && WaitUntil([&] { return Visible(zentrix_testing::kWindow1Title); });
  EXPECT_TRUE(opened) << (Visible("Zentrix - Operator Message") ? "a box says it cannot be opened" : "no window");
  if (!opened && Visible("Zentrix - Operator Message")) KeysToWindow("Zentrix - Operator Message", {"Return"});
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
}

// A person who never opened anything opens Open Recording in a folder of
// COMTRADE recordings: the box starts on all the evaluator reads and lists
// them (it started on native files and showed the folder empty). Once a
// COMTRADE recording is opened, the box starts on COMTRADE files, the type
// of the recording last opened, and keeps it for the next start.
TEST_F(ZentrixDisplay, OpenRecordingStartsOnWhatThePersonCanOpen) {
  CopySample("FAULT");
  CopySample("SECOND");
  ASSERT_NO_FATAL_FAILURE(StartAndOpenTheOpenDialog());
  const WindowRef open = WindowRef::Caption("Open Recording");
  // The items of each list of the box, and the type chosen.
  const auto lists = [&] {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : ControlsOf(open, "ListBox")) {
      auto items = client_.Items(WindowRef::Handle(c.hwnd), ControlRef{});
      std::vector<std::string> texts;
      if (items.ok())
        for (const auto& i : items.value) texts.push_back(i.columns.empty() ? "" : i.columns[0]);
      out.push_back(texts);
    }
    return out;
  };
  const auto chosenType = [&] {
    for (const auto& c : ControlsOf(open, "ListBox")) {
      auto items = client_.Items(WindowRef::Handle(c.hwnd), ControlRef{});
      if (!items.ok()) continue;
      bool types = false;
      std::string chosen;
      for (const auto& i : items.value) {
        const std::string text = i.columns.empty() ? "" : i.columns[0];
        if (text.find("COMTRADE") != std::string::npos) types = true;
        if (i.selected) chosen = text;
      }
      if (types) return chosen;
    }
    return std::string("<no type list>");
  };
  const std::vector<std::string> recordings = {"SECOND.CFG", "FAULT.CFG"};
  const auto listed = [&] {
    for (const auto& l : lists())
      if (l == recordings) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil(listed)) << "the type chosen: " << chosenType();
  EXPECT_EQ(chosenType().rfind("All recordings", 0), 0u) << chosenType();
  std::vector<std::string> keys = KeysOf("FAULT.CFG");
  keys.push_back("Return");
  ASSERT_EQ(KeysToWindow("Open Recording", keys), 0);
  ASSERT_TRUE(client_.Find(kWindow1, 30000).ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible(zentrix_testing::kWindow1Title); }));
  // The recording's window in front with the keys, then the main window's File menu.
  ASSERT_EQ(tqv::testing::WaitForKeyboard(zentrix_testing::kWindow1Title), 0);
  ASSERT_EQ(KeysToWindow(zentrix_testing::kMainTitle, {"alt+f", "o"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return Visible("Open Recording"); }));
  EXPECT_TRUE(WaitUntil(listed));
  EXPECT_EQ(chosenType(), "CFG COMTRADE files (*.CFG)");
  ASSERT_TRUE(client_.Click(open, ControlRef::Text("Cancel")).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(child_->Wait(20000), 0);
  EXPECT_NE(tqv::testing::ReadFile(start_ / "zentrix.ini").find("DEF_FILE_TYPE=2"), std::string::npos);
}

}  // namespace
