#pragma once
// A dialog with edit controls on an X11 display (an Xvfb of the tests'
// own), used as a person uses it: xdotool's clicks, drags and keys while
// the test's thread serves the dialog's messages, and xclip for another X11
// program's selections.
#include <signal.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/session/session.h"
#include "platform/testing/command_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/tests/edit_points.h"

namespace tqv::ui::testing {

using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

inline HWND g_dialog = nullptr;

// The thread's messages served (the dialog's keys through
// IsDialogMessageA) until done; false after ms.
inline bool Serve(const std::function<bool()>& done, int ms = 20000) {
  return tqv::testing::ServeUntil(
      done, [](MSG* m) { return g_dialog && IsWindow(g_dialog) && IsDialogMessageA(g_dialog, m); }, ms);
}

// An X tool run to its end while the thread serves its messages.
inline int RunTool(const std::vector<std::string>& argv) {
  pid_t pid = tqv::testing::Spawn(argv);
  if (pid < 0) return -2;
  int code = -1;
  if (!Serve([&] { return (code = tqv::testing::Reap(pid, false)) != -1; })) {
    kill(pid, SIGKILL);
    code = tqv::testing::Reap(pid, true);
  }
  return code;
}

inline std::string Text(HWND edit) {
  std::string s(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(edit, s.data(), static_cast<int>(s.size()))));
  return s;
}

inline std::pair<DWORD, DWORD> Sel(HWND edit) {
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return {a, b};
}

// A selection's text as another X11 program reads it (UTF-8).
inline std::string Selection(const char* which) {
  return tqv::testing::CommandOutput(std::string("timeout 10 xclip -o -selection ") + which + " 2>/dev/null");
}

enum : int { kSingle = 201, kMulti = 202, kOk = IDOK };

class EditDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    if (!tqv::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip is not installed";
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
  }
  void TearDown() override {
    if (g_dialog && IsWindow(g_dialog)) DestroyWindow(g_dialog);
    g_dialog = nullptr;
    Serve([] { return false; }, 50);
  }

  // A dialog with a single-line edit (its style added) and a multi-line
  // one, shown and painted on the server.
  HWND Open(const char* text, DWORD style = 0, const char* multi = "") {
    DialogTemplate t;
    t.caption = "Edit by hand";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.x = 20;
    t.y = 20;
    t.cx = 220;
    t.cy = 130;
    t.items = {
        MakeDialogItem("Edit", text, kSingle, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style, 10, 10, 200, 12),
        MakeDialogItem("Edit", multi, kMulti,
                       WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 10, 30,
                       200, 70),
        MakeDialogItem("Button", "OK", kOk, BS_DEFPUSHBUTTON | WS_TABSTOP, 160, 108, 50, 14),
    };
    g_dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    EXPECT_TRUE(Serve([] { return Person::Viewable(g_dialog); }));
    return GetDlgItem(g_dialog, kSingle);
  }

  static std::string Id(HWND h) { return Person::Id(h); }
  // EditPointAt in the dialog's own coordinates, as xdotool takes them.
  static POINT At(HWND edit, const std::string& rowText, size_t n, int row = 0) {
    return Person::InRoot(edit, tqv::ui::testing::EditPointAt(edit, rowText, n, row));
  }
  static std::vector<std::string> MoveTo(POINT p) {
    return {"mousemove", "--window", Id(g_dialog), std::to_string(p.x), std::to_string(p.y)};
  }
  // xdotool with the dialog focused first.
  static int Do(std::vector<std::string> steps) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", Id(g_dialog)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return RunTool(argv);
  }
  static int Click(POINT p, const std::string& button = "1") {
    auto steps = MoveTo(p);
    steps.insert(steps.end(), {"click", button});
    return Do(steps);
  }
  static int Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> steps{"key", "--delay", "40"};
    steps.insert(steps.end(), keys.begin(), keys.end());
    return Do(steps);
  }
  // Another X11 program takes the selection with this text (UTF-8).
  void Give(const char* which, const std::string& utf8) {
    std::string file = (machine_.root() / "selection.txt").string();
    std::ofstream(file, std::ios::binary) << utf8;
    ASSERT_EQ(RunTool({"xclip", "-i", "-selection", which, file}), 0);
    ASSERT_TRUE(Serve([&] { return Selection(which) == utf8; })) << which;
  }
  static bool SelIs(HWND edit, DWORD a, DWORD b) {
    return Serve([&] { return Sel(edit) == std::make_pair(a, b); }, 10000);
  }
  static bool TextIs(HWND edit, const std::string& text) {
    return Serve([&] { return Text(edit) == text; }, 10000);
  }

  tqv::testing::FreshMachine machine_;
};

}  // namespace tqv::ui::testing
