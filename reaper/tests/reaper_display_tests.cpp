// Reaper's window on a real X11 display (an Xvfb of the test's own), driven
// by a person's keys and clicks: the focus marks of its graphical buttons
// follow Tab, its boxes open centred on it, and the File column shows the
// programs' names, can be widened and grows with the window.
#include <atomic>
#include <chrono>
#include <memory>

#include "platform/gdi/record.h"
#include "platform/testing/test_files.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/tests/display_person.h"
#include "reaper/ProcessWindow.h"
#include "reaper/tests/reaper_fixture.h"

namespace reaper::testing {
namespace {

using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The list's column clicks as its window is told of them.
int g_columnClicks = 0;
WNDPROC g_formProc = nullptr;
LRESULT CountingColumnClicks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == LVN_COLUMNCLICK) ++g_columnClicks;
  return CallWindowProcA(g_formProc, hwnd, msg, wParam, lParam);
}

class ReaperDisplayTest : public ReaperTest {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    ReaperTest::SetUp();
    program_ = C() / "Reaper";
    tqv::testing::WriteFile(program_ / "KillList.TXT", "QmtClient.exe\r\n[KRT_FILES]\r\nKelcom.exe\r\n");
    Dummy(C() / "Qmt" / "QmtClient");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", "C:\\Qmt\\QmtEnv.ini");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir", "C:\\KRT");
  }
  // Serves the thread's messages as Reaper's loop does until done.
  bool Serve(const std::function<bool()>& done, int ms = 10000) {
    return tqv::testing::ServeUntil(
        done, [&](MSG* m) { return IsWindow(form_->Window()) && IsDialogMessageA(form_->Window(), m); }, ms);
  }
  HWND Item(int id) const { return GetDlgItem(form_->Window(), id); }
  // A control's pixels as the screen shows them.
  std::vector<std::uint32_t> OnScreen(HWND control) const {
    int w = 0, h = 0;
    std::vector<std::uint32_t> all = tqv::testing::GrabWindow(
        XvfbEnvironment::server.display, std::stoul(Person::Id(form_->Window())), &w, &h);
    RECT c;
    GetClientRect(control, &c);
    POINT at = Person::InRoot(control, POINT{0, 0});
    std::vector<std::uint32_t> out;
    for (int y = at.y; y < at.y + c.bottom && y < h; ++y) {
      for (int x = at.x; x < at.x + c.right && x < w; ++x) out.push_back(all[static_cast<size_t>(y) * w + x]);
    }
    return out;
  }

  std::filesystem::path program_;
  ReaperState state_;
  std::unique_ptr<CProcessWindow> form_;
};

// With a listed program running, Terminate all has the focus and shows the
// mark; Tab hands focus and mark to Refresh list, and the form's repaint
// under the buttons that changed does not take the focus back.
TEST_F(ReaperDisplayTest, TabMovesTheFocusMarkAlongTheGraphicalButtons) {
  Start("C:\\Qmt\\QmtClient");
  form_ = std::make_unique<CProcessWindow>(state_, program_.string());
  ASSERT_TRUE(form_->Create());
  form_->Load("");
  HWND kill = Item(kKillId), refresh = Item(kRefreshId);
  ASSERT_TRUE(Serve([&] { return Person::Viewable(form_->Window()) && GetFocus() == kill; }));
  std::vector<std::uint32_t> killMarked, refreshPlain;
  auto last = std::chrono::steady_clock::now();
  auto every50Ms = [&] {
    if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
    last = std::chrono::steady_clock::now();
    return true;
  };
  ASSERT_TRUE(Serve([&] {
    if (!every50Ms()) return false;
    killMarked = OnScreen(kill);
    refreshPlain = OnScreen(refresh);
    return !killMarked.empty() && !refreshPlain.empty();
  }));
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(form_->Window()), "key", "Tab"}), 0);
  EXPECT_TRUE(Serve([&] {
    return every50Ms() && GetFocus() == refresh && OnScreen(refresh) != refreshPlain && OnScreen(kill) != killMarked;
  })) << "the mark did not move from Terminate all to Refresh list";
  // Some more repaints later the focus is still there.
  Serve([] { return false; }, 500);
  EXPECT_EQ(GetFocus(), refresh);
}

// Terminate all clicked: the "Info" box that closes it opens centred on
// the window, as the person sees it on the screen.
TEST_F(ReaperDisplayTest, TheInfoBoxOpensCentredOnTheWindow) {
  Dummy(C() / "KRT" / "Kelcom");  // every listed file is there: no box says one is missing
  Start("C:\\Qmt\\QmtClient");
  form_ = std::make_unique<CProcessWindow>(state_, program_.string());
  ASSERT_TRUE(form_->Create());
  form_->Load("");
  tqv::ui::automation::End();  // the person answers the box
  HWND window = form_->Window();
  ASSERT_TRUE(Serve([&] { return Person::Viewable(window) && GetFocus() == Item(kKillId); }));
  tqv::testing::Geometry form, box;
  std::atomic<bool> seen{false};
  Person person([&](Person& p) {
    p.Click(Item(kKillId));
    HWND info = p.WaitForWindow("Info");
    if (!info) return;
    const std::string& display = XvfbEnvironment::server.display;
    seen = tqv::testing::WindowGeometry(display, std::stoul(Person::Id(window)), &form) &&
           tqv::testing::WindowGeometry(display, std::stoul(Person::Id(info)), &box);
    p.Keys(info, {"Return"});
  });
  Serve([&] { return seen.load() && !FindWindowA(nullptr, "Info"); }, 30000);
  person.Join();
  ASSERT_TRUE(seen.load());
  EXPECT_NEAR(box.x + box.width / 2, form.x + form.width / 2, 1) << "box " << box.x << "+" << box.width << ", window "
                                                                  << form.x << "+" << form.width;
  EXPECT_NEAR(box.y + box.height / 2, form.y + form.height / 2, 1);
}

// Every button shows its whole caption inside its face, and a file longer
// than the File column ends in "..." inside the list, where it is seen.
TEST_F(ReaperDisplayTest, TheButtonsShowTheirWholeCaptionsAndALongFileEndsInDots) {
  const std::string folder = "C:\\Qumetra installation of the substation tools\\Parameter tools";
  SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", folder + "\\QmtEnv.ini");
  Dummy(C() / "Qumetra installation of the substation tools" / "Parameter tools" / "QmtClient");
  Start(folder + "\\QmtClient");
  form_ = std::make_unique<CProcessWindow>(state_, program_.string());
  ASSERT_TRUE(form_->Create());
  form_->Load("");
  HWND list = Item(kListId);
  ASSERT_TRUE(Serve([&] { return Person::Viewable(form_->Window()) && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  int w = 0, h = 0;
  std::vector<std::uint32_t> all;
  auto dark = [&](int x, int y) {
    const std::uint32_t p = all[static_cast<size_t>(y) * w + x];
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100;
  };
  // The columns of a band of rows (the window's coordinates) where dark
  // (text) pixels are: the first and the last, -1 when none.
  auto inked = [&](const RECT& band) {
    std::pair<int, int> out{-1, -1};
    for (int x = band.left; x < band.right; ++x) {
      for (int y = band.top; y < band.bottom; ++y) {
        if (!dark(x, y)) continue;
        if (out.first < 0) out.first = x;
        out.second = x;
        break;
      }
    }
    return out;
  };
  auto place = [&](HWND control) {
    RECT c;
    GetClientRect(control, &c);
    POINT at = Person::InRoot(control, POINT{0, 0});
    return RECT{at.x, at.y, at.x + c.right, at.y + c.bottom};
  };
  // The screen once the row and the buttons are painted.
  ASSERT_TRUE(Serve([&] {
    all = tqv::testing::GrabWindow(XvfbEnvironment::server.display, std::stoul(Person::Id(form_->Window())), &w, &h);
    if (all.empty()) return false;
    const RECT row = place(list);
    return inked(RECT{row.left, row.top + 20, row.right, row.top + 34}).first >= 0;
  }));
  // The focused button (Terminate all, with a listed program running)
  // frames its caption: no letter touches the frame.
  ASSERT_EQ(GetFocus(), Item(kKillId));
  for (int id : {kKillId, kRefreshId, kCloseId}) {
    SCOPED_TRACE(id);
    const RECT face = place(Item(id));
    // The caption's band: the face's lowest 19 rows, edges aside.
    const RECT band{face.left + 1, face.bottom - 19, face.right - 1, face.bottom - 2};
    std::vector<int> lines;  // the columns dark from the band's top to its bottom, but for a row or two
    for (int x = band.left; x < band.right; ++x) {
      int n = 0;
      for (int y = band.top; y < band.bottom; ++y) n += dark(x, y) ? 1 : 0;
      if (n >= 10) lines.push_back(x);
    }
    const auto ink = inked(band);
    ASSERT_GE(ink.first, 0) << "no caption";
    if (id != kKillId) {
      EXPECT_GT(ink.first, face.left + 2) << "cut at the left";
      EXPECT_LT(ink.second, face.right - 3) << "cut at the right";
      continue;
    }
    ASSERT_GE(lines.size(), 2u) << "the focus frame";
    const int left = lines.front(), right = lines.back();
    // The frame's own rows: those dark across it.
    std::vector<int> rows;
    for (int y = band.top; y < band.bottom; ++y) {
      int n = 0;
      for (int x = left; x <= right; ++x) n += dark(x, y) ? 1 : 0;
      if (n >= right - left - 2) rows.push_back(y);
    }
    ASSERT_GE(rows.size(), 2u) << "the focus frame";
    for (int y = rows.front() + 1; y < rows.back(); ++y) {
      EXPECT_FALSE(dark(left + 1, y)) << "a letter touches the frame's left at row " << y;
      EXPECT_FALSE(dark(right - 1, y)) << "a letter touches the frame's right at row " << y;
    }
  }
  // The row's File text in the part of the list that shows.
  const RECT shown = place(list);
  const int firstWidth = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
  const auto ink = inked(RECT{shown.left + firstWidth + 2, shown.top + 20, shown.right, shown.top + 34});
  ASSERT_GE(ink.first, 0);
  EXPECT_LT(ink.second, shown.right - 3) << "cut at the list's edge";
  EXPECT_GT(ink.second, shown.right - 20) << "the dots end where the column is cut";
}

// Two listed programs deep in a long folder: the File column, too narrow
// for the paths, shows each path's end (the program's name). The person
// drags the divider after PID to the right: the column widens and nothing
// is sorted (a click on PID next sorts descending, as a first click does).
// The person makes the window wider: the File column takes the new room.
TEST_F(ReaperDisplayTest, TheFileColumnShowsTheProgramAndIsWidenedByItsDivider) {
  const std::string folder = "C:\\Qumetra installation of the substation tools\\Parameter tools";
  SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", folder + "\\QmtEnv.ini");
  Dummy(C() / "Qumetra installation of the substation tools" / "Parameter tools" / "QmtClient");
  Start(folder + "\\QmtClient");
  Start(folder + "\\QmtClient");
  form_ = std::make_unique<CProcessWindow>(state_, program_.string());
  ASSERT_TRUE(form_->Create());
  form_->Load("");
  HWND window = form_->Window(), list = Item(kListId);
  ASSERT_TRUE(Serve([&] { return Person::Viewable(window) && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
  std::vector<std::string> shown;
  ASSERT_TRUE(Serve([&] {
    shown.clear();
    // What the list draws as it stands (a paint of its own, recorded).
    SendMessageA(list, WM_PAINT, 0, 0);
    for (const tqv::gdi::Record& r : tqv::ui::LastDrawing(list))
      if (r.op == tqv::gdi::Op::Text && r.text.rfind("C:", 0) == 0) shown.push_back(r.text);
    return shown.size() == 2;
  }));
  // Each path's last part, the program's file, ends what the row shows.
  char full[MAX_PATH] = {};
  LVITEMA sub{};
  sub.iSubItem = 1;
  sub.pszText = full;
  sub.cchTextMax = sizeof full;
  SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&sub));
  const std::string program = std::string(full).substr(std::string(full).rfind('\\'));
  ASSERT_EQ(program.rfind("\\QmtClient", 0), 0u) << full;
  for (const std::string& text : shown) {
    EXPECT_NE(text.find("..."), std::string::npos) << text;
    EXPECT_TRUE(text.size() > program.size() && text.substr(text.size() - program.size()) == program) << text;
  }

  // The divider after PID, dragged 60 pixels to the right: the column is
  // wider and the list told its window of no column click (which sorts).
  g_columnClicks = 0;
  g_formProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingColumnClicks)));
  const int pidWidth = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
  const POINT divider = Person::InRoot(list, POINT{pidWidth, 10});
  const std::string id = Person::Id(window);
  std::atomic<bool> dragged{false};
  Person person([&](Person&) {
    Person::Run({"xdotool", "mousemove", "--window", id, std::to_string(divider.x), std::to_string(divider.y),
                 "mousedown", "1"});
    for (int dx : {20, 40, 60})
      Person::Run({"xdotool", "mousemove", "--window", id, std::to_string(divider.x + dx), std::to_string(divider.y)});
    Person::Run({"xdotool", "mouseup", "1"});
    dragged = true;
  });
  EXPECT_TRUE(Serve([&] {
    return dragged.load() && SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) == pidWidth + 60 && GetCapture() == nullptr;
  }, 30000)) << SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0);
  person.Join();
  EXPECT_EQ(g_columnClicks, 0);
  // A click on the File title is a column click.
  const int file = Person::InRoot(list, POINT{pidWidth + 60 + 30, 10}).x;
  Person clicker([&](Person& p) { p.ClickAt(window, POINT{file, divider.y}); });
  EXPECT_TRUE(Serve([&] { return g_columnClicks == 1; }, 20000)) << g_columnClicks;
  clicker.Join();

  // The window made 200 pixels wider: the list and its File column with
  // it, which takes the list's whole width beside PID.
  RECT outer, before;
  GetWindowRect(window, &outer);
  GetClientRect(list, &before);
  ASSERT_EQ(Person::Run({"xdotool", "windowsize", id, std::to_string(outer.right - outer.left + 200),
                         std::to_string(outer.bottom - outer.top)}),
            0);
  RECT client{};
  EXPECT_TRUE(Serve([&] {
    GetClientRect(list, &client);
    return client.right >= before.right + 150 &&
           SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) + SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0) == client.right;
  }, 20000)) << "the list " << client.right << " wide (" << before.right << " before), File "
             << SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0);
}

}  // namespace
}  // namespace reaper::testing
