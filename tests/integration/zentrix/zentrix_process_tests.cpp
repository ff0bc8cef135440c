// Zentrix as a process on a fresh machine: its main window with its menus
// as a PNG, the help browser driven from outside, a path with blanks on its
// command line, a dialog file beside the program that does not load, a
// recording opened from the command line (and one that is not there), and
// the print run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bundlex_job_turn.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_turn.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/testing/answered_boxes.h"
#include "platform/testing/chosen_broker.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/pdf_info.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/process_helper.h"
#include "zentrix/records/tests/comtrade_maker.h"
#include "zentrix/records/zx_set.h"
#include "tests/integration/zentrix/zentrix_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;

using zentrix_testing::kMain;
const WindowRef kHelp = WindowRef::Caption("Zentrix Help");

class ZentrixProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    start_ = machine_.root() / "evaluator";
    fs::create_directories(start_);
  }
  void TearDown() override {
    for (auto& c : children_) c->Kill();
    children_.clear();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }
  // Starts the program in the start folder (its current folder).
  Child& Start(std::vector<std::string> args, fs::path program = tqv::testing::BuildBin() / "Zentrix") {
    children_.push_back(std::make_unique<Child>());
    Child& c = *children_.back();
    fs::path previous = fs::current_path();
    fs::current_path(start_);
    args.insert(args.begin(), program.string());
    EXPECT_TRUE(c.Start(args));
    fs::current_path(previous);
    return c;
  }
  // Finds the window and waits until it answers requests: the kit shows
  // the main window while it still makes the dialog's other windows, and a
  // request in that time may find the window not yet serving (bounded wait).
  Result<HWND> FindReady(const WindowRef& window, DWORD waitMs = 20000) {
    auto found = client_.Find(window, waitMs);
    if (!found.ok()) return found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!client_.Describe(window).ok() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return found;
  }
  // The window, once it answers, snapped into a PNG file: name in the
  // machine's folder, or the file the variable keep names. The window's
  // handle goes to *hwnd when asked for.
  void ExpectSnapshot(const WindowRef& window, const char* name, const char* keep, HWND* hwnd = nullptr) {
    auto found = FindReady(window);
    ASSERT_TRUE(found.ok()) << found.error;
    if (hwnd) *hwnd = found.value;
    fs::path png = machine_.root() / name;
    if (const char* kept = std::getenv(keep)) png = kept;
    auto shot = client_.Snapshot(window, png.string());
    ASSERT_TRUE(shot.ok()) << shot.error;
    EXPECT_EQ(tqv::testing::ReadFile(png).substr(1, 3), "PNG");
  }
  // The boxes the unattended policy answered (its log), once there are any
  // (waited for, bounded).
  fs::path Answers() const { return machine_.driveC() / "Temp" / "ui-answers.log"; }
  std::vector<tqv::testing::AnsweredBox> WaitForAnsweredBoxes() {
    std::vector<tqv::testing::AnsweredBox> boxes;
    tqv::testing::WaitUntil([&] { return !(boxes = tqv::testing::ReadAnsweredBoxes(Answers())).empty(); });
    return boxes;
  }
  // The id of the first child of that class in the window.
  int ChildId(const WindowRef& window, const std::string& className) {
    auto children = client_.Children(window);
    EXPECT_TRUE(children.ok()) << children.error;
    for (const auto& row : children.value)
      if (row.className == className) return row.id;
    ADD_FAILURE() << "no " << className;
    return 0;
  }
  std::vector<std::string> ItemTexts(const WindowRef& window, int id) {
    std::vector<std::string> out;
    auto items = client_.Items(window, ControlRef::Id(id));
    EXPECT_TRUE(items.ok()) << items.error;
    for (const auto& i : items.value) out.push_back(i.columns.empty() ? "" : i.columns[0]);
    return out;
  }

  tqv::testing::FreshMachine machine_;
  fs::path start_;
  std::vector<std::unique_ptr<Child>> children_;
  Client client_;
};

TEST_F(ZentrixProcess, ShowsItsMainWindowWithMenusAndEndsFromTheFileMenu) {
  // A dialog file in the current folder is not the program's.
  tqv::testing::WriteFile(start_ / "zentrix_nt.bin", "not a dialog\n");
  Child& zentrix = Start({});
  ASSERT_NO_FATAL_FAILURE(ExpectSnapshot(kMain, "zentrix-main.png", "TQV_KEEP_SNAPSHOT"));
  // The menus are there: a greyed item is refused, an enabled one works.
  EXPECT_EQ(client_.Menu(kMain, "Edit|Colour...").status, Status::kRefused);
  EXPECT_TRUE(client_.Menu(kMain, "Help|Topics...").ok());
  EXPECT_TRUE(client_.Find(WindowRef::Caption("Zentrix Help Topics"), 10000).ok());
  auto exited = client_.Menu(kMain, "File|Exit");
  EXPECT_TRUE(exited.ok()) << exited.error;
  EXPECT_EQ(zentrix.Wait(20000), 0);
  // Every callback is bound: the kit's log names none missing.
  std::string log = tqv::testing::ReadFile(start_ / "idmtrace.log");
  EXPECT_EQ(log.find("There are some functions missing"), std::string::npos) << log;
}

TEST_F(ZentrixProcess, TheHelpBrowserShowsAnIndexAndATopic) {
  tqv::testing::WriteFile(start_ / "zxhelp.hlp",
                          "# Zentrix help\nintro,Introduction\na line without a comma\nwindows,Disturbance windows\n");
  tqv::testing::WriteFile(start_ / "intro.hlp", "Zentrix shows recordings.\r\nNo index here.\r\n");
  Child& zentrix = Start({});
  ASSERT_TRUE(FindReady(kMain).ok());
  ASSERT_TRUE(client_.Menu(kMain, "Help|Contents...").ok());
  ASSERT_TRUE(client_.Find(kHelp, 10000).ok());
  int list = ChildId(kHelp, "ListBox");
  int text = ChildId(kHelp, "Edit");
  EXPECT_EQ(ItemTexts(kHelp, list), (std::vector<std::string>{"Introduction", "Disturbance windows"}));
  // The second item counts the line without a comma: it names a help file
  // that is not there, so a box says so and the index stays.
  ASSERT_TRUE(client_.Pick(kHelp, ControlRef::Id(list), "Disturbance windows").ok());
  ASSERT_TRUE(client_.Click(kHelp, ControlRef::Text("Show")).ok());
  EXPECT_TRUE(client_.Describe(kHelp, ControlRef::Id(list)).value.visible);
  bool said = false;
  for (const auto& shown : client_.Transcript(static_cast<DWORD>(zentrix.pid())).value)
    said = said || (shown.kind == "MessageBox" && shown.text.find("a line without a comma.hlp is not there") !=
                                                      std::string::npos);
  EXPECT_TRUE(said);
  // The first item is a text topic: its first line has no "#".
  ASSERT_TRUE(client_.Pick(kHelp, ControlRef::Id(list), "Introduction").ok());
  ASSERT_TRUE(client_.Click(kHelp, ControlRef::Text("Show")).ok());
  EXPECT_EQ(client_.Text(kHelp, ControlRef::Id(text)).value, "Zentrix shows recordings.\r\nNo index here.\r\n");
  EXPECT_TRUE(client_.Describe(kHelp, ControlRef::Id(text)).value.visible);
  EXPECT_FALSE(client_.Describe(kHelp, ControlRef::Id(list)).value.visible);
  if (const char* keep = std::getenv("TQV_KEEP_HELP_SNAPSHOT")) client_.Snapshot(kHelp, keep);
  ASSERT_TRUE(client_.Click(kHelp, ControlRef::Text("Close")).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

TEST_F(ZentrixProcess, ARecordingWithBlanksInItsFolderIsTheStartFile) {
  // The sample recording as a native one in a folder with a blank.
  const fs::path c = *tqv::machine::DriveRoot('C');
  fs::create_directories(c / "data" / "rec 1");
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
  ASSERT_EQ(ZXsetOpenFile(0, "FAULT.CFG", start_.string() + "/", 2), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "A0000001.ZTH", "C:\\data\\rec 1\\", 1), 0);
  ZXsetClose(0);
  Child& zentrix = Start({"C:\\data\\rec", "1\\A0000001.ZTH"});
  ASSERT_TRUE(FindReady(kMain).ok());
  // The recording opens into window 1, and the main window names it once
  // no callback runs (the text is waited for, bounded).
  EXPECT_TRUE(client_.Find(zentrix_testing::kWindow1, 20000).ok());
  auto shown = client_.Describe(kMain, ControlRef::Text("C:\\data\\rec 1\\A0000001.ZTH"));
  for (int i = 0; i < 200 && !shown.ok(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shown = client_.Describe(kMain, ControlRef::Text("C:\\data\\rec 1\\A0000001.ZTH"));
  }
  EXPECT_TRUE(shown.ok()) << shown.error;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// A recording named on the command line that is not there: a box says so
// as a failed open says it (answered here by the unattended policy, which
// logs it); the main window names no recording and no disturbance window
// is open.
TEST_F(ZentrixProcess, AStartFileThatIsNotThereIsSaidAndNothingLooksOpened) {
  Child& zentrix = Start({"C:\\REC\\NOPE.CFG"});
  ASSERT_TRUE(FindReady(kMain).ok());
  const std::vector<tqv::testing::AnsweredBox> boxes = WaitForAnsweredBoxes();
  ASSERT_EQ(boxes.size(), 1u) << tqv::testing::ReadFile(Answers());
  EXPECT_EQ(boxes[0].caption, "Zentrix - Error");
  EXPECT_EQ(boxes[0].text, "The file was not found or cannot be opened.\nC:\\REC\\NOPE.CFG: the file was not found");
  EXPECT_FALSE(client_.Describe(kMain, ControlRef::Text("C:\\REC\\NOPE.CFG")).ok());
  auto listed = client_.List(static_cast<DWORD>(zentrix.pid()));
  ASSERT_TRUE(listed.ok()) << listed.error;
  for (const auto& row : listed.value) EXPECT_FALSE(row.visible && row.caption.rfind("[1]", 0) == 0) << row.caption;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// A recording named on the command line that cannot be read says why at
// once, naming the file, under the text of its kind of error: a pipe as
// its .CFG is never waited on, a .DAT cut short is a format error of the
// file (not a lack of memory). Nothing is opened.
TEST_F(ZentrixProcess, AStartFileThatCannotBeReadIsSaidWithItsFileAndWhy) {
  const std::string cfg = tqv::testing::ReadFile(tqv::testing::SourceDir() / "distmill" / "samples" / "FAULT.CFG");
  const std::string dat = tqv::testing::ReadFile(tqv::testing::SourceDir() / "distmill" / "samples" / "FAULT.DAT");
  const struct {
    const char* what;
    std::function<void()> make;
    std::string text;
  } cases[] = {
      {"a pipe as the .CFG", [&] { ASSERT_EQ(::mkfifo((start_ / "FAULT.CFG").c_str(), 0600), 0); },
       "The file was not found or cannot be opened.\n"},
      {"a short .DAT",
       [&] {
         tqv::testing::WriteFile(start_ / "FAULT.CFG", cfg);
         tqv::testing::WriteFile(start_ / "FAULT.DAT", dat.substr(0, dat.rfind('\n', dat.size() / 2) + 1));
       },
       "Format error in the file.\n"},
      {"no .DAT", [&] { tqv::testing::WriteFile(start_ / "FAULT.CFG", cfg); },
       "The file was not found or cannot be opened.\n"},
      {"a BINARY .DAT cut short",
       [&] {
         std::string binary = cfg;
         binary.replace(binary.find("ASCII"), 5, "BINARY");
         tqv::testing::WriteFile(start_ / "FAULT.CFG", binary);
         tqv::testing::WriteFile(start_ / "FAULT.DAT", std::string(301, '\0'));
       },
       "Format error in the file.\n"},
  };
  const std::string why[] = {"FAULT.CFG: the .CFG is a pipe, not a file", "FAULT.CFG: the .DAT holds ",
                             "FAULT.CFG: the .DAT (FAULT.DAT) is not there",
                             "FAULT.CFG: the BINARY .DAT holds 301 bytes: 18 samples"};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.what);
    for (const char* f : {"FAULT.CFG", "FAULT.DAT"}) fs::remove(start_ / f);
    fs::remove(Answers());
    c.make();
    Child& zentrix = Start({(start_ / "FAULT.CFG").string()});
    ASSERT_TRUE(FindReady(kMain).ok());
    const std::vector<tqv::testing::AnsweredBox> boxes = WaitForAnsweredBoxes();
    ASSERT_EQ(boxes.size(), 1u) << tqv::testing::ReadFile(Answers());
    EXPECT_EQ(boxes[0].caption, "Zentrix - Error");
    EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(why[k]), std::string::npos) << boxes[0].text;
    ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
    EXPECT_EQ(zentrix.Wait(20000), 0);
  }
}

// What "open with" on a recording's data file does: the .DAT named on the
// command line opens its recording into the first window (before, it was
// taken as a print list: nothing opened, exit 0).
TEST_F(ZentrixProcess, ARecordingsDataFileNamedOnTheCommandLineOpensTheRecording) {
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
  Child& zentrix = Start({(start_ / "FAULT.DAT").string()});
  ASSERT_TRUE(FindReady(kMain).ok());
  EXPECT_TRUE(client_.Find(zentrix_testing::kWindow1, 20000).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

TEST_F(ZentrixProcess, ADialogFileThatDoesNotLoadEndsTheProgramWithOneAndNoWindow) {
  // An installation of its own whose dialog file is broken; the start folder
  // holds a good one, which must not be used.
  fs::path install = machine_.root() / "install";
  fs::create_directories(install);
  fs::copy_file(tqv::testing::BuildBin() / "Zentrix", install / "Zentrix");
  tqv::testing::WriteFile(install / "zentrix_nt.bin", "dialog Zentrix\nwindow WiZentrix {\n  colour 3\n}\n");
  fs::copy_file(tqv::testing::BuildBin() / "zentrix_nt.bin", start_ / "zentrix_nt.bin");
  Child& zentrix = Start({}, install / "Zentrix");
  EXPECT_EQ(zentrix.Wait(20000), 1);
  std::string log = tqv::testing::ReadFile(start_ / "idmtrace.log");
  EXPECT_NE(log.find("line 3: unknown attribute \"colour\""), std::string::npos) << log;
  auto windows = client_.List(static_cast<DWORD>(zentrix.pid()));
  EXPECT_TRUE(windows.value.empty());
}

TEST_F(ZentrixProcess, ARecordingNamedOnTheCommandLineOpensIntoTheFirstWindow) {
  // The sample recording; NORMAL.TPL comes from beside the program.
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
  Child& zentrix = Start({(start_ / "FAULT.CFG").string()});
  const WindowRef window = WindowRef::Caption("[1]   Station: NORTH SUBS   12 Mar 2004  10:05:07.250");
  HWND shown = nullptr;
  ASSERT_NO_FATAL_FAILURE(ExpectSnapshot(window, "zentrix-window1.png", "TQV_KEEP_WINDOW1_SNAPSHOT", &shown));
  // Its rows: three analogue and two digital canvases with the value fields.
  auto children = client_.Children(window);
  ASSERT_TRUE(children.ok()) << children.error;
  int canvases = 0, fields = 0;
  for (const auto& c : children.value) {
    if (c.className == "DmCanvas" && c.visible) ++canvases;
    if (c.className == "Edit" && c.visible) ++fields;
  }
  EXPECT_EQ(canvases, 2 + 3 + 2);  // time scale, zoom bar, rows
  EXPECT_EQ(fields, 3);
  ASSERT_TRUE(client_.Menu(window, "File|Close").ok());
  auto listed = client_.List(static_cast<DWORD>(zentrix.pid()));
  ASSERT_TRUE(listed.ok()) << listed.error;
  for (const auto& row : listed.value) {
    if (row.hwnd == shown) {
      EXPECT_FALSE(row.visible);
    }
  }
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// Eight evaluators started together in one start folder, each with a
// BINARY recording of its own on its command line: their conversions take
// turns at the folder's Bundlex and its job file, and every one opens its
// own recording, without a message box.
TEST_F(ZentrixProcess, EightEvaluatorsOpeningBinaryRecordingsAtOnceAllOpen) {
  fs::copy_file(tqv::testing::BuildBin() / "Bundlex", start_ / "Bundlex");
  const fs::path recordings = machine_.driveC() / "Recordings";
  constexpr int kEvaluators = 8;
  zx_testing::ComtradeShape shape;
  shape.analogue = 2;
  shape.digital = 3;
  shape.binary = true;
  for (int k = 0; k < kEvaluators; ++k) {
    // Each its own station and samples.
    shape.segments = {{1000, 400 + k}};
    std::string cfg = zx_testing::ComtradeCfg(shape);
    cfg.replace(0, cfg.find(','), "STATION" + std::to_string(k));
    tqv::testing::WriteFile(recordings / ("REC" + std::to_string(k) + ".CFG"), cfg);
    tqv::testing::WriteFile(recordings / ("REC" + std::to_string(k) + ".DAT"), zx_testing::ComtradeDat(shape));
  }
  std::vector<Child*> evaluators;
  for (int k = 0; k < kEvaluators; ++k)
    evaluators.push_back(&Start({(recordings / ("REC" + std::to_string(k) + ".CFG")).string()}));
  const std::string answers = (machine_.driveC() / "Temp" / "ui-answers.log").string();
  for (int k = 0; k < kEvaluators; ++k) {
    const DWORD pid = static_cast<DWORD>(evaluators[static_cast<size_t>(k)]->pid());
    const std::string caption = "[1]   Station: STATION" + std::to_string(k) + " ";
    bool opened = false;
    // Until it shows, or a box says that an open failed.
    tqv::testing::WaitUntil([&] {
      auto rows = client_.List(pid);
      if (rows.ok())
        for (const auto& r : rows.value)
          if (r.caption.rfind(caption, 0) == 0 && r.visible) opened = true;
      return opened || tqv::testing::ReadFile(answers).find("message box") != std::string::npos;
    }, 60000);
    EXPECT_TRUE(opened) << caption << tqv::testing::ReadFile(answers);
  }
  EXPECT_EQ(tqv::testing::ReadFile(answers).find("message box"), std::string::npos) << tqv::testing::ReadFile(answers);
}

// A BINARY recording REC.CFG/REC.DAT of its own in C:\Recordings, and
// Bundlex beside the evaluator in its start folder; the recording's path.
std::string BinaryRecordingWithBundlex(const tqv::testing::FreshMachine& machine, const fs::path& start) {
  fs::copy_file(tqv::testing::BuildBin() / "Bundlex", start / "Bundlex");
  zx_testing::ComtradeShape shape;
  shape.analogue = 2;
  shape.digital = 3;
  shape.binary = true;
  shape.segments = {{1000, 400}};
  const fs::path recordings = machine.driveC() / "Recordings";
  tqv::testing::WriteFile(recordings / "REC.CFG", zx_testing::ComtradeCfg(shape));
  tqv::testing::WriteFile(recordings / "REC.DAT", zx_testing::ComtradeDat(shape));
  return (recordings / "REC.CFG").string();
}

// While its conversion waits for another conversion of the start folder,
// the evaluator's windows go on answering and painting: its info line says
// that it waits, and it takes no input meanwhile. Once the other lets go,
// the recording opens, and the windows are as they were.
TEST_F(ZentrixProcess, WhileItsConversionWaitsForAnotherTheEvaluatorAnswersAndSaysSo) {
  const std::string recording = BinaryRecordingWithBundlex(machine_, start_);
  const std::string jobFile = (start_ / "Bundlex.ini").string();
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 1000));
  Child& zentrix = Start({recording});
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) == 2; }, 30000));
  const ControlRef waiting = ControlRef::Text("Waiting for another conversion to end...");
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return client_.Describe(kMain, waiting).ok(); }, 20000));
  // Asked again and again while it waits, it answers at once.
  client_.SetTimeout(4000);
  for (int i = 0; i < 5; ++i) {
    auto main = client_.Describe(kMain);
    ASSERT_TRUE(main.ok()) << main.error;
    EXPECT_FALSE(main.value.enabled);
    auto png = client_.SnapshotPng(kMain);
    ASSERT_TRUE(png.ok()) << png.error;
    EXPECT_EQ(png.value.substr(1, 3), "PNG");
  }
  EXPECT_EQ(tqv::fs::TakersInLine(jobFile), 2);
  client_.SetTimeout(kDefaultTimeoutMs);
  other.End();
  const auto opened = [&] {
    auto rows = client_.List(static_cast<DWORD>(zentrix.pid()));
    if (rows.ok())
      for (const auto& r : rows.value)
        if (r.caption.rfind("[1]", 0) == 0 && r.visible) return true;
    return false;
  };
  EXPECT_TRUE(tqv::testing::WaitUntil(opened, 60000));
  auto main = client_.Describe(kMain);
  ASSERT_TRUE(main.ok()) << main.error;
  EXPECT_TRUE(main.value.enabled);
  EXPECT_FALSE(client_.Describe(kMain, waiting).ok());
  EXPECT_EQ(tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log").find("message box"),
            std::string::npos);
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// A conversion whose turn does not come within its wait (made short here)
// says so in its box: it waited for another conversion. The other's job
// file is left to it, and nothing looks opened.
TEST_F(ZentrixProcess, AConversionWhoseTurnDoesNotComeSaysItWaitedForAnother) {
  const std::string recording = BinaryRecordingWithBundlex(machine_, start_);
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 1000));
  tqv::testing::ScopedEnvironment shortWait("TQV_BUNDLEX_TURN_MS", "500");
  Child& zentrix = Start({recording});
  ASSERT_TRUE(FindReady(kMain).ok());
  const fs::path answers = machine_.driveC() / "Temp" / "ui-answers.log";
  std::vector<tqv::testing::AnsweredBox> boxes;
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return !(boxes = tqv::testing::ReadAnsweredBoxes(answers)).empty(); },
                                      30000));
  EXPECT_EQ(boxes[0].caption, "Zentrix - Error");
  EXPECT_EQ(boxes[0].text,
            "The recording's conversion waited for another conversion, which did not end in time, and did not start. "
            "Open the recording again once the other conversion has ended.");
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "Bundlex.ini"), "another conversion's job\r\n");
  auto listed = client_.List(static_cast<DWORD>(zentrix.pid()));
  ASSERT_TRUE(listed.ok()) << listed.error;
  for (const auto& row : listed.value) EXPECT_FALSE(row.visible && row.caption.rfind("[1]", 0) == 0) << row.caption;
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// The session's broker killed (kill -9) under the evaluator with a
// recording open: the evaluator joins the next broker with its windows under
// the same handles, and answers automation within 5 s, its recording still
// open in its window.
TEST_F(ZentrixProcess, AfterItsBrokerIsKilledTheEvaluatorAnswersWithItsRecordingStillOpen) {
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
  Child& zentrix = Start({(start_ / "FAULT.CFG").string()});
  auto before = FindReady(zentrix_testing::kWindow1);
  ASSERT_TRUE(before.ok()) << before.error;
  const DWORD broker = tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond");
  ASSERT_NE(broker, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(broker), SIGKILL), 0);
  const auto killed = std::chrono::steady_clock::now();
  bool answers = false;
  while (!answers && std::chrono::steady_clock::now() - killed < std::chrono::seconds(5)) {
    answers = client_.Describe(zentrix_testing::kWindow1).ok();
    if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(answers) << "no answer within 5 s of the kill";
  auto after = client_.Find(zentrix_testing::kWindow1, 1000);
  ASSERT_TRUE(after.ok()) << after.error;
  EXPECT_EQ(after.value, before.value) << "the same window under the same handle";
  auto children = client_.Children(zentrix_testing::kWindow1);
  ASSERT_TRUE(children.ok()) << children.error;
  int canvases = 0;
  for (const auto& c : children.value) canvases += c.className == "DmCanvas" && c.visible ? 1 : 0;
  EXPECT_EQ(canvases, 2 + 3 + 2) << "the recording's rows are there";
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(zentrix.Wait(20000), 0);
}

// One that finds the machine's broker of another build after the kill
// cannot join: it ends within 5 s, saying so on stderr (its caller's) and,
// with its developer log on, in its log.
TEST_F(ZentrixProcess, AnEvaluatorThatCannotJoinTheNextBrokerEndsSayingWhy) {
  tqv::testing::ChosenBroker broker(machine_.root());
  const fs::path err = machine_.root() / "zentrix.err";
  children_.push_back(std::make_unique<Child>());
  Child& zentrix = *children_.back();
  ASSERT_TRUE(zentrix.Start({"/bin/sh", "-c",
                             "cd '" + start_.string() + "' && exec '" + (tqv::testing::BuildBin() / "Zentrix").string() +
                                 "' -dbg 2>'" + err.string() + "'"}));
  ASSERT_TRUE(FindReady(kMain).ok());
  broker.Choose(tqv::testing::ChosenBroker::OfTheEarlierWire());
  const DWORD running = tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond");
  ASSERT_NE(running, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(running), SIGKILL), 0);
  EXPECT_EQ(zentrix.Wait(5000), tqv::session::kSessionLostExitCode);
  const std::string said = tqv::testing::ReadFile(err);
  EXPECT_NE(said.find("tqv-session: Zentrix (process "), std::string::npos) << said;
  EXPECT_NE(said.find("is of another build (wire 1 (no version))"), std::string::npos) << said;
  const std::string log = tqv::testing::ReadFile(start_ / "zentrix.log");
  EXPECT_NE(log.find("FATAL: The session could not be joined again: its session broker ended"), std::string::npos)
      << log;
}

TEST_F(ZentrixProcess, ThePrintRunPrintsTheUploadProgramsListsOnTheAutomaticPrinterAndEnds) {
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  const std::string spool = tqv::print::SpoolDir();
  ASSERT_TRUE(CreateDirectoryA(spool.substr(0, spool.rfind('\\')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(spool.c_str(), nullptr));
  // The sample recording in a folder with a blank, and a native copy of it
  // on drive C: and on drive D: (the same file name in the same folder).
  const fs::path c = *tqv::machine::DriveRoot('C');
  const fs::path d = machine_.root() / "d";
  fs::create_directories(c / "rec 1");
  fs::create_directories(c / "data");
  fs::create_directories(d / "data");
  tqv::machine::SetDrive('D', d);
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, c / "rec 1" / f);
  ASSERT_EQ(ZXsetOpenFile(0, "FAULT.CFG", "C:\\rec 1\\", 2), 0);
  ASSERT_EQ(ZXsetSaveAs(0, "A.ZTH", "C:\\data\\", 1), 0);
  ZXsetClose(0);
  for (const char* f : {"A.ZTH", "A.ZTX"}) fs::copy_file(c / "data" / f, d / "data" / f);
  // Three lists of the upload program in its folder (the start folder + ..\MOVAN).
  const fs::path movan = start_.parent_path() / "MOVAN";
  fs::create_directories(movan);
  tqv::testing::WriteFile(movan / "MVN-ZTX.001", "-p C:\\rec 1\\FAULT.CFG\n! the upload program's comment\n");
  tqv::testing::WriteFile(movan / "MVN-ZTX.002", "-p -h C:\\data\\A.ZTH\n");
  tqv::testing::WriteFile(movan / "MVN-ZTX.003", "-p C:\\data\\A.ZTH\n-p D:\\data\\A.ZTH\n");
  Child& zentrix = Start({"-p"});
  EXPECT_EQ(zentrix.Wait(60000), 0);
  for (const char* list : {"MVN-ZTX.001", "MVN-ZTX.002", "MVN-ZTX.003"}) EXPECT_FALSE(fs::exists(movan / list)) << list;
  // Each recording printed whole: its comment (none written yet: asking
  // for it made it empty, a document without pages and without a file),
  // its header and its curves; the header entry: its header; the native
  // recording on two drives printed once, from the later folder (D:). No
  // page of any file is blank.
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(*tqv::fs::ToNative(spool))) pdfs.push_back(e.path());
  EXPECT_EQ(pdfs.size(), 2u + 1u + 2u);
  for (const fs::path& pdf : pdfs) {
    EXPECT_GE(tqv::testing::PdfPages(pdf.string()), 1) << pdf;
    EXPECT_EQ(tqv::testing::PdfBlankPages(pdf.string()), std::vector<int>{}) << pdf;
  }
  for (const fs::path& comment : {c / "rec 1" / "FAULT.HDR", d / "data" / "A.TXT"}) {
    ASSERT_TRUE(fs::exists(comment)) << comment;
    EXPECT_EQ(fs::file_size(comment), 0u) << comment;
  }
}

}  // namespace
