#pragma once
// What the display tests of windows' states and places share (with and
// without a window manager): a frame that records its system commands and
// WM_SIZE kinds, dialogs, the person's way into the system menu, and the
// window as the X server shows it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_server.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/controls.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/ui.h"

namespace tqv::ui::tests {

// Written on the test's thread; a person's thread reads only `commandCount`.
struct FrameSeen {
  std::vector<WPARAM> commands;  // WM_SYSCOMMAND other than the menu's keys and mouse
  std::vector<WPARAM> sizes;     // WM_SIZE kinds after the window was made
  bool refuseMaximize = false;   // the program keeps SC_MAXIMIZE from the default procedure
  std::atomic<int> commandCount{0};
  bool saved = false;  // Save was picked: the window's own drawing shows it
  std::atomic<int> longJobsDone{0};  // Open's long jobs that have returned
  void Reset() {
    commands.clear();
    sizes.clear();
    refuseMaximize = false;
    commandCount = 0;
    saved = false;
    longJobsDone = 0;
  }
};
inline FrameSeen g_frameSeen;

inline INT_PTR StateDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM);
inline DialogTemplate StationTools(const char* caption, DWORD style) {
  DialogTemplate t;
  t.caption = caption;
  t.style = style;
  t.cx = 160;
  t.cy = 60;
  t.items = {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 30, 50, 14),
             MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 70, 30, 50, 14)};
  return t;
}
inline INT_PTR ModalStationTools(const char* caption, HWND owner) {
  DialogTemplate t = StationTools(caption, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
  return DialogBoxIndirectParamA(nullptr, &t, owner, StateDialogProc, 0);
}

// What the window draws itself: a square in its client area (left of the
// list of AddBarsAndList), blue once Save was picked, else white.
inline const RECT kOwnSquare{10, 40, 90, 120};
inline constexpr COLORREF kSavedBlue = RGB(0, 0, 192);

// The menu bar's commands (AddBarsAndList): Open (201) is a long job that
// serves no messages for 3 s; Save (202) changes what the window draws and
// redraws it at once (UpdateWindow), as programs do after a command, then
// opens the dialog "Station tools".
inline LRESULT StateFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == 0 && lParam == 0) {
    if (LOWORD(wParam) == 201) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      ++g_frameSeen.longJobsDone;
    }
    if (LOWORD(wParam) == 202) {
      g_frameSeen.saved = true;
      RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      ModalStationTools("Station tools", hwnd);
    }
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(g_frameSeen.saved ? kSavedBlue : RGB(255, 255, 255));
    FillRect(dc, &kOwnSquare, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (msg == WM_SYSCOMMAND) {
    WPARAM c = wParam & 0xFFF0;
    if (c != SC_KEYMENU && c != SC_MOUSEMENU) {
      g_frameSeen.commands.push_back(c);
      ++g_frameSeen.commandCount;
    }
    if (c == SC_MAXIMIZE && g_frameSeen.refuseMaximize) return 0;
  }
  if (msg == WM_SIZE) g_frameSeen.sizes.push_back(wParam);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

inline INT_PTR StateDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wParam));
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class WindowStateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    WNDCLASSA wc{};
    wc.lpfnWndProc = StateFrameProc;
    wc.lpszClassName = "TqvStateFrame";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    g_frameSeen.Reset();
  }
  void TearDown() override {
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    Serve([] { return false; }, 50);
  }

  static const std::string& Display() { return tqv::testing::XvfbEnvironment::server.display; }

  // A shown top-level window of the recording class (sizes: its window rectangle).
  HWND Frame(const char* caption, DWORD style, int x, int y, int width, int height, HMENU menu = nullptr) {
    HWND w = CreateWindowExA(0, "TqvStateFrame", caption, style, x, y, width, height, nullptr, menu, nullptr, nullptr);
    made_.push_back(w);
    ShowWindow(w, SW_SHOW);
    return w;
  }
  // The kinds of WM_SIZE since the window was shown (the one of its making aside).
  std::vector<WPARAM> SizeKinds() const {
    std::vector<WPARAM> kinds;
    for (WPARAM k : g_frameSeen.sizes) {
      if (kinds.empty() || k != kinds.back()) kinds.push_back(k);
    }
    if (!kinds.empty() && kinds.front() == SIZE_RESTORED) kinds.erase(kinds.begin());
    return kinds;
  }
  std::vector<WPARAM> Commands() const { return g_frameSeen.commands; }

  // The thread's messages served as a program's loop serves them.
  bool Serve(const std::function<bool()>& done, int ms = 30000) {
    return tqv::testing::ServeUntil(done, [](MSG*) { return false; }, ms);
  }
  // Shown on the server and painted.
  bool Shown(HWND h) {
    return Serve([&] { return tqv::testing::Person::Viewable(h); }) && (Serve([] { return false; }, 200), true) &&
           tqv::display::Sync(5000);
  }
  static tqv::testing::Geometry OnServer(HWND h) {
    tqv::testing::Geometry g;
    std::string id = tqv::testing::Person::Id(h);
    if (id != "0") tqv::testing::WindowGeometry(Display(), std::stoul(id), &g);
    return g;
  }
  static std::vector<std::uint32_t> Pixels(HWND h) {
    int w = 0, hgt = 0;
    std::string id = tqv::testing::Person::Id(h);
    if (id == "0") return {};
    return tqv::testing::GrabWindow(Display(), std::stoul(id), &w, &hgt);
  }
  // Pixels that differ between two pictures of one window of that width,
  // those inside the rectangles `except` (window coordinates) aside.
  static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int width = 0,
                       const std::vector<RECT>& except = {}) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (width > 0) {
        POINT p{static_cast<LONG>(i % static_cast<size_t>(width)), static_cast<LONG>(i / static_cast<size_t>(width))};
        if (std::any_of(except.begin(), except.end(), [&](const RECT& r) { return PtInRect(&r, p) != FALSE; }))
          continue;
      }
      if (a[i] != b[i]) ++n;
    }
    return n;
  }

  // Alt+Space opens the system menu; true once it shows.
  static bool OpenSystemMenu(tqv::testing::Person& p, HWND w) {
    for (int i = 0; i < 3; ++i) {
      p.Keys(w, {"alt+space"});
      if (tqv::testing::WaitUntil(
              [] {
                HWND m = FindWindowA("TqvMenuWindow", nullptr);
                return m && tqv::testing::Person::Viewable(m);
              },
              6000)) {
        return true;
      }
    }
    return false;
  }
  // Whatever went wrong, no menu is left open for the test's thread.
  static void CloseMenus(tqv::testing::Person& p, HWND w) {
    for (int i = 0; i < 3 && FindWindowA("TqvMenuWindow", nullptr); ++i) {
      p.Keys(w, {"Escape"});
      tqv::testing::WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 2000);
    }
  }

  HWND ModelessDialog(const char* caption, DWORD style) {
    DialogTemplate t = StationTools(caption, style | WS_VISIBLE);
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, StateDialogProc, 0);
    made_.push_back(dlg);
    return dlg;
  }
  static INT_PTR ModalDialog(const char* caption, HWND owner) { return ModalStationTools(caption, owner); }

  // A menu bar (File: Open, Save), a tool bar of two buttons and a list of
  // rows below it.
  static void AddBarsAndList(HWND w) {
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 201, "&Open");
    AppendMenuA(file, MF_STRING, 202, "&Save");
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_STRING, 203, "&Help");
    SetMenu(w, bar);
    RECT c;
    GetClientRect(w, &c);
    HWND tools = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, c.right, 28, w,
                                 reinterpret_cast<HMENU>(301), nullptr, nullptr);
    TBBUTTON buttons[2] = {};
    for (int i = 0; i < 2; ++i) {
      buttons[i].iBitmap = i;
      buttons[i].idCommand = 201 + i;
      buttons[i].fsState = TBSTATE_ENABLED;
      buttons[i].fsStyle = TBSTYLE_BUTTON;
    }
    SendMessageA(tools, TB_ADDBUTTONSA, 2, reinterpret_cast<LPARAM>(buttons));
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 100, 32,
                                c.right - 104, c.bottom - 36, w, reinterpret_cast<HMENU>(302), nullptr, nullptr);
    for (int i = 1; i <= 12; ++i) {
      std::string row = "Station " + std::to_string(i);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
  }

  tqv::testing::FreshMachine machine_;
  std::vector<HWND> made_;
};

// The windows at a person's desktop: once without a window manager and once
// under openbox as a person's desktop has it (parameter true; skipped
// without openbox).
//   INSTANTIATE_TEST_SUITE_P(Desktop, MyTest, ::testing::Values(false, true), DesktopFixture::Name);
class DesktopFixture : public WindowStateFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // A derived SetUp calls this first and returns when IsSkipped().
  void SetUp() override {
    if (!tqv::testing::XvfbEnvironment::skip.empty()) GTEST_SKIP() << tqv::testing::XvfbEnvironment::skip;
    std::string why;
    if (UnderWindowManager() && !tqv::testing::StartDesktopWindowManager(Display(), machine_.root(), &wm_, &why))
      GTEST_SKIP() << why;
    WindowStateFixture::SetUp();
  }
  void TearDown() override {
    WindowStateFixture::TearDown();
    tqv::testing::StopWindowManager(&wm_);
  }
  static bool UnderWindowManager() { return GetParam(); }
  static unsigned long ServerId(HWND h) { return std::stoul(tqv::testing::Person::Id(h)); }
  // Shown on the server (and, under a window manager, managed by it).
  bool Up(HWND h) {
    char title[256] = "";
    GetWindowTextA(h, title, sizeof(title));
    return Shown(h) && Serve([&] { return tqv::testing::WaitForStackedWindow(Display(), title, 0) == ServerId(h); });
  }

 public:
  static std::string Name(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
  }

 protected:
  tqv::testing::WindowManager wm_;
};

}  // namespace tqv::ui::tests
