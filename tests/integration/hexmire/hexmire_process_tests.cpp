// The real Hexmire program on a machine set up by tqv-setup, with the
// hand-over of the sample terminal: a second start, re-reading on
// activation, a refused hand-over, printing, RIO export, the clipboard and
// help, driven as the parameter tool client and a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "hexmire/tests/hand_over_writer.h"
#include "platform/fs/file_api.h"
#include "platform/gdi/record.h"
#include "platform/machine/machine.h"
#include "platform/print/print.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;

const WindowRef kPlot = WindowRef::Class("Afx:400000:0");
constexpr const char* kFolder = "C:\\Program Files\\Tqv\\Qmt";
constexpr int kStatusBar = 59393;
constexpr int kOk = 1;  // IDOK

class HexmireProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    Child setup;
    ASSERT_TRUE(setup.Start({(tqv::testing::BuildBin() / "tqv-setup").string(), "--machine", machine_.root().string()}));
    ASSERT_EQ(setup.Wait(60000), 0);
    WriteHandOver(Sample());
    ASSERT_TRUE(tqv::print::InstallPrinter("PDF Printer", "winspool", "PDF:", true));
    client_.SetTimeout(20000);
  }
  void TearDown() override {
    for (auto& c : children_) c->Kill();
    children_.clear();
    // What the plotters started (the text server) ends once its last
    // client is gone; the session's broker ends after it.
    const auto running = [&] {
      std::string text = "still running:";
      for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
        text += " " + std::to_string(p.pid) + " " + p.nativePath;
      return text;
    };
    std::vector<DWORD> started;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
      if (fs::path(p.nativePath).filename() != "tqv-sessiond") started.push_back(p.pid);
    EXPECT_TRUE(tqv::testing::WaitForEnd(started, 20000)) << running();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd()) << running();
  }
  fs::path Installed() const { return machine_.driveC() / "Program Files" / "Tqv" / "Qmt"; }
  std::string Sample() const {
    return hexmire::testing::SampleHandOver(std::string(kFolder) + "\\VKx700.ini",
                                            tqv::testing::SourceDir() / "outside" / "vkx700-module" / "data" / "VKx700.model");
  }
  void WriteHandOver(const std::string& text) const { tqv::testing::WriteFile(Installed() / "QMTparam.ini", text); }
  Child& Start() {
    children_.push_back(std::make_unique<Child>());
    EXPECT_TRUE(children_.back()->Start({(tqv::testing::BuildBin() / "Hexmire").string()}));
    return *children_.back();
  }
  // Starts the plotter and waits for its frame.
  HWND StartPlotter(Child** child = nullptr) {
    Child& c = Start();
    if (child) *child = &c;
    auto found = client_.Find(kPlot, 20000);
    EXPECT_TRUE(found.ok()) << found.error;
    return found.value;
  }
  // A menu command, once the plotter has loaded (its group items exist then).
  bool Command(UINT id) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Outcome o = client_.MenuCommand(kPlot, id);
      if (o.ok()) return true;
      if ((o.status != Status::kNoSuch && o.status != Status::kRefused) || std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "menu command " << id << ": " << o.error;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  static DWORD Pid(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
  }
  bool WaitForStatus(const std::string& text, int ms = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      auto t = client_.Text(kPlot, ControlRef::Id(kStatusBar));
      if (t.ok() && t.value == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  tqv::gdi::Pixels Snapshot() {
    tqv::gdi::Pixels px;
    auto png = client_.SnapshotPng(kPlot);
    EXPECT_TRUE(png.ok()) << png.error;
    EXPECT_TRUE(tqv::gdi::DecodePng(png.value, &px));
    return px;
  }
  std::vector<Shown> Boxes(DWORD pid) {
    std::vector<Shown> boxes;
    auto t = client_.Transcript(pid);
    for (const auto& s : t.value)
      if (s.kind == "MessageBox") boxes.push_back(s);
    return boxes;
  }
  // A window of this process in front, as the parameter tool client's.
  HWND ClientInFront() {
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TestClient";
    RegisterClassA(&wc);
    HWND own = CreateWindowExA(0, "TestClient", "Client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(own);
    return own;
  }

  tqv::testing::FreshMachine machine_;
  Client client_;
  std::vector<std::unique_ptr<Child>> children_;
};

TEST_F(HexmireProcessTest, ASecondStartBringsTheFirstForwardWhichReReadsTheHandOver) {
  HWND frame = StartPlotter();
  DWORD pid = Pid(frame);
  ASSERT_TRUE(Command(4140));  // ZM
  ASSERT_TRUE(Command(4102));  // Full plot
  tqv::gdi::Pixels before = Snapshot();
  HWND own = ClientInFront();
  // The client rewrites the file in its update form: zone 1 reaches further.
  hexmire::testing::HandOver update;
  update.StandardHeader("VKx700", 4, 0).Value("221", "22102", hexmire::testing::HandOver::Update({"14"}));
  WriteHandOver(update.Text());
  Child& second = Start();
  EXPECT_EQ(second.Wait(20000), 0);
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_TRUE(WaitForStatus("Configuration files read"));
  tqv::gdi::Pixels after = Snapshot();
  ASSERT_EQ(after.width, before.width);
  // The plot area shows the changed zone (the status bar's clock aside).
  int changed = 0;
  for (int y = 100; y < after.height - 40; ++y)
    for (int x = 30; x < after.width - 10; ++x) changed += after.at(x, y) != before.at(x, y);
  EXPECT_GT(changed, 50);
  // Only one plotter runs.
  int frames = 0;
  for (const auto& row : client_.List().value) frames += row.className == "Afx:400000:0";
  EXPECT_EQ(frames, 1);

  // A changed module: text 4240 when the plotter is activated again.
  hexmire::testing::HandOver other;
  other.StandardHeader("VKx701", 4, 0);
  WriteHandOver(other.Text());
  ASSERT_TRUE(client_.AnswerButtonByText(pid, "QMT module changed. Hexmire might display data incorrectly. Close "
                                              "Hexmire and open again.", kOk).ok());
  SetForegroundWindow(own);
  SetForegroundWindow(frame);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (Boxes(pid).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto boxes = Boxes(pid);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].expected);
  DestroyWindow(own);
  ASSERT_TRUE(client_.MenuCommand(kPlot, 57665).ok());  // Exit
}

TEST_F(HexmireProcessTest, AHandOverFromBeforeTheHandOverTimeShowsTheErrorAndEnds) {
  FILETIME utc = hexmire::testing::HandOverGateTime();
  ASSERT_TRUE(tqv::fs::SetFileTime(std::string(kFolder) + "\\QMTparam.ini", nullptr, nullptr, &utc));
  Child& c = Start();
  EXPECT_EQ(c.Wait(30000), 0);
  std::string log = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log");
  EXPECT_NE(log.find("Error reading configuration files"), std::string::npos) << log;
}

TEST_F(HexmireProcessTest, PrintsToPdfAndExportsToRio) {
  HWND frame = StartPlotter();
  DWORD pid = Pid(frame);
  ASSERT_TRUE(Command(4140));
  ASSERT_TRUE(Command(4102));
  ASSERT_TRUE(client_.AnswerButton(pid, "Print", kOk).ok());
  ASSERT_TRUE(client_.Keys(kPlot, "Ctrl+P").ok());
  fs::path spool = machine_.driveC() / "WINDOWS" / "SPOOL" / "PRINTERS";
  int pdfs = 0;
  for (int i = 0; i < 200 && pdfs == 0; ++i) {
    if (fs::exists(spool))
      for (const auto& e : fs::directory_iterator(spool)) pdfs += e.path().extension() == ".pdf";
    if (!pdfs) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(pdfs, 1);
  // Export all: the cut-off zone dialog, "Do not cut", then the file.
  ASSERT_TRUE(client_.AnswerFile(pid, "Save RIO file", "C:\\Temp\\zones.rio").ok());
  ASSERT_TRUE(client_.MenuCommand(kPlot, 4254).ok());
  const WindowRef cut = WindowRef::Caption("RIO cut-off zones");
  ASSERT_TRUE(client_.Find(cut, 10000).ok());
  ASSERT_TRUE(client_.Check(cut, ControlRef::Id(1029), true).ok());
  ASSERT_TRUE(client_.Click(cut, ControlRef::Id(1)).ok());
  fs::path rio = machine_.driveC() / "Temp" / "zones.rio";
  for (int i = 0; i < 200 && !fs::exists(rio); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string text = tqv::testing::ReadFile(rio);
  EXPECT_EQ(text.rfind("BEGIN TEST \r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nINDEX 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nFREQUENCY 50\r\nBEGIN DISTANCE \r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCTSTARPOINT LINE\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_TRUE(WaitForStatus("Figure created"));
}

TEST_F(HexmireProcessTest, AClipboardThatCannotBeOpenedGivesTheMessage) {
  HWND frame = StartPlotter();
  DWORD pid = Pid(frame);
  ASSERT_TRUE(Command(4140));  // loaded
  children_.push_back(std::make_unique<Child>());
  Child& holder = *children_.back();
  ASSERT_TRUE(holder.Start({(tqv::testing::TestProgramsDir() / "tqv-session-peer").string(), "clip-hold"}));
  EXPECT_FALSE(holder.ReadLine(10000).empty());
  ASSERT_TRUE(client_.AnswerButtonByText(pid, "Failed to put image to the Clipboard", kOk).ok());
  ASSERT_TRUE(client_.Keys(kPlot, "Ctrl+C").ok());  // the accelerator of "Place on Clipboard"
  auto boxes = Boxes(pid);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to put image to the Clipboard");
  EXPECT_TRUE(boxes[0].expected);
}

TEST_F(HexmireProcessTest, HelpStartsTheMachinesViewerWithTheLanguagesFile) {
  fs::path out = machine_.root() / "viewer.out";
  fs::path script = machine_.root() / "viewer.sh";
  tqv::testing::WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + out.string() + ".tmp'\nmv '" + out.string() +
                                      ".tmp' '" + out.string() + "'\n");
  ::chmod(script.c_str(), 0700);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv\\Help", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  std::string viewer = script.string();
  RegSetValueExA(key, "Viewer", 0, REG_SZ, reinterpret_cast<const BYTE*>(viewer.c_str()), static_cast<DWORD>(viewer.size() + 1));
  RegCloseKey(key);
  tqv::testing::WriteFile(Installed() / "Hexmire_help_en.chm", "help");
  HWND frame = StartPlotter();
  ASSERT_TRUE(Command(4140));  // loaded
  ASSERT_TRUE(client_.MenuCommand(kPlot, 57670).ok());
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tqv::testing::ReadFile(out), (Installed() / "Hexmire_help_en.chm").string() + "\n");
  auto t = client_.Transcript(Pid(frame));
  bool help = false;
  for (const auto& s : t.value) help = help || (s.kind == "Help" && s.answer == "viewer");
  EXPECT_TRUE(help);
  EXPECT_TRUE(Boxes(Pid(frame)).empty());
}

// The plotter ended by a signal (a terminal's SIGTERM, kill -9) while it
// holds its text server: the text server it started does not stay behind.
TEST_F(HexmireProcessTest, ThePlottersTextServerEndsWhenThePlotterIsEndedByASignal) {
  for (int signal : {SIGTERM, SIGKILL}) {
    Child* plotter = nullptr;
    ASSERT_NE(StartPlotter(&plotter), nullptr) << signal;
    ASSERT_TRUE(Command(4140)) << signal;  // loaded, with its texts
    ASSERT_EQ(tqv::testing::MachineProcesses(machine_.root(), "LanguageServer").size(), 1u) << signal;
    ::kill(plotter->pid(), signal);
    EXPECT_NE(plotter->Wait(10000), -1) << signal;
    // The text server's idle end (100 ms and 1 s) and a few seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!tqv::testing::MachineProcesses(machine_.root(), "LanguageServer").empty() &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(tqv::testing::MachineProcesses(machine_.root(), "LanguageServer").empty())
        << "signal " << signal << ": the text server outlived the plotter";
  }
}

// Full plot sent the moment the frame is found, as the parameter tool's
// hand-over and a quick person do, spans the window the view has: a later
// Full plot changes nothing. Started again and again, on a loaded machine
// the frame's first sizes and the load race the command.
TEST_F(HexmireProcessTest, AFullPlotSentAsTheFrameAppearsSpansTheWindow) {
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    Child* child = nullptr;
    StartPlotter(&child);
    ASSERT_TRUE(Command(4102));  // Full plot, as soon as the menu takes it
    ASSERT_TRUE(Command(4140));  // ZM, once loaded
    const tqv::gdi::Pixels first = Snapshot();
    ASSERT_TRUE(Command(4102));
    const tqv::gdi::Pixels again = Snapshot();
    ASSERT_EQ(first.width, again.width);
    ASSERT_EQ(first.height, again.height);
    // The plot area (the status bar's clock aside) is the same.
    int changed = 0;
    for (int y = 60; y < first.height - 30; ++y)
      for (int x = 0; x < first.width; ++x) changed += first.at(x, y) != again.at(x, y);
    EXPECT_EQ(changed, 0);
    ASSERT_TRUE(client_.MenuCommand(kPlot, 57665).ok());  // Exit
    EXPECT_EQ(child->Wait(20000), 0);
  }
}

// Two plotters started at the same moment (a double click, two hand-overs
// at once): one plotter stays, the other start brings it forward and ends.
// Before, both could look for a running plotter before either had made
// its frame, and both stayed. Started again and again: the moment is a
// race.
TEST_F(HexmireProcessTest, TwoPlottersStartedAtOnceLeaveOne) {
  const auto frames = [&] {
    int n = 0;
    for (const auto& row : client_.List().value) n += row.className == "Afx:400000:0";
    return n;
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    Child& a = Start();
    Child& b = Start();
    int aEnd = -1, bEnd = -1;
    EXPECT_TRUE(tqv::testing::WaitUntil(
        [&] {
          if (aEnd == -1) aEnd = a.Wait(0);
          if (bEnd == -1) bEnd = b.Wait(0);
          return aEnd != -1 || bEnd != -1;
        },
        20000))
        << "neither start ended: " << frames() << " plotters";
    EXPECT_EQ(aEnd == -1 ? bEnd : aEnd, 0);
    EXPECT_EQ(frames(), 1);
    a.Kill();
    b.Kill();
    a.Wait(5000);
    b.Wait(5000);
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return frames() == 0; }, 10000));
  }
}

}  // namespace
