// Linkpane's dialogs on an X11 display of the tests' own (Xvfb, no window
// manager), shown for the communication manager's side in this process and
// used by a person with xdotool: the QRB settings' list of 999 slave
// numbers is reached by Home, End, the page keys and typed numbers, closed
// and dropped, and its dropped list scrolls by its scroll bar; the setup's
// Configure... is reached by its letter.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Linkpn/LinkpaneRegistration.h"
#include "Linkpn/tests/linkpane_machine.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/data_object.h"
#include "platform/gdi/record.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/x_test_display.h"
#include "platform/ui/remote_client.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::ui::remote::Client;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;
using tqv::ui::remote::WindowRow;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tqv::testing::XDisplayEnvironment);

constexpr int IDCANCEL = 2;
constexpr int kConfigure = 205;
constexpr int kSlaveList = 202;
const WindowRef kSetup = WindowRef::Caption("Communication Setup");
const WindowRef kQrb = WindowRef::Caption("QRB Settings");

class LinkpaneDisplayTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    if (!tqv::testing::XDisplayEnvironment::SkipReason().empty())
      GTEST_SKIP() << tqv::testing::XDisplayEnvironment::SkipReason();
    linkpane::testing::PrepareLinkpaneMachine();
  }
  void TearDown() override {
    // A dialog left up (a failure) is cancelled, so the call returns.
    for (const WindowRef& w : {kQrb, kSetup})
      if (ui_.Find(w, 0).ok()) ui_.Click(w, ControlRef::Id(IDCANCEL));
    if (manager_.joinable()) manager_.join();
    tqv::session::ResetForTests();
  }
  // The communication manager's side shows the setup (the settings before
  // any hand-over: QRB over Direct, slave number 1); true once it is on the screen.
  bool ShowSetup() {
    manager_ = std::thread([] {
      CoInitialize(nullptr);
      {
        ComPtr<IDataObject> data;
        ComPtr<ILinkpaneSetup> setup;
        if (SUCCEEDED(CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IDataObject, data.PutVoid())) &&
            SUCCEEDED(data.As(IID_ILinkpaneSetup, setup)))
          setup->ShowCommunicationSetupDialog(Bstr(u"en").Get());
      }
      CoUninitialize();
    });
    return tqv::ui::remote::WaitUntilShown(ui_, kSetup) && tqv::testing::WaitOnScreen("Communication Setup") == 0;
  }
  bool OpenQrbSettings() {
    return ui_.Click(kSetup, ControlRef::Id(kConfigure)).ok() && tqv::ui::remote::WaitUntilShown(ui_, kQrb) &&
           tqv::testing::WaitOnScreen("QRB Settings") == 0;
  }
  std::string Chosen() {
    auto t = ui_.Text(kQrb, ControlRef::Id(kSlaveList));
    return t.ok() ? t.value : "<" + t.error + ">";
  }
  // The slave number list's dropped list, when it is up.
  std::optional<WindowRow> Dropped() {
    for (const WindowRow& row : ui_.List().value)
      if (row.className == "TqvDropList" && row.visible) return row;
    return std::nullopt;
  }
  // A click at a point of the screen.
  static int ClickAt(int x, int y) {
    return RunXTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }

  Client ui_{15000};
  std::thread manager_;
};

TEST_F(LinkpaneDisplayTest, TheSlaveNumbersAreReachedByHomeEndThePageKeysAndTypedNumbersClosedAndDropped) {
  ASSERT_TRUE(ShowSetup());
  ASSERT_TRUE(OpenQrbSettings());
  ASSERT_EQ(Chosen(), "1");
  // The list has the keys as the dialog opens. A page is the 11 rows the
  // dropped list shows less one; "F4" drops the list, "Return" takes the
  // item marked in it.
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  };
  const Case cases[] = {
      {{"End"}, "999"},
      {{"Prior"}, "989"},
      {{"Home"}, "1"},
      {{"Next"}, "11"},
      {{"2", "5"}, "25"},
      {{"F4", "End", "Return"}, "999"},
      {{"F4", "Prior", "Return"}, "989"},
      {{"F4", "Home", "Return"}, "1"},
      {{"F4", "Next", "Next", "Return"}, "21"},
      {{"F4", "2", "5", "Return"}, "25"},
      {{"F4", "1", "0", "0", "Return"}, "100"},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const std::string& k : c.keys) keys += k + " ";
    SCOPED_TRACE(keys);
    ASSERT_EQ(KeysToWindow("QRB Settings", c.keys), 0);
    EXPECT_TRUE(WaitUntil([&] { return Chosen() == c.want && !Dropped(); }, 10000)) << "chosen: " << Chosen();
  }
}

// The dropped list of 999 numbers has a scroll bar at its right: its lower
// arrow scrolls a row (the first row then shows "2"), its thumb dragged to
// the bottom shows the last rows.
TEST_F(LinkpaneDisplayTest, TheDroppedListOfSlaveNumbersScrollsByItsScrollBar) {
  ASSERT_TRUE(ShowSetup());
  ASSERT_TRUE(OpenQrbSettings());
  std::optional<WindowRow> drop;
  ASSERT_EQ(KeysToWindow("QRB Settings", {"F4"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return (drop = Dropped()).has_value(); }, 10000));
  // Drawn: the bar's light track (its colour, 0xDFDFDF) fills most of the
  // rightmost 16 columns inside the border.
  auto png = ui_.SnapshotPng(WindowRef::Handle(drop->hwnd));
  ASSERT_TRUE(png.ok()) << png.error;
  tqv::gdi::Pixels pixels;
  ASSERT_TRUE(tqv::gdi::DecodePng(png.value, &pixels));
  int track = 0;
  for (int y = 1; y < pixels.height - 1; ++y)
    for (int x = pixels.width - 1 - 16; x < pixels.width - 1; ++x)
      track += (pixels.data[static_cast<size_t>(y) * pixels.width + x] & 0xFFFFFF) == 0xDFDFDF;
  EXPECT_GT(track, 16 * (pixels.height - 2) / 2) << "no scroll bar's track";
  const RECT r = drop->rect;  // its border is 1 pixel
  const int barX = r.right - 1 - 8;
  // The lower arrow, then the first row (a press on the bar that closed the
  // list would leave that row's click to the dialog, and "1" chosen).
  ASSERT_EQ(ClickAt(barX, r.bottom - 1 - 8), 0);
  ASSERT_EQ(ClickAt(r.left + 20, r.top + 1 + 8), 0);
  EXPECT_TRUE(WaitUntil([&] { return Chosen() == "2" && !Dropped(); }, 10000)) << "chosen: " << Chosen();
  // The thumb (below the upper arrow) dragged past the bottom, then the last row.
  ASSERT_EQ(KeysToWindow("QRB Settings", {"Home", "F4"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return (drop = Dropped()).has_value(); }, 10000));
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string(barX), std::to_string(r.top + 1 + 16 + 8),
                      "mousedown", "1", "mousemove", "--sync", std::to_string(barX), std::to_string(r.bottom + 40),
                      "mouseup", "1"}),
            0);
  ASSERT_EQ(ClickAt(r.left + 20, r.bottom - 1 - 8), 0);
  EXPECT_TRUE(WaitUntil([&] { return Chosen() == "999" && !Dropped(); }, 10000)) << "chosen: " << Chosen();
}

// Configure... marks a letter: Alt and it open the connection's settings.
TEST_F(LinkpaneDisplayTest, ConfigureIsReachedByItsLetter) {
  ASSERT_TRUE(ShowSetup());
  EXPECT_EQ(ui_.Text(kSetup, ControlRef::Id(kConfigure)).value, "&Configure...");
  ASSERT_EQ(KeysToWindow("Communication Setup", {"alt+c"}), 0);
  EXPECT_TRUE(tqv::ui::remote::WaitUntilShown(ui_, kQrb, 10000));
}

}  // namespace
