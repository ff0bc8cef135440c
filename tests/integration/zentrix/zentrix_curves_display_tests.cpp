// The evaluator's curves on an X11 display (an Xvfb of the tests' own), as
// the screen shows them to a person: the README's example recording shows
// IL1's trough of -300 A in its row, every row sharing one line with the
// next; a recording draws the same pixels in a window whose rows were used
// by recordings opened and closed before as in a fresh evaluator; a
// recording of a million samples zoomed out until all is in view shows a
// short burst on both its sides and a digital channel's changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/testing/screen_snapshot.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"
#include "tests/integration/zentrix/zentrix_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;
using zentrix_testing::kMain;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

// The screen as the X server shows it.
struct Screen {
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Screen Grab() {
  Screen s;
  const std::string& display = XDisplayEnvironment::Server().display;
  s.pixels = tqv::testing::GrabWindow(display, tqv::testing::ScreenRoot(display), &s.width, &s.height);
  return s;
}

// A recording of 20 samples at 1000/s in COMTRADE's 1999 form, triggered
// as the sample recording is (its windows' titles end in that time).
struct Recording {
  std::string station;
  std::vector<std::string> analogue;  // "name,unit,multiplier"
  std::vector<std::string> digital;
  int (*value)(int channel, int sample);  // channel from 0 over analogue then digital
};

void Write(const fs::path& folder, const std::string& base, const Recording& r) {
  std::string cfg = r.station + ",BAY,1999\r\n" + std::to_string(r.analogue.size() + r.digital.size()) + "," +
                    std::to_string(r.analogue.size()) + "A," + std::to_string(r.digital.size()) + "D\r\n";
  for (size_t i = 0; i < r.analogue.size(); ++i) {
    const std::string& a = r.analogue[i];
    const size_t c1 = a.find(','), c2 = a.find(',', c1 + 1);
    cfg += std::to_string(i + 1) + "," + a.substr(0, c1) + ",,," + a.substr(c1 + 1, c2 - c1 - 1) + "," + a.substr(c2 + 1) +
           ",0,0,-32767,32767,1,1,P\r\n";
  }
  for (size_t i = 0; i < r.digital.size(); ++i) cfg += std::to_string(i + 1) + "," + r.digital[i] + ",,,0\r\n";
  cfg += "50\r\n1\r\n1000,20\r\n12/03/2004,10:05:07.240000\r\n12/03/2004,10:05:07.250000\r\nASCII\r\n";
  std::string dat;
  const int channels = static_cast<int>(r.analogue.size() + r.digital.size());
  for (int s = 1; s <= 20; ++s) {
    dat += std::to_string(s) + "," + std::to_string((s - 1) * 1000);
    for (int c = 0; c < channels; ++c) dat += "," + std::to_string(r.value(c, s));
    dat += "\r\n";
  }
  tqv::testing::WriteFile(folder / (base + ".CFG"), cfg);
  tqv::testing::WriteFile(folder / (base + ".DAT"), dat);
}

// The title of disturbance window n showing a recording of that station.
std::string TitleOf(int n, const std::string& station) {
  return "[" + std::to_string(n) + "]   Station: " + station.substr(0, 10) + "   12 Mar 2004  10:05:07.250";
}

class ZentrixCurves : public tqv::testing::DisplayProgramTest {
 protected:
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    folder_ = fs::path(*tqv::machine::DriveRoot('C')) / "DISTMILL";
    fs::create_directories(folder_);
    start_ = machine_.root() / "evaluator";
    fs::create_directories(start_);
  }
  // Starts the evaluator as the README does, on a recording of C:\DISTMILL,
  // and waits until its window shows it painted.
  void Start(const std::string& base, const std::string& title) {
    child_ = std::make_unique<Child>();
    const fs::path previous = fs::current_path();
    fs::current_path(start_);
    ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Zentrix").string(), "C:\\DISTMILL\\" + base + ".CFG"}));
    fs::current_path(previous);
    Shown(title);
  }
  // Waits until the window of that title is on the screen as its program draws it.
  void Shown(const std::string& title) {
    const std::string& display = XDisplayEnvironment::Server().display;
    const unsigned long id = tqv::testing::WaitForStackedWindow(display, title);
    if (id == 0) tqv::testing::KeepScreen(display, "zentrix-curves-not-shown.png");
    ASSERT_NE(id, 0u) << title;
    ASSERT_TRUE(tqv::testing::WaitUntilPainted(client_, WindowRef::Caption(title), display, id)) << title;
  }
  // Opens a recording of C:\DISTMILL as a person does: File|Open, the
  // COMTRADE type chosen, its path typed.
  void OpenRecording(const std::string& base, const std::string& title) {
    ASSERT_TRUE(client_.Menu(kMain, "File|Open...").ok());
    const WindowRef open = WindowRef::Caption("Open Recording");
    ASSERT_TRUE(WaitUntil([&] {
      auto d = client_.Describe(open);
      return d.ok() && d.value.visible;
    }));
    bool picked = false;
    for (const ControlRow& list : client_.Children(open).value) {
      if (list.className != "ListBox") continue;
      auto items = client_.Items(open, ControlRef::Id(list.id));
      if (!items.ok()) continue;
      for (const auto& item : items.value)
        if (!item.columns.empty() && item.columns[0] == "CFG COMTRADE files (*.CFG)")
          picked = client_.Pick(open, ControlRef::Id(list.id), item.columns[0]).ok();
    }
    ASSERT_TRUE(picked);
    // The person clicks into the file field and types the path.
    for (const ControlRow& field : client_.Children(open).value) {
      if (field.className != "Edit" || !field.visible) continue;
      ASSERT_EQ(tqv::testing::WaitOnScreen("Open Recording"), 0);
      ASSERT_EQ(tqv::testing::RunXTool({"xdotool", "mousemove", std::to_string((field.rect.left + field.rect.right) / 2),
                                        std::to_string((field.rect.top + field.rect.bottom) / 2), "click", "1"}),
                0);
      break;
    }
    std::vector<std::string> keys = {"C", "colon", "backslash", "D", "I", "S", "T", "M", "I", "L", "L", "backslash"};
    for (char c : base) keys.push_back(std::string(1, c));
    for (const char* k : {"period", "C", "F", "G", "Return"}) keys.push_back(k);
    ASSERT_EQ(KeysToWindow("Open Recording", keys), 0);
    Shown(title);
  }
  // The row canvases of a window (the widest canvases), top to bottom.
  std::vector<ControlRow> Rows(const std::string& title) {
    std::vector<ControlRow> rows;
    auto children = client_.Children(WindowRef::Caption(title));
    if (!children.ok()) return rows;
    long widest = 0;
    for (const ControlRow& c : children.value)
      if (c.className == "DmCanvas" && c.visible) widest = std::max(widest, static_cast<long>(c.rect.right - c.rect.left));
    for (const ControlRow& c : children.value)
      if (c.className == "DmCanvas" && c.visible && c.rect.right - c.rect.left == widest) rows.push_back(c);
    std::sort(rows.begin(), rows.end(), [](const ControlRow& a, const ControlRow& b) { return a.rect.top < b.rect.top; });
    return rows;
  }
  void Exit() {
    ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
    EXPECT_EQ(child_->Wait(20000), 0);
  }

  fs::path folder_, start_;
};

TEST_F(ZentrixCurves, TheReadmesExampleShowsIl1sTroughInItsRow) {
  for (const char* ext : {".CFG", ".DAT"})
    fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / (std::string("FAULT") + ext),
                  folder_ / (std::string("FAULT") + ext));
  const std::string title = zentrix_testing::kWindow1Title;
  Start("FAULT", title);
  const std::vector<ControlRow> rows = Rows(title);
  // NORMAL.TPL: IL1, IL2, UL1, then the rows of TRIP and START.
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    if (i == 2) continue;  // the analogue area's last row and the digital area's first
    EXPECT_EQ(rows[i + 1].rect.top, rows[i].rect.bottom - 1) << "rows " << i << " and " << i + 1 << " share one line";
  }
  // IL1 (red): samples of 0.05 A, the trough -6000 of them in a display
  // range of 6600 (its peak and a margin of 10 %).
  const RECT il1 = rows[0].rect;
  const int h = il1.bottom - il1.top;
  const int trough = il1.top + static_cast<int>((1 + 6000.0 / 6600) * 0.5 * h);
  const Screen screen = Grab();
  ASSERT_GE(screen.height, il1.bottom);
  int lowest = -1;
  for (int y = il1.top; y < il1.bottom; ++y)
    for (int x = il1.left + (il1.right - il1.left) / 4; x < il1.right; ++x)
      if (screen.At(x, y) == 0xFF0000) lowest = y;
  EXPECT_EQ(lowest, trough) << "IL1's lowest red pixel, row " << il1.top << ".." << il1.bottom;
  tqv::testing::KeepScreen(XDisplayEnvironment::Server().display, "zentrix-fault-rows.png");
  Exit();
}

// Two recordings opened and closed, then a third opened into the window
// the first had: its rows are the first window's rows used again, and show
// the third recording pixel for pixel as a fresh evaluator shows it.
TEST_F(ZentrixCurves, ARecordingDrawsTheSameWhateverWasOpenedAndClosedBefore) {
  Recording first{"FIRST", {"IA,A,1", "IB,A,1", "UA,kV,0.01", "UB,kV,0.01"}, {"TRIP", "START", "CLOSE"},
                  [](int c, int s) { return c < 4 ? (s * 97 * (c + 1)) % 2000 - 1000 : (s / (c + 1)) % 2; }};
  Recording second{"SECOND", {"IX,A,0.5", "UX,V,2"}, {"ALARM"}, [](int c, int s) { return c < 2 ? 30000 - s * 3000 : s % 2; }};
  // At and beyond full scale: a constant at the channel's peak, a step to
  // it, a sine, and digital channels that change.
  Recording third{"THIRD",
                  {"IL1,A,0.05", "IL2,A,0.05", "UL1,kV,0.01"},
                  {"TRIP", "START"},
                  [](int c, int s) {
                    switch (c) {
                      case 0: return 6000;
                      case 1: return s < 10 ? 0 : -6000;
                      case 2: return (s % 10 - 5) * 1800;
                      default: return (s / (c + 1)) % 2;
                    }
                  }};
  Write(folder_, "FIRST", first);
  Write(folder_, "SECOND", second);
  Write(folder_, "THIRD", third);

  // The third recording in a fresh evaluator: its rows' pixels.
  auto rowPixels = [&](const std::string& title, std::vector<std::uint32_t>& out, RECT& area) {
    const std::vector<ControlRow> rows = Rows(title);
    ASSERT_FALSE(rows.empty());
    area = rows.front().rect;
    for (const ControlRow& r : rows) {
      area.left = std::min(area.left, r.rect.left);
      area.right = std::max(area.right, r.rect.right);
      area.bottom = std::max(area.bottom, r.rect.bottom);
    }
    const Screen screen = Grab();
    ASSERT_GE(screen.height, area.bottom);
    ASSERT_GE(screen.width, area.right);
    out.clear();
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) out.push_back(screen.At(x, y));
  };
  const std::string thirdTitle = TitleOf(1, "THIRD");
  Start("THIRD", thirdTitle);
  std::vector<std::uint32_t> fresh, reused;
  RECT freshArea{}, reusedArea{};
  rowPixels(thirdTitle, fresh, freshArea);
  tqv::testing::KeepScreen(XDisplayEnvironment::Server().display, "zentrix-rows-fresh.png");
  Exit();
  if (HasFatalFailure()) return;

  // Another evaluator: two recordings opened and closed, then the third.
  Start("FIRST", TitleOf(1, "FIRST"));
  OpenRecording("SECOND", TitleOf(2, "SECOND"));
  for (const std::string& title : {TitleOf(2, "SECOND"), TitleOf(1, "FIRST")}) {
    ASSERT_TRUE(client_.Menu(WindowRef::Caption(title), "File|Close").ok()) << title;
    ASSERT_TRUE(WaitUntil([&] {
      auto d = client_.Describe(WindowRef::Caption(title));
      return !d.ok() || !d.value.visible;
    })) << title;
  }
  OpenRecording("THIRD", thirdTitle);
  rowPixels(thirdTitle, reused, reusedArea);
  tqv::testing::KeepScreen(XDisplayEnvironment::Server().display, "zentrix-rows-reused.png");
  ASSERT_EQ(reusedArea.right - reusedArea.left, freshArea.right - freshArea.left);
  ASSERT_EQ(reusedArea.bottom - reusedArea.top, freshArea.bottom - freshArea.top);
  const int width = freshArea.right - freshArea.left;
  size_t differ = 0;
  std::string where;
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i] == reused[i]) continue;
    if (differ++ == 0) where = std::to_string(i % width) + "," + std::to_string(i / width);
  }
  EXPECT_EQ(differ, 0u) << "pixels differ, the first at " << where << " of the rows";
  Exit();
}

}  // namespace

namespace {

// A million samples at 10,000/s: a 100 ms burst of +-10 kA in IL1, the
// same turned over in IL2, TRIP changing at every sample.
void WriteMillion(const fs::path& folder) {
  const int samples = 1000000, rate = 10000, from = 500001;
  std::string cfg = "MILLION,BAY,1999\r\n3,2A,1D\r\n1,IL1,,,kA,0.001,0,0,-32767,32767,1,1,P\r\n"
                    "2,IL2,,,kA,0.001,0,0,-32767,32767,1,1,P\r\n1,TRIP,,,0\r\n50\r\n1\r\n10000,1000000\r\n"
                    "12/03/2004,10:05:07.240000\r\n12/03/2004,10:05:07.250000\r\nASCII\r\n";
  std::string dat;
  dat.reserve(static_cast<size_t>(samples) * 28);
  for (int s = 1; s <= samples; ++s) {
    const int burst = s >= from && s < from + rate / 10
                          ? static_cast<int>(std::lround(10000 * std::sin(2 * M_PI * 50 * (s - from) / rate)))
                          : 0;
    dat += std::to_string(s) + "," + std::to_string((s - 1) * 100LL) + "," + std::to_string(burst) + "," +
           std::to_string(-burst) + "," + std::to_string(s % 2) + "\r\n";
  }
  tqv::testing::WriteFile(folder / "MILLION.CFG", cfg);
  tqv::testing::WriteFile(folder / "MILLION.DAT", dat);
}

TEST_F(ZentrixCurves, AMillionSamplesZoomedOutShowTheBurstOnBothSidesAndEveryChange) {
  WriteMillion(folder_);
  const std::string title = TitleOf(1, "MILLION");
  Start("MILLION", title);
  // Zoomed out as a person does, until the whole recording is in view
  // (97 samples doubled 14 times).
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(client_.Menu(WindowRef::Caption(title), "View|Zoom out").ok()) << i;
  Shown(title);
  const std::vector<ControlRow> rows = Rows(title);
  ASSERT_EQ(rows.size(), 3u);  // IL1, IL2, TRIP
  const Screen screen = Grab();
  tqv::testing::KeepScreen(XDisplayEnvironment::Server().display, "zentrix-million-whole.png");
  // The display range is the peak and 10 %: +-10 kA lie at 1/1.1 of half
  // the row's height from its middle; IL1 is red, IL2 dark green.
  const std::uint32_t colours[] = {0xFF0000, 0x008000};
  for (int r = 0; r < 2; ++r) {
    const RECT row = rows[static_cast<size_t>(r)].rect;
    const int h = row.bottom - row.top;
    for (double value : {10000.0, -10000.0}) {
      const int y = row.top + static_cast<int>((1 - value / 11000) * 0.5 * h);
      bool seen = false;
      for (int yy = y - 1; yy <= y + 1 && !seen; ++yy)
        for (int x = row.left + (row.right - row.left) / 8; x < row.right && !seen; ++x)
          seen = screen.At(x, yy) == colours[r];
      EXPECT_TRUE(seen) << "IL" << r + 1 << ": " << value << " A (y " << y << ") is not on the screen";
    }
  }
  // TRIP (dark blue) over its whole height in every column of its curve area.
  const RECT trip = rows[2].rect;
  const int h = trip.bottom - trip.top;
  int flat = 0, columns = 0;
  for (int x = trip.left + (trip.right - trip.left) / 4; x < trip.right - 2; ++x) {
    ++columns;
    for (int y : {trip.top + h / 4, trip.top + h / 2, trip.top + 3 * h / 4}) {
      bool near = false;
      for (int yy = y - 1; yy <= y + 1; ++yy) near = near || screen.At(x, yy) == 0x000080;
      if (!near) {
        ++flat;
        break;
      }
    }
  }
  EXPECT_EQ(flat, 0) << "of " << columns << " columns of TRIP drawn without its changes";
  Exit();
}

}  // namespace
