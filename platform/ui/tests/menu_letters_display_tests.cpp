// Menu letters on the display, without a window manager and under openbox
// (those cases skip without it): in an open menu a letter that marks one
// item runs it at once; a letter several items share moves the selection
// to the next of them, round the menu, and runs none until Enter. Skipped
// without Xvfb or xdotool.
#include <gtest/gtest.h>

#include "platform/ui/tests/window_state_fixture.h"

namespace {

using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
using namespace tqv::ui::tests;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// A recording window's menus: the letters as its menu texts mark them.
enum : UINT {
  kSaveAs = 401, kPrint, kExport, kComment, kHeader, kClose,
  kZoomIn = 411, kZoomOut, kZoom, kStart, kTrigger, kGoToTime, kGrid, kMeasure, kEqual, kLarger, kSmaller,
};

std::vector<UINT> g_commands;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && lParam == 0) {
    g_commands.push_back(LOWORD(wParam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A pop-up menu of the items (a separator where the text is empty).
HMENU Popup(const std::vector<std::pair<UINT, const char*>>& items) {
  HMENU menu = CreatePopupMenu();
  for (const auto& [id, text] : items) AppendMenuA(menu, *text ? MF_STRING : MF_SEPARATOR, id, *text ? text : nullptr);
  return menu;
}

HMENU RecordingMenus() {
  HMENU file = Popup({{kSaveAs, "Save &as..."}, {kPrint, "&Print..."}, {kExport, "&Export values..."},
                      {kComment, "&Comment..."}, {kHeader, "&Header..."}, {0, ""}, {kClose, "&Close"}});
  HMENU view = Popup({{kZoomIn, "Zoom &in"}, {kZoomOut, "Zoom &out"}, {kZoom, "&Zoom..."}, {kStart, "&Start"},
                      {kTrigger, "Go to &trigger"}, {kGoToTime, "Go to ti&me..."}, {0, ""}, {kGrid, "&Grid"},
                      {kMeasure, "&Measure"}, {kEqual, "&Equal scale"}, {0, ""}, {kLarger, "&Larger curve area"},
                      {kSmaller, "&Smaller curve area"}});
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "&View");
  return bar;
}

class MenuLettersDisplayTest : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    if (IsSkipped()) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TqvRecordingWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassA(&wc);
    g_commands.clear();
  }
};

TEST_P(MenuLettersDisplayTest, ALetterOfOneItemRunsItAndASharedLetterOnlyMovesTheSelection) {
  HWND w = CreateWindowExA(0, "TqvRecordingWindow", "[1]   Station: NORTH SUBS", WS_OVERLAPPEDWINDOW, 40, 60, 600,
                           400, nullptr, RecordingMenus(), nullptr, nullptr);
  made_.push_back(w);
  ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(Shown(w));
  struct Case {
    std::vector<std::string> keys;
    std::vector<UINT> runs;
  };
  const std::vector<Case> cases = {
      // One item marks the letter: it runs at once.
      {{"alt+v", "t"}, {kTrigger}},
      {{"alt+v", "z"}, {kZoom}},
      // Two share it: each press goes on to the next, Enter runs the one selected.
      {{"alt+v", "m", "Return"}, {kGoToTime}},
      {{"alt+v", "m", "m", "Return"}, {kMeasure}},
      {{"alt+v", "m", "m", "m", "Return"}, {kGoToTime}},
      {{"alt+v", "s", "s", "Return"}, {kSmaller}},
      {{"alt+v", "s", "Escape"}, {}},
      {{"alt+f", "c", "c", "Return"}, {kClose}},
      {{"alt+f", "c", "Return"}, {kComment}},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const std::string& k : c.keys) keys += k + " ";
    SCOPED_TRACE(keys);
    g_commands.clear();
    // After the case's keys the person zooms in (its letter is the only
    // one): once that has run, everything typed before it was handled.
    Person person([&](Person& p) {
      p.Keys(w, c.keys);
      WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 10000);
      p.Keys(w, {"alt+v", "i"});
      WaitUntil([] { return !FindWindowA("TqvMenuWindow", nullptr); }, 10000);
      CloseMenus(p, w);
    });
    auto ended = [] { return !g_commands.empty() && g_commands.back() == kZoomIn; };
    Serve(ended, 60000);
    person.Join();
    ASSERT_TRUE(ended()) << "the keys after the case did not zoom in";
    g_commands.pop_back();
    EXPECT_EQ(g_commands, c.runs);
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, MenuLettersDisplayTest, ::testing::Values(false, true), DesktopFixture::Name);

}  // namespace
