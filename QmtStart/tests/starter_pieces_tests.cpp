// The starters' debug log, splash window and hand-over atom, in-process.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "QmtStart/starterlib/SecondStart.h"
#include "QmtStart/starterlib/StarterDebugLog.h"
#include "QmtStart/starterlib/StarterMessages.h"
#include "QmtStart/starterlib/StarterSplash.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/gdi/record.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui.h"

namespace starter {
namespace {

class StarterPiecesTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
  }
  void TearDown() override { tqv::session::ResetForTests(); }

  static void SetDebug(const char* value) {
    CReg krt;
    ASSERT_EQ(krt.Create(krt::kKrtKey), ERROR_SUCCESS);
    if (value)
      krt.SetString(value, "Debug");
    else
      krt.DeleteValue("Debug");
  }
  std::filesystem::path Temp() const { return machine_.driveC() / "Temp"; }
  static std::string CurrentDirectory() {
    char dir[1024] = {};
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir, n);
  }
  static std::string TempPath() {
    char dir[1024] = {};
    DWORD n = GetTempPathA(sizeof dir, dir);
    return std::string(dir, n);
  }
  // Serves the thread's messages for ms.
  static void Serve(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  static std::vector<std::string> Texts(HWND hwnd) {
    std::vector<std::string> texts;
    for (const auto& r : tqv::ui::LastDrawing(hwnd))
      if (!r.text.empty()) texts.push_back(r.text);
    return texts;
  }
};

TEST_F(StarterPiecesTest, DebugLogWritesOnlyWhenDebugIsYesInAnyCase) {
  struct Case {
    const char* debug;  // null: no value
    bool on;
  };
  for (const Case& c : {Case{"yes", true}, Case{"YES", true}, Case{"Yes", true}, Case{"YES2", false},
                        Case{"no", false}, Case{nullptr, false}}) {
    std::filesystem::remove(Temp() / kFrameLogName);
    SetDebug(c.debug);
    {
      CStarterDebugLog log(kFrameLogName);
      log.Write("In CQMTStarterFrame::Init\r\n");
      log.Write("second\r\n");
      EXPECT_EQ(log.IsOn(), c.on) << (c.debug ? c.debug : "missing");
    }
    EXPECT_EQ(std::filesystem::exists(Temp() / kFrameLogName), c.on) << (c.debug ? c.debug : "missing");
    // Making a log makes the temporary folder the current directory.
    EXPECT_EQ(CurrentDirectory() + "\\", TempPath());
  }
}

TEST_F(StarterPiecesTest, DebugLogsAccumulateAndWorkersShareOneFile) {
  SetDebug("yes");
  {
    CStarterDebugLog one(kHandlerLogName);
    CStarterDebugLog two(kHandlerLogName);
    one.Write("In ThreadEntry\r\n");
    two.Write("In ThreadEntry\r\n");
  }
  {
    CStarterDebugLog again(kHandlerLogName);
    again.Write("Initiate QMT OK...\r\n");
  }
  EXPECT_EQ(tqv::testing::ReadFile(Temp() / kHandlerLogName),
            "In ThreadEntry\r\nIn ThreadEntry\r\nInitiate QMT OK...\r\n");
}

TEST_F(StarterPiecesTest, MissingSplashWaitIsWrittenAs45) {
  EXPECT_EQ(ReadSplashWait(), 45u);
  CReg krt;
  ASSERT_EQ(krt.Open(krt::kKrtKey), ERROR_SUCCESS);
  DWORD value = 0;
  ASSERT_EQ(krt.QueryDWORD(value, "SplashWait"), ERROR_SUCCESS);
  EXPECT_EQ(value, 45u);
  krt.SetDWORD(3, "SplashWait");
  EXPECT_EQ(ReadSplashWait(), 3u);
}

TEST_F(StarterPiecesTest, SplashShowsItsTextsAndClosesAtTheFirstCheckAfterTheToolWindow) {
  CStarterSplash* splash = CStarterSplash::Show("C:/Projects/Demo", QmtStartSplashVariant(45), nullptr);
  ASSERT_NE(splash, nullptr);
  HWND hwnd = splash->Window();
  EXPECT_EQ(splash->AwaitedTitle(), "C:/Projects/Demo - Qumetra");
  RECT r;
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 510);
  EXPECT_GE(r.bottom - r.top, kSplashTextY + 16);  // the texts at y 310 are on the picture
  Serve(450);
  EXPECT_EQ(Texts(hwnd), std::vector<std::string>{"Initializing Client..."});
  Serve(4000);
  // Timer 4 drew the progress text at 1.2 s; timer 6 appended a dot each second since.
  EXPECT_EQ(splash->ProgressText().rfind("Initializing Database...", 0), 0u) << splash->ProgressText();
  EXPECT_EQ(Texts(hwnd), std::vector<std::string>{splash->ProgressText()});
  const std::string png = (machine_.root() / "splash.png").string();
  ASSERT_TRUE(tqv::ui::SaveWindowPng(hwnd, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) tqv::ui::SaveWindowPng(hwnd, keep);

  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "FakeTool";
  RegisterClassA(&wc);
  HWND tool = CreateWindowExA(0, "FakeTool", "C:/Projects/Demo - Qumetra", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tool, nullptr);
  Serve(250);  // checks every 200 ms
  EXPECT_FALSE(IsWindow(hwnd));
  DestroyWindow(tool);
}

TEST_F(StarterPiecesTest, SplashGivesUpAfterTimerFive) {
  SplashVariant variant = QmtStarterSplashVariant();
  variant.timer5Ms = 300;
  CStarterSplash* splash = CStarterSplash::Show("Nobody", variant, nullptr);
  ASSERT_NE(splash, nullptr);
  HWND hwnd = splash->Window();
  Serve(200);
  EXPECT_TRUE(IsWindow(hwnd));
  Serve(300);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(StarterPiecesTest, HandedOverAtomIsReadAndDeleted) {
  ATOM atom = GlobalAddAtomA("123 C:\\Projects\\Demo");
  EXPECT_EQ(TakeHandedOverText(static_cast<LPARAM>(atom) << 16), "123 C:\\Projects\\Demo");
  EXPECT_EQ(GlobalFindAtomA("123 C:\\Projects\\Demo"), 0);
  // Nothing is running: this start goes on.
  EXPECT_EQ(HandOverToRunningStarter(kQmtStartTitle, "1 x"), HandOver::kNoneRunning);
}

// The running starter answers the hand-over: 1 takes the command line; a
// starter that was ending answers 0 and is gone after, and this start then
// goes on itself, its atom deleted.
TEST_F(StarterPiecesTest, AHandOverTheRunningStarterDoesNotTakeLeavesThisStartToRunIt) {
  // What the running starter does with the hand-over.
  enum class Does { kTakes, kEndsWithoutTaking, kTakesAndEndsBeforeAnswering };
  struct Case {
    Does does;
    HandOver expected;
  };
  static Does does = Does::kTakes;
  WNDCLASSA wc;
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg != WM_QMT_NEW_STARTER) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (does != Does::kEndsWithoutTaking) TakeHandedOverText(lParam);
    if (does == Does::kTakes) return 1;
    DestroyWindow(hwnd);  // ending: the window goes, the answer is not "taken"
    return 0;
  };
  wc.lpszClassName = "FakeStarter";
  RegisterClassA(&wc);
  // A command the running starter took is not run a second time here, even
  // when its answer did not come.
  for (const Case c : {Case{Does::kTakes, HandOver::kHandedOver}, Case{Does::kEndsWithoutTaking, HandOver::kNoneRunning},
                       Case{Does::kTakesAndEndsBeforeAnswering, HandOver::kHandedOver}}) {
    does = c.does;
    HWND running = CreateWindowExA(0, "FakeStarter", kQmtStartTitle, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(HandOverToRunningStarter(kQmtStartTitle, "7 C:\\Projects\\Demo"), c.expected) << static_cast<int>(c.does);
    EXPECT_EQ(GlobalFindAtomA("7 C:\\Projects\\Demo"), 0) << static_cast<int>(c.does);
    DestroyWindow(running);
  }
}

}  // namespace
}  // namespace starter
