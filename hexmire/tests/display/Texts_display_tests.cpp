// What the plotter's dialogs show a person on an X11 display: zone texts
// whose number and name are parted by a TAB are drawn with the TAB as
// room, whole, in the RIO cut-off zone dialog and in the STCND rows; the
// print preview shows every grid dot the printed page has.
#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "hexmire/PrintPreview.h"
#include "hexmire/tests/display/display_fixture.h"
#include "platform/gdi/record.h"
#include "platform/testing/x_server.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui.h"

namespace hexmire::testing {
namespace {

using tqv::gdi::Op;

constexpr int kRadioTextLeft = 18;  // a radio button's text begins right of its circle

// The texts a control drew at its last paint, each run on its own.
std::vector<std::string> DrawnTexts(HWND control) {
  InvalidateRect(control, nullptr, TRUE);
  SendMessageA(control, WM_PAINT, 0, 0);
  std::vector<std::string> texts;
  for (const auto& r : tqv::ui::LastDrawing(control))
    if (r.op == Op::Text && !r.text.empty()) texts.push_back(r.text);
  return texts;
}

// The width a label's text takes as the label draws it (TABs expanded).
int ShownTextWidth(HWND label) {
  char text[256] = "";
  GetWindowTextA(label, text, sizeof text);
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return r.right - r.left;
}

RECT ScreenRect(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Runs look on this thread, from whatever loop serves it (a dialog's modal
// loop too), every 50 ms until it returns true.
class LookOnThisThread {
 public:
  explicit LookOnThisThread(std::function<bool()> look) {
    look_ = std::move(look);
    id_ = SetTimer(nullptr, 0, 50, Tick);
  }
  ~LookOnThisThread() { Stop(); }

 private:
  static void Stop() {
    if (id_) KillTimer(nullptr, id_);
    id_ = 0;
    look_ = nullptr;
  }
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (look_ && look_()) Stop();
  }
  static inline std::function<bool()> look_;
  static inline UINT_PTR id_ = 0;
};

class HexmireDialogLook : public HexmireDisplayTest {
 protected:
  // The person opens a modal dialog (open gives it, shown); the test looks
  // at it from the dialog's own loop, then the person closes it with Esc.
  // False when the dialog never showed or did not close.
  bool LookAtDialog(const std::function<HWND(Person&)>& open, const std::function<void(HWND)>& look) {
    std::atomic<HWND> shown{nullptr};
    std::atomic<bool> looked{false};
    Person person([&](Person& p) {
      HWND dlg = open(p);
      if (!dlg) return;
      shown = dlg;
      if (tqv::testing::WaitUntil([&] { return looked.load(); }, 60000)) p.Keys(dlg, {"Escape"});
    });
    LookOnThisThread looker([&] {
      if (!shown.load() || !Person::Viewable(shown.load())) return false;
      look(shown.load());
      looked = true;
      return true;
    });
    const bool closed = Serve([&] { return looked && !IsWindow(shown.load()); });
    person.Join();
    return looked && closed;
  }
};

TEST_F(HexmireDialogLook, TheCutOffZonesShowTheirNumberAndNameParted) {
  std::vector<std::string> zone1, zone2;
  std::vector<int> room;  // of each zone button, less what its text takes
  ASSERT_TRUE(LookAtDialog(
      [&](Person& p) { return FromFileMenu(p, 7, "RIO cut-off zones"); },  // File / Export all to RIO...
      [&](HWND dlg) {
        zone1 = DrawnTexts(GetDlgItem(dlg, 1017));
        zone2 = DrawnTexts(GetDlgItem(dlg, 1018));
        for (int id : {1017, 1018}) {
          RECT c;
          GetClientRect(GetDlgItem(dlg, id), &c);
          room.push_back(c.right - kRadioTextLeft - ShownTextWidth(GetDlgItem(dlg, id)));
        }
      }));
  // The sample's cutting zones: PHS and GFC, their texts "2<TAB>PHS ..." and "3<TAB>GFC ...".
  EXPECT_EQ(zone1, (std::vector<std::string>{"2", "PHS Phase selection"}));
  EXPECT_EQ(zone2, (std::vector<std::string>{"3", "GFC General fault criteria"}));
  EXPECT_THAT(room, ::testing::Each(::testing::Ge(0))) << "a zone text is cut";
}

TEST_F(HexmireDialogLook, EveryStcndRowShowsItsZoneTextWholeBesideItsChoices) {
  struct Row {
    std::string text;
    int room = 0, width = 0;
    bool underChoice = false;
  };
  std::vector<Row> rows;
  auto open = [&](Person& p) -> HWND {
    HWND cut = FromFileMenu(p, 7, "RIO cut-off zones");  // File / Export all to RIO...
    if (!cut) return nullptr;
    p.Click(GetDlgItem(cut, 1017));  // PHS: the STCND rows are asked for
    p.Click(GetDlgItem(cut, IDOK));
    return p.WaitForWindow("STCND Settings");
  };
  ASSERT_TRUE(LookAtDialog(open, [&](HWND dlg) {
    for (int k = 0; HWND label = GetDlgItem(dlg, 2000 + k); ++k) {
      Row row;
      char text[256] = "";
      GetWindowTextA(label, text, sizeof text);
      row.text = text;
      RECT c;
      GetClientRect(label, &c);
      row.room = c.right;
      row.width = ShownTextWidth(label);
      row.underChoice = Overlap(ScreenRect(label), ScreenRect(GetDlgItem(dlg, 2100 + 2 * k)));
      rows.push_back(row);
    }
  }));
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    EXPECT_NE(row.text.find('\t'), std::string::npos) << row.text;  // the zone texts of the sample
    EXPECT_LE(row.width, row.room) << row.text << " is cut";
    EXPECT_FALSE(row.underChoice) << row.text << " lies under its first choice";
  }
}

TEST_F(HexmireDisplayTest, ThePreviewShowsEveryGridDotOfThePrintedPage) {
  std::atomic<HWND> shown{nullptr};
  std::atomic<bool> looked{false};
  Person person([&](Person& p) {
    HWND preview = PreviewFromFileMenu(p);
    if (!preview) return;
    shown = preview;
    if (!tqv::testing::WaitUntil([&] { return looked.load(); }, 60000)) return;
    p.Keys(preview, {"Escape"});
  });
  const bool open = Serve([&] { return shown.load() && view_->PreviewOpen() && Person::Viewable(shown.load()); });
  int dots = 0, seen = 0;
  if (open) {
    const HWND preview = shown.load();
    RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The window as the server shows it, and where its page lies in it.
    int w = 0, h = 0;
    const std::vector<std::uint32_t> screen =
        tqv::testing::GrabWindow(tqv::testing::XvfbEnvironment::server.display, std::stoul(Person::Id(preview)), &w, &h);
    const RECT page = view_->Preview()->PageRect();
    RECT window;
    GetWindowRect(preview, &window);
    POINT client{0, 0};
    ClientToScreen(preview, &client);
    const int left = client.x - window.left + page.left, top = client.y - window.top + page.top;
    const tqv::gdi::DeviceInfo device = view_->Preview()->PageDevice();
    const double sx = static_cast<double>(page.right - page.left) / device.width;
    const double sy = static_cast<double>(page.bottom - page.top) / device.height;
    auto dark = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return false;
      const std::uint32_t v = screen[static_cast<size_t>(y) * w + x];
      return ((v >> 16) & 0xFF) < 160 && ((v >> 8) & 0xFF) < 160 && (v & 0xFF) < 160;
    };
    // Each grid dot the printed page shows (at the printer's resolution),
    // where the preview shows it (a pixel's slack).
    const std::vector<tqv::gdi::Record> drawing = view_->Preview()->PageDrawing();
    const tqv::gdi::Pixels printed = tqv::gdi::RenderScaledPage(drawing, device.width, device.height, 1, 1);
    for (const auto& r : drawing) {
      if (r.op != Op::Pixel || r.points.empty()) continue;
      const POINT at = r.points[0];
      if (at.x < 0 || at.y < 0 || at.x >= printed.width || at.y >= printed.height ||
          (printed.at(at.x, at.y) & 0xFFFFFF) == 0xFFFFFF)
        continue;  // drawn over by the white round the plot
      ++dots;
      const int x = left + static_cast<int>(at.x * sx), y = top + static_cast<int>(at.y * sy);
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) found = dark(x + dx, y + dy);
      seen += found ? 1 : 0;
    }
  }
  looked = true;
  const bool ended = open && Serve([&] { return !view_->PreviewOpen(); });
  person.Join();
  ASSERT_TRUE(open);
  ASSERT_GT(dots, 20) << "the printed page has no grid";
  EXPECT_EQ(seen, dots) << "grid dots the preview does not show";
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace hexmire::testing
