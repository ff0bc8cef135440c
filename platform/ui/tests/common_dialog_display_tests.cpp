// The common dialogs on a real X11 display (an Xvfb of the test's own):
// with no scripted answer they wait for the person, who answers them with
// xdotool's keys and clicks from another thread while the call waits.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

tqv::testing::XServer g_server;
std::string g_skip;

bool WaitFor(const std::function<bool()>& done, int ms) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string Id(HWND h) { return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h))); }

// A window's pixels can be read from the server: it is mapped and shown.
bool Viewable(HWND h) {
  std::string id = Id(h);
  if (id == "0") return false;
  int w = 0, hgt = 0;
  return !tqv::testing::GrabWindow(g_server.display, std::stoul(id), &w, &hgt).empty();
}

int Run(const std::vector<std::string>& argv) {
  pid_t pid = tqv::testing::Spawn(argv);
  return pid < 0 ? -2 : tqv::testing::Reap(pid, true);
}

POINT CenterInRoot(HWND control) {
  HWND root = GetAncestorRoot(control);
  RECT r, c;
  GetWindowRect(root, &r);
  GetClientRect(control, &c);
  POINT p{c.right / 2, c.bottom / 2};
  ClientToScreen(control, &p);
  return POINT{p.x - r.left, p.y - r.top};
}

// The person at the screen: waits for the dialog with the caption, then
// acts on it (keys and clicks through xdotool). Nobody could answer it: the
// dialog is cancelled so that the test fails rather than waits for ever.
class Person {
 public:
  Person(std::string caption, std::function<void(Person&, HWND)> act)
      : caption_(std::move(caption)), thread_([this, act] {
          if (!WaitFor([&] { return (dialog_ = FindWindowA(nullptr, caption_.c_str())) != nullptr; }, 20000)) return;
          if (!WaitFor([&] { return Viewable(dialog_); }, 20000)) return;
          found = true;
          act(*this, dialog_);
          if (!WaitFor([&] { return !IsWindow(dialog_) || !IsWindowVisible(dialog_); }, 20000)) {
            PostMessageA(dialog_, WM_COMMAND, IDCANCEL, 0);
          }
        }) {}
  ~Person() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Text typed into the window's focus control; a line feed at its end is Enter.
  void Type(HWND window, std::string text) {
    const bool enter = !text.empty() && text.back() == '\n';
    if (enter) text.pop_back();
    Run({"xdotool", "windowfocus", "--sync", Id(window), "type", "--delay", "15", text});
    if (enter) Keys(window, {"Return"});
  }
  // Keys by name ("Return", "Tab", "End", ...).
  void Keys(HWND window, const std::vector<std::string>& keys) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", Id(window), "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    Run(argv);
  }
  void Click(HWND control) {
    HWND root = GetAncestorRoot(control);
    POINT p = CenterInRoot(control);
    Run({"xdotool", "mousemove", "--window", Id(root), std::to_string(p.x), std::to_string(p.y), "click", "1"});
  }
  // Another dialog (a question) the first one opens.
  HWND WaitForOther(const std::string& caption, HWND besides) {
    HWND found = nullptr;
    WaitFor(
        [&] {
          HWND h = FindWindowA(nullptr, caption.c_str());
          if (h && h != besides && IsWindowVisible(h) && Viewable(h)) found = h;
          return found != nullptr;
        },
        20000);
    return found;
  }
  std::atomic<bool> found{false};

 private:
  std::string caption_;
  HWND dialog_ = nullptr;
  std::thread thread_;
};

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> out;
  LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[260] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!tqv::testing::HaveProgram("xdotool")) {
      g_skip = "xdotool is not installed";
      return;
    }
    if (!tqv::testing::StartXvfb(&g_server, &g_skip)) return;
    setenv("DISPLAY", g_server.display.c_str(), 1);
    setenv("TQV_DISPLAY", "x11", 1);
  }
  void TearDown() override { tqv::testing::StopXServer(&g_server); }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

class CommonDialogDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    // The unattended policy would have answered long ago.
    setenv("TQV_DIALOG_IDLE_MS", "50", 1);
    data_ = machine_.driveC() / "Data";
    std::filesystem::create_directories(data_ / "Sub");
    for (const char* f : {"a.ini", "b.txt", "Sub/c.ini", "Sub/d.txt"}) std::ofstream(data_ / f) << "x";
  }
  void TearDown() override { unsetenv("TQV_DIALOG_IDLE_MS"); }
  tqv::testing::FreshMachine machine_;
  std::filesystem::path data_;
};

TEST_F(CommonDialogDisplayTest, OpenFileListsFoldersAndFilteredFilesAndTakesATypedName) {
  std::vector<std::string> top, sub;
  Person person("Open fault data", [&](Person& p, HWND dlg) {
    HWND list = GetDlgItem(dlg, 1120);
    top = ListItems(list);
    // Into the folder by its typed name, then a file by its name without
    // the extension (the default one is added).
    p.Type(dlg, "Sub\n");
    WaitFor([&] { return ListItems(list).size() == 2; }, 10000);
    sub = ListItems(list);
    p.Type(dlg, "c\n");
  });
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "Fault files (*.ini)\0*.ini\0All files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Open fault data";
  ofn.lpstrDefExt = "ini";
  ofn.lpstrInitialDir = "C:\\Data";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  BOOL ok = GetOpenFileNameA(&ofn);
  person.Join();
  ASSERT_TRUE(person.found.load());
  EXPECT_EQ(top, (std::vector<std::string>{"[..]", "[Sub]", "a.ini"}));
  EXPECT_EQ(sub, (std::vector<std::string>{"[..]", "c.ini"}));
  ASSERT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\Data\\Sub\\c.ini");
  EXPECT_EQ(ofn.nFileOffset, 12);
  EXPECT_EQ(ofn.nFileExtension, 14);
}

TEST_F(CommonDialogDisplayTest, OpenFileRefusesAMissingFileAndCancelAnswersCancelled) {
  std::atomic<bool> complained{false};
  Person person("Open", [&](Person& p, HWND dlg) {
    p.Type(dlg, "missing.ini\n");
    HWND box = p.WaitForOther("Open", dlg);
    if (!box) return;
    complained = true;
    p.Keys(box, {"Return"});
    WaitFor([&] { return !IsWindow(box); }, 10000);
    p.Keys(dlg, {"Escape"});
  });
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = "C:\\Data";
  ofn.Flags = OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  person.Join();
  EXPECT_TRUE(complained.load());
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "");
}

TEST_F(CommonDialogDisplayTest, SaveFileAddsTheExtensionAndAsksBeforeReplacing) {
  std::atomic<int> questions{0};
  Person person("Save As", [&](Person& p, HWND dlg) {
    // b.txt is there: No keeps the dialog open, a new name closes it.
    p.Type(dlg, "b\n");
    HWND box = p.WaitForOther("Save As", dlg);
    if (!box) return;
    ++questions;
    p.Keys(box, {"Tab", "Return"});
    WaitFor([&] { return !IsWindow(box); }, 10000);
    p.Keys(dlg, {"End", "BackSpace"});
    p.Type(dlg, "report\n");
  });
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = "txt (*.txt)\0*.txt\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = "txt";
  ofn.lpstrInitialDir = "C:\\Data";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  BOOL ok = GetSaveFileNameA(&ofn);
  person.Join();
  EXPECT_EQ(questions.load(), 1);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\Data\\report.txt");
}

TEST_F(CommonDialogDisplayTest, PrintListsThePrintersAndTakesCopiesAndThePrinter) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  ASSERT_TRUE(tqv::print::InstallPrinter("Tqv PDF Printer", "winspool", "PDF:", false));
  std::vector<std::string> printers;
  Person person("Print", [&](Person& p, HWND dlg) {
    HWND combo = GetDlgItem(dlg, 1139);
    LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char t[260] = "";
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
      printers.push_back(t);
    }
    // The printer list has the focus: Down picks the next printer; then
    // two copies, landscape, and Enter.
    p.Keys(dlg, {"Down"});
    p.Click(GetDlgItem(dlg, 1154));
    p.Keys(dlg, {"End", "BackSpace", "2"});
    p.Click(GetDlgItem(dlg, 1066));
    p.Keys(dlg, {"Return"});
  });
  PRINTDLGA pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
  BOOL ok = PrintDlgA(&pd);
  person.Join();
  EXPECT_EQ(printers, (std::vector<std::string>{"Laser", "Tqv PDF Printer"}));
  ASSERT_TRUE(ok);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(pd.hDevMode));
  EXPECT_STREQ(mode->dmDeviceName, "Tqv PDF Printer");
  GlobalUnlock(pd.hDevMode);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogDisplayTest, PrintTakesAPageRange) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  Person person("Print", [&](Person& p, HWND dlg) {
    p.Click(GetDlgItem(dlg, 1058));
    p.Click(GetDlgItem(dlg, 1153));
    p.Keys(dlg, {"End", "BackSpace", "3", "Return"});
  });
  PRINTDLGA pd;
  pd.nMinPage = 1;
  pd.nMaxPage = 9;
  pd.Flags = PD_NOSELECTION;
  BOOL ok = PrintDlgA(&pd);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 1);
  EXPECT_EQ(pd.nToPage, 3);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogDisplayTest, PageSetupTakesMarginsAndOrientation) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  Person person("Page Setup", [&](Person& p, HWND dlg) {
    p.Click(GetDlgItem(dlg, 1057));  // landscape
    p.Click(GetDlgItem(dlg, 1155));  // left margin
    p.Keys(dlg, {"End", "BackSpace", "BackSpace"});
    p.Type(dlg, "12.5\n");
  });
  PAGESETUPDLGA psd;
  psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.rtMargin = RECT{2000, 2000, 2000, 2000};
  BOOL ok = PageSetupDlgA(&psd);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(psd.rtMargin.left, 1250);
  EXPECT_EQ(psd.rtMargin.top, 2000);
  EXPECT_GT(psd.ptPaperSize.x, psd.ptPaperSize.y);  // landscape paper
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(psd.hDevMode));
  EXPECT_EQ(mode->dmOrientation, DMORIENT_LANDSCAPE);
  GlobalUnlock(psd.hDevMode);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

TEST_F(CommonDialogDisplayTest, ColorTakesACellOfTheGridAndKeepsACustomColour) {
  COLORREF custom[16] = {};
  Person person("Color", [&](Person& p, HWND dlg) {
    p.Click(GetDlgItem(dlg, 720 + 8));  // the second row's first cell: red
    p.Click(GetDlgItem(dlg, 712));      // add to custom colours
    p.Click(GetDlgItem(dlg, IDOK));
  });
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(0, 0, 255);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  BOOL ok = ChooseColorA(&cc);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
  EXPECT_EQ(custom[0], RGB(255, 0, 0));
}

TEST_F(CommonDialogDisplayTest, AColourTypedAsRedGreenAndBlue) {
  Person person("Color", [&](Person& p, HWND dlg) {
    p.Click(GetDlgItem(dlg, 707));
    p.Keys(dlg, {"End", "BackSpace", "BackSpace"});
    p.Type(dlg, "200\n");
  });
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(10, 20, 30);
  cc.Flags = CC_RGBINIT;
  BOOL ok = ChooseColorA(&cc);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(cc.rgbResult, RGB(10, 200, 30));
}

}  // namespace
