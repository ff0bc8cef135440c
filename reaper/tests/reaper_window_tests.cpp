// Reaper's windows in-process, driven by the toolkit's automation: the
// list, the buttons, the debug key, the all-processes window, sorting, the
// tool tip, the not-installed notice, the layout and the unattended run.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/gdi/record.h"
#include "platform/ui/snapshot.h"
#include "reaper/CommandLine.h"
#include "reaper/ProcessWindow.h"
#include "reaper/Twips.h"
#include "reaper/tests/reaper_fixture.h"

namespace reaper::testing {
namespace {

using tqv::ui::automation::Pump;

// A fixture that writes a KillList.TXT into the program folder naming QmtClient and Hexmire for
// the parameter tool and Kelcom for the configuration tool, and places their dummy programs.
// Install writes the registry values that make C:\Qmt and C:\KRT the tool folders. Tests that skip
// Install run with neither tool key present.
class WindowTest : public ReaperTest {
 protected:
  void SetUp() override {
    ReaperTest::SetUp();
    program_ = C() / "Reaper";
    // The list is read from the folder given to CProcessWindow, so a test can rewrite it before
    // Open.
    tqv::testing::WriteFile(program_ / "KillList.TXT", "QmtClient.exe\r\nHexmire.exe\r\n[KRT_FILES]\r\nKelcom.exe\r\n");
    for (const char* name : {"QmtClient", "Hexmire"}) Dummy(C() / "Qmt" / name);
    Dummy(C() / "KRT" / "Kelcom");
  }
  void Install() {
    // The parameter tool's folder becomes the part of this path before its last backslash, C:\Qmt.
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", "C:\\Qmt\\QmtEnv.ini");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir", "C:\\KRT");
  }
  // The window loaded with a command line (Pump serves its messages).
  CProcessWindow& Open(const std::string& commandLine = "") {
    // The window works on state_ itself: tests set and read state_.debugMode after Open and the
    // window follows it.
    form_ = std::make_unique<CProcessWindow>(state_, program_.string());
    EXPECT_TRUE(form_->Create());
    // Load takes the command line: a valid delay such as "1.5" runs unattended, and a refused one
    // ends the program.
    form_->Load(commandLine);
    Pump();
    return *form_;
  }
  HWND Item(int id) const { return GetDlgItem(form_->Window(), id); }
  // Reads status bar panel i into a 64-byte buffer: panel 0 holds the date, 1 the OS and 2 the
  // mode.
  std::string Panel(int i) const {
    char text[64] = {};
    SendMessageA(Item(kStatusId), SB_GETTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Each row as its column texts, the PID first and then the file.
  std::vector<std::vector<std::string>> Rows() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& item : tqv::ui::automation::Items(Item(kListId))) out.push_back(item.columns);
    return out;
  }
  // The list's tool is registered on the main window with the list's handle as its id, so hwnd and
  // uId select its text.
  std::string ToolTip() const {
    char text[MAX_PATH] = {};
    TOOLINFOA tool;
    tool.hwnd = form_->Window();
    tool.uId = reinterpret_cast<UINT_PTR>(Item(kListId));
    tool.lpszText = text;
    SendMessageA(form_->ToolTips(), TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    return text;
  }
  // Forces a full paint of the window and serves the messages it leaves.
  void Repaint() {
    InvalidateRect(form_->Window(), nullptr, TRUE);
    UpdateWindow(form_->Window());
    Pump();
  }
  // Serves messages until the condition holds (at most 10 s).
  template <class Condition>
  bool PumpUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition() && std::chrono::steady_clock::now() < end) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked once more after the loop, so a condition met right at the deadline still counts.
    return condition();
  }
  // The control's place in twips, the unit all layout checks use.
  TwipsRect Place(int id) const { return PlaceOf(Item(id)); }

  std::filesystem::path program_;
  ReaperState state_;
  std::unique_ptr<CProcessWindow> form_;
};

// With nothing to end, Terminate all is disabled and Exit has the focus. The column widths come
// from the list width div 10: a div of 301 gives 602 and 2408 twips.
TEST_F(WindowTest, WithoutListedProcessesTheListIsEmptyAndExitHasTheFocus) {
  Install();
  Open();
  HWND form = form_->Window();
  EXPECT_TRUE(IsWindowVisible(form));
  char title[128] = {};
  GetWindowTextA(form, title, sizeof title);
  EXPECT_EQ(std::string(title), "Process Cleanup on " + tqv::process::ComputerName());
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(IsWindowEnabled(Item(kKillId)));
  Repaint();
  EXPECT_EQ(GetFocus(), Item(kCloseId));
  EXPECT_EQ(Panel(1), "OS: WinNT");
  EXPECT_EQ(Panel(2), "Mode: Normal");
  EXPECT_EQ(Panel(0).size(), 10u);  // the date
  // Columns of (list width div 10) x 2 and x 8 twips.
  EXPECT_EQ(SendMessageA(Item(kListId), LVM_GETCOLUMNWIDTH, 0, 0), ToPixels(602));
  EXPECT_EQ(SendMessageA(Item(kListId), LVM_GETCOLUMNWIDTH, 1, 0), ToPixels(2408));
  // Clicking Exit destroys the window.
  tqv::ui::automation::Click(Item(kCloseId));
  EXPECT_FALSE(IsWindow(form));
}

// Exit has the focus with an empty list: its picture (an open door, drawn
// in brown) stays above the caption and the focus frame around it (black).
TEST_F(WindowTest, TheExitPictureStaysAboveItsCaptionAndFocusFrame) {
  Install();
  Open();
  Repaint();
  ASSERT_EQ(GetFocus(), Item(kCloseId));
  const tqv::gdi::Pixels all = tqv::ui::RenderWindow(form_->Window());
  RECT window, button;
  GetWindowRect(form_->Window(), &window);
  GetWindowRect(Item(kCloseId), &button);
  // lowestDoor is the lowest row with a door colour and highestBlack the highest black row, both
  // counted from the button's top. 1 << 20 exceeds any button height, so a button without black
  // cannot fail the check.
  int lowestDoor = -1, highestBlack = 1 << 20;
  for (int y = button.top; y < button.bottom; ++y) {
    for (int x = button.left; x < button.right; ++x) {
      // The rendering is indexed from the window's top left, so screen coordinates are shifted by
      // the window's corner; the mask drops the top byte.
      const std::uint32_t v = all.at(x - window.left, y - window.top) & 0xFFFFFF;
      if (v == 0x965A28 || v == 0x402000) lowestDoor = std::max(lowestDoor, y - button.top);
      if (v == 0x000000) highestBlack = std::min(highestBlack, y - button.top);
    }
  }
  ASSERT_GE(lowestDoor, 0) << "no door drawn";
  EXPECT_LT(lowestDoor, highestBlack) << "the picture reaches into the caption's band";
}

// Two listed processes enable Terminate all and give it the focus. Its click ends both, shows the
// refresh box, empties the list and disables the button. A process started afterwards appears only
// after Refresh list.
TEST_F(WindowTest, TerminateAllEndsTheListedProcessesAndAsksForARefresh) {
  Install();
  const DWORD client = Start("C:\\Qmt\\QmtClient");
  const DWORD kelcom = Start("C:\\KRT\\Kelcom");
  Open();
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(IsWindowEnabled(Item(kKillId)));
  Repaint();
  EXPECT_EQ(GetFocus(), Item(kKillId));
  tqv::ui::automation::Click(Item(kKillId));
  EXPECT_TRUE(Ended(client));
  EXPECT_TRUE(Ended(kelcom));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Info: Refresh list by clicking on the \"Refresh button\""});
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(IsWindowEnabled(Item(kKillId)));
  const DWORD again = Start("C:\\Qmt\\Hexmire");
  EXPECT_TRUE(Rows().empty());  // until the user refreshes
  tqv::ui::automation::Click(Item(kRefreshId));
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0], (std::vector<std::string>{PadNumber(again, 5), "C:\\Qmt\\Hexmire.exe"}));
}

// The steps show that Ctrl+D toggles debug mode, from off to on and from on to off, while D alone
// always turns it off and shows the Off box. The third status panel follows the mode.
TEST_F(WindowTest, CtrlDSwitchesTheDebugModeOnAndAnyOtherDOff) {
  Install();
  Open();
  const std::string on = "Debug Mode: Debug mode is now On.\r\nPress the Refresh button to enter debug mode.";
  const std::string off = "Debug Mode: Debug mode is now Off.";
  struct Step {
    int control;
    UINT modifiers;
    const char* box;  // null: nothing happens
    bool debug;
  };
  const Step steps[] = {
      {kCloseId, tqv::ui::automation::kControl, on.c_str(), true},
      {kRefreshId, tqv::ui::automation::kControl, off.c_str(), false},
      {kCloseId, 0, off.c_str(), false},  // D alone: off in any case
      {kRefreshId, tqv::ui::automation::kControl, on.c_str(), true},
      {kRefreshId, 0, off.c_str(), false},
      {kKillId, tqv::ui::automation::kControl, nullptr, false},  // only Exit and Refresh list take the key
  };
  // Terminate all is disabled with an empty list; enabling it lets it take the focus, so its step
  // shows that the key does nothing there.
  EnableWindow(Item(kKillId), TRUE);
  for (const Step& s : steps) {
    // Called before each press, since each step expects only its own box.
    tqv::ui::automation::Begin();
    SetFocus(Item(s.control));
    tqv::ui::automation::PressKey(Item(s.control), 'D', s.modifiers);
    EXPECT_EQ(BoxTexts(), s.box ? std::vector<std::string>{s.box} : std::vector<std::string>{}) << s.control;
    EXPECT_EQ(state_.debugMode, s.debug) << s.control;
    EXPECT_EQ(Panel(2), s.debug ? "Mode: Debug" : "Mode: Normal");
  }
  // Other keys do nothing.
  tqv::ui::automation::Begin();
  tqv::ui::automation::PressKey(Item(kCloseId), 'E', tqv::ui::automation::kControl);
  EXPECT_TRUE(BoxTexts().empty());
}

// With debugMode set, Refresh list opens the all-processes dialog while the main window waits. The
// callback checks the dialog while it is open: its caption, its 300-twip offset, its rows, its
// sorting and its layout. It then closes the dialog so the click can return.
TEST_F(WindowTest, InDebugModeARefreshShowsEveryProcessExaminedUntilItIsClosed) {
  Install();
  const DWORD client = Start("C:\\Qmt\\QmtClient");
  Open();
  state_.debugMode = true;
  HWND form = form_->Window();
  bool shown = false;
  tqv::ui::automation::OnNextDialog([&](HWND dialog) {
    shown = true;
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, kAllProcessesTitle);
    EXPECT_FALSE(IsWindowEnabled(form));  // the main window waits
    RECT main, all;
    GetWindowRect(form, &main);
    GetWindowRect(dialog, &all);
    EXPECT_EQ(all.left - main.left, ToPixels(300));
    EXPECT_EQ(all.top - main.top, ToPixels(300));
    const auto items = tqv::ui::automation::Items(GetDlgItem(dialog, kAllListId));
    auto has = [&](DWORD pid) {
      for (const auto& i : items)
        if (i.columns.at(0) == PadNumber(pid, 5)) return true;
      return false;
    };
    EXPECT_TRUE(has(client));
    EXPECT_TRUE(has(GetCurrentProcessId()));
    // The list sorts like the main one: the first click descending.
    tqv::ui::automation::ClickColumnHeader(GetDlgItem(dialog, kAllListId), 0);
    const auto sorted = tqv::ui::automation::Items(GetDlgItem(dialog, kAllListId));
    ASSERT_GE(sorted.size(), 2u);
    EXPECT_GE(sorted[0].columns[0], sorted[1].columns[0]);
    // Its list and Exit follow its size.
    RECT outer, inner;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &inner);
    // The frame's size is added so the dialog's client area becomes 600 by 400 pixels.
    tqv::ui::automation::Resize(dialog, 600 + (outer.right - outer.left) - inner.right,
                                400 + (outer.bottom - outer.top) - inner.bottom);
    const TwipsRect list = PlaceOf(GetDlgItem(dialog, kAllListId));
    const TwipsRect close = PlaceOf(GetDlgItem(dialog, kAllCloseId));
    // The list keeps 120-twip margins top and bottom and leaves 1800 twips at the right for Exit.
    EXPECT_EQ(list.height, ToTwips(400) - 2 * 120);
    EXPECT_EQ(list.width, ToTwips(600) - 15 * 120);
    // Exit sits 300 twips right of the list, with its top 615 twips above the list's bottom.
    EXPECT_EQ(close.left, 120 + list.width + 300);
    EXPECT_EQ(close.top, 120 + list.height - 615);
    tqv::ui::automation::Click(GetDlgItem(dialog, kAllCloseId));
  });
  tqv::ui::automation::Click(Item(kRefreshId));
  // Once the dialog is closed, the main window is enabled again and shows the one listed process.
  EXPECT_TRUE(shown);
  EXPECT_TRUE(IsWindowEnabled(form));
  EXPECT_EQ(Rows().size(), 1u);
}

// Each header click flips the direction, whichever column it hits. The first click, on PID, sorts
// descending; the next, on File, ascending; the one after, descending. A Refresh keeps the last
// order.
TEST_F(WindowTest, ColumnClicksSortDescendingThenAscendingWhicheverColumn) {
  Install();
  const DWORD a = Start("C:\\Qmt\\QmtClient");
  const DWORD b = Start("C:\\Qmt\\Hexmire");
  const DWORD c = Start("C:\\KRT\\Kelcom");
  Open();
  auto column = [&](int i) {
    std::vector<std::string> out;
    for (const auto& r : Rows()) out.push_back(r.at(static_cast<std::size_t>(i)));
    return out;
  };
  std::vector<std::string> pids = {PadNumber(a, 5), PadNumber(b, 5), PadNumber(c, 5)};
  // The expected PID column, in descending order of the padded texts.
  std::sort(pids.rbegin(), pids.rend());
  tqv::ui::automation::ClickColumnHeader(Item(kListId), 0);
  EXPECT_EQ(column(0), pids);
  tqv::ui::automation::ClickColumnHeader(Item(kListId), 1);
  // Ascending: "C:\KRT" comes before "C:\Qmt" because K precedes Q.
  EXPECT_EQ(column(1), (std::vector<std::string>{"C:\\KRT\\Kelcom.exe", "C:\\Qmt\\Hexmire.exe", "C:\\Qmt\\QmtClient.exe"}));
  tqv::ui::automation::ClickColumnHeader(Item(kListId), 1);
  EXPECT_EQ(column(1), (std::vector<std::string>{"C:\\Qmt\\QmtClient.exe", "C:\\Qmt\\Hexmire.exe", "C:\\KRT\\Kelcom.exe"}));
  // Sorting stays on for the rows of the next refresh.
  tqv::ui::automation::Click(Item(kRefreshId));
  EXPECT_EQ(column(1), (std::vector<std::string>{"C:\\Qmt\\QmtClient.exe", "C:\\Qmt\\Hexmire.exe", "C:\\KRT\\Kelcom.exe"}));
}

// The tool tip changes only for a selected row. A click on an empty list, or on a list with no
// selection, leaves it empty; selecting row 0 makes it that row's file.
TEST_F(WindowTest, AClickOnARowMakesItsFileTheListsToolTip) {
  Install();
  Open();
  tqv::ui::automation::Click(Item(kListId));  // an empty list: nothing changes
  EXPECT_EQ(ToolTip(), "");
  Start("C:\\Qmt\\Hexmire");
  tqv::ui::automation::Click(Item(kRefreshId));
  ASSERT_EQ(Rows().size(), 1u);
  tqv::ui::automation::Click(Item(kListId));  // no row selected yet
  EXPECT_EQ(ToolTip(), "");
  ASSERT_TRUE(tqv::ui::automation::SelectListViewItem(Item(kListId), 0));
  EXPECT_EQ(ToolTip(), "C:\\Qmt\\Hexmire.exe");
}

// The PID column widened until the File column shows less than "...\" and
// the program's name: the name is shown alone, cut where it ends in "...";
// with the columns as set up the path
// fits and is shown whole.
TEST_F(WindowTest, ANameWiderThanTheFileColumnEndsInDotsWhereItIsCut) {
  Install();
  Start("C:\\Qmt\\QmtClient");
  Open();
  ASSERT_EQ(Rows().size(), 1u);
  HWND list = Item(kListId);
  RECT client;
  GetClientRect(list, &client);
  struct Case {
    int room;  // pixels of the File column the list shows
    bool cut;
  };
  // setUp is the PID column's width as the window laid it out; the second case gives File back the
  // room that width leaves.
  const int setUp = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
  for (const Case& c : {Case{46, true}, Case{client.right - setUp, false}}) {
    SCOPED_TRACE(c.room);
    // Setting the PID column to the client width less room leaves exactly room pixels for File.
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(client.right - c.room, 0));
    InvalidateRect(list, nullptr, TRUE);
    // Painting now, so the drawing read below reflects the new widths.
    SendMessageA(list, WM_PAINT, 0, 0);
    // The texts drawn in the row (below the titles) right of the PID column.
    RECT row{};
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    std::vector<const tqv::gdi::Record*> files;
    const auto drawing = tqv::ui::LastDrawing(list);
    // Only texts drawn at or below the row's top and right of the PID column count, which leaves
    // out the headers and the PID.
    for (const tqv::gdi::Record& r : drawing)
      if (r.op == tqv::gdi::Op::Text && !r.text.empty() && !r.points.empty() && r.points[0].y >= row.top &&
          r.points[0].x >= client.right - c.room)
        files.push_back(&r);
    ASSERT_EQ(files.size(), 1u);
    const std::string& text = files[0]->text;
    if (!c.cut) {
      EXPECT_EQ(text, "C:\\Qmt\\QmtClient.exe");
      continue;
    }
    ASSERT_GT(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "...") << text;
    // rfind at position 0 is a prefix test: the text before the dots must be the start of
    // QmtClient.exe, the name without its folder.
    EXPECT_EQ(std::string("QmtClient.exe").rfind(text.substr(0, text.size() - 3), 0), 0u) << text;
  }
}

// Without Install neither tool key exists. The notice box comes after Open returns, hence the
// pumping, and only Exit stays enabled and has the focus.
TEST_F(WindowTest, WithoutTheToolsTheWindowTellsSoAndOnlyExitIsLeft) {
  Open();
  EXPECT_TRUE(state_.toolsNotInstalled);
  ASSERT_TRUE(PumpUntil([] { return !BoxTexts().empty(); }));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Error: According to registry data neither QMT or KRT are NOT installed on this PC."});
  EXPECT_FALSE(IsWindowEnabled(Item(kKillId)));
  EXPECT_FALSE(IsWindowEnabled(Item(kRefreshId)));
  EXPECT_TRUE(IsWindowEnabled(Item(kCloseId)));
  EXPECT_EQ(GetFocus(), Item(kCloseId));
}

TEST_F(WindowTest, TheListAndTheButtonsFollowTheWindowsSize) {
  Install();
  Open();
  HWND form = form_->Window();
  RECT outer, inner;
  GetWindowRect(form, &outer);
  GetClientRect(form, &inner);
  // frameX and frameY are the non-client sizes, added so each case sets the inner size exactly.
  const int frameX = (outer.right - outer.left) - inner.right, frameY = (outer.bottom - outer.top) - inner.bottom;
  struct Case {
    int width, height;  // inner size, pixels
    TwipsRect list;
    int buttonsLeft;
    int closeTop;
  };
  // At 15 twips a pixel, as these numbers imply, the list is the inner width less 1800 twips by
  // the inner height less 480. The buttons stand 300 twips right of the list, and Exit's top is
  // 615 above the list's bottom. For example, 312 by 200 gives 4680 - 1800 = 2880, 3000 - 480 =
  // 2520 and 120 + 2520 - 615 = 2025.
  const Case cases[] = {
      {312, 200, {120, 120, 2880, 2520}, 3300, 2025},
      {600, 400, {120, 120, 7200, 5520}, 7620, 5025},
      // Exit would come closer than 100 twips to Refresh list: it keeps its place.
      {400, 130, {120, 120, 4200, 1470}, 4620, 5025},
      // Sizes that do not exist are left as they were.
      {100, 20, {120, 120, 4200, 1470}, 4620, 5025},
  };
  // The cases run in order: 400 by 130 would put Exit at 975, so it keeps the 5025 of the case
  // before, and 100 by 20 keeps every place from 400 by 130.
  for (const Case& c : cases) {
    tqv::ui::automation::Resize(form, c.width + frameX, c.height + frameY);
    const TwipsRect list = Place(kListId);
    EXPECT_EQ(list.width, c.list.width) << c.width;
    EXPECT_EQ(list.height, c.list.height) << c.width;
    for (int id : {kKillId, kRefreshId, kCloseId}) EXPECT_EQ(Place(id).left, c.buttonsLeft) << c.width << " " << id;
    EXPECT_EQ(Place(kCloseId).top, c.closeTop) << c.width;
    // Terminate all and Refresh list keep their tops at every size.
    EXPECT_EQ(Place(kKillId).top, 240);
    EXPECT_EQ(Place(kRefreshId).top, 960);
  }
}

// An argument that DelayOf refuses shows the argument box with its rules and destroys the window.
TEST_F(WindowTest, ABadArgumentGivesItsBoxAndEndsTheProgram) {
  Open("word");
  EXPECT_FALSE(IsWindow(form_->Window()));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string("Argument error: ") + ArgumentErrorText()});
}

// "1.5" is a valid delay. The window stays hidden, ends the processes of this list (NTVDM too,
// since a delay run asks nothing) and closes itself without a box.
TEST_F(WindowTest, ADelayRunEndsTheListedProcessesWithoutAWindow) {
  Install();
  Dummy(C() / "WINDOWS" / "system32" / "NTVDM");
  // Rewritten before Open, so Kelcom is not in the list that is read; the lower-case ntvdm entry
  // still matches the NTVDM file.
  tqv::testing::WriteFile(program_ / "KillList.TXT", "QmtClient.exe\r\n[NT_FILES]\r\nsystem32\\ntvdm.exe\r\n");
  const DWORD client = Start("C:\\Qmt\\QmtClient");
  const DWORD ntvdm = Start("C:\\WINDOWS\\system32\\NTVDM");
  const DWORD other = Start("C:\\KRT\\Kelcom");  // not in this list
  Open("1.5");
  HWND form = form_->Window();
  EXPECT_FALSE(IsWindowVisible(form));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(form); }));
  EXPECT_TRUE(Ended(client));
  EXPECT_TRUE(Ended(ntvdm));  // no question in a delay run
  EXPECT_TRUE(Running(other));
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// A delay run without the tool keys shows its own notice, closes itself and ends nothing.
TEST_F(WindowTest, ADelayRunWithoutTheToolsEndsNothing) {
  const DWORD client = Start("C:\\Qmt\\QmtClient");
  Open("20");
  HWND form = form_->Window();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(form); }));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"QMT process shutdown: According to registry data neither QMT or KRT "
                                                 "are\r\ninstalled on this PC. No action will be taken."});
  EXPECT_TRUE(Running(client));
}

// Renders both windows to PNG; bytes 1 to 3 of a PNG file read "PNG". The dialog is saved from
// inside the callback while it is open, then closed.
TEST_F(WindowTest, BothWindowsDrawThemselvesAsPictures) {
  Install();
  Start("C:\\Qmt\\QmtClient");
  Open();
  const auto png = tqv::ui::WindowPng(form_->Window());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const auto out = machine_.root() / "snapshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(tqv::ui::SaveWindowPng(form_->Window(), (out / "frmProcess.png").string()));
  state_.debugMode = true;
  tqv::ui::automation::OnNextDialog([&](HWND dialog) {
    EXPECT_TRUE(tqv::ui::SaveWindowPng(dialog, (out / "frmAllProc.png").string()));
    tqv::ui::automation::Click(GetDlgItem(dialog, kAllCloseId));
  });
  tqv::ui::automation::Click(Item(kRefreshId));
  // The file's size shows that the dialog was rendered and saved before Exit closed it.
  EXPECT_GT(std::filesystem::file_size(out / "frmAllProc.png"), 1000u);
}

}  // namespace
}  // namespace reaper::testing
