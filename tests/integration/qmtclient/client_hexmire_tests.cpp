// Edit > Hexmire of the parameter setting window with the real zone
// plotter, installed by tqv-setup in the folder of "Hexmirepath": the client
// writes QMTparam.ini there and starts Hexmire.exe from there; the plotter
// reads the file and draws the terminal's zones.
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "client_window_fixture.h"
#include "platform/gdi/record.h"
#include "platform/testing/window_snapshot.h"

namespace qmtclient_process {
namespace {

const WindowRef kPlot = WindowRef::Class("Afx:400000:0");
constexpr int kPlotStatus = 59393;
constexpr UINT kZm = 4140, kFullPlot = 4102, kPlotExit = 57665;

class ClientHexmireTest : public ClientWindowTest {
 protected:
  void TearDown() override {
    if (auto w = ui_.Find(kPlot, 0); w.ok()) PostMessageA(w.value, WM_CLOSE, 0, 0);
    WaitUntil([&] { return !ui_.Find(kPlot, 0).ok(); });
    ClientWindowTest::TearDown();
  }
  // A menu command of the plotter, once it has loaded (its items exist then).
  bool PlotCommand(UINT id) {
    return WaitUntil([&] { return ui_.MenuCommand(kPlot, id).ok(); }, 20000);
  }
  // The impedance plane shows the zones: the plot area holds many pixels of
  // colours other than its background. The picture is kept under `name`.
  void ExpectZonesDrawn(const char* name, const std::string& handOver) {
    auto png = ui_.SnapshotPng(kPlot);
    ASSERT_TRUE(png.ok()) << png.error;
    tqv::gdi::Pixels px;
    ASSERT_TRUE(tqv::gdi::DecodePng(png.value, &px));
    const auto background = px.at(px.width / 2, px.height - 60);
    int drawn = 0;
    for (int y = 100; y < px.height - 40; ++y)
      for (int x = 30; x < px.width - 10; ++x) drawn += px.at(x, y) != background;
    EXPECT_GT(drawn, 500) << "the zones of the terminal's values; the hand-over was:\n" << handOver;
    tqv::testing::KeepSnapshot(name, png.value);
  }
};

TEST_F(ClientHexmireTest, EditHexmireStartsTheInstalledPlotterOnTheTerminalsValues) {
  OpenWindow();
  ASSERT_TRUE(ui_.Menu(Window(), "Edit|Hexmire").ok());
  auto plot = ui_.Find(kPlot, 20000);
  ASSERT_TRUE(plot.ok()) << plot.error << "\n" << Scene() << Boxes();
  EXPECT_EQ(ui_.Describe(kPlot).value.text.rfind("Plotvane", 0), 0u);
  // The plotter started from its folder, where the client wrote the hand-over.
  const std::string handOver = tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "QMTparam.ini");
  EXPECT_NE(handOver.find("InstanceID=T7"), std::string::npos) << handOver;
  EXPECT_NE(handOver.find("InstanceModule=VKx700"), std::string::npos) << handOver;
  ASSERT_TRUE(PlotCommand(kZm));
  ASSERT_TRUE(PlotCommand(kFullPlot));
  EXPECT_EQ(ui_.Text(kPlot, ControlRef::Id(kPlotStatus)).value, "Ready");
  EXPECT_EQ(Boxes(), "") << "neither the client nor the plotter reported a failure";
  ExpectZonesDrawn("client-hexmire.png", handOver);

  ASSERT_TRUE(ui_.MenuCommand(kPlot, kPlotExit).ok());
  EXPECT_TRUE(WaitUntil([&] { return !ui_.Find(kPlot, 0).ok(); }));
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

// A second Edit > Hexmire while the plotter that the first one started has
// its window but has not read the hand-over yet (held here, between the two,
// by the text server it asks for first, stopped for a moment): the client
// then writes the update form, and the plotter still loads the terminal's
// whole hand-over and draws its zones, with no failure reported.
TEST_F(ClientHexmireTest, ASecondEditBeforeThePlottersFirstLoadLosesNoValue) {
  OpenWindow();
  const std::vector<DWORD> texts = MachineProcesses("LanguageServer");
  ASSERT_EQ(texts.size(), 1u) << "the client's text server";
  ASSERT_EQ(kill(static_cast<pid_t>(texts[0]), SIGSTOP), 0);
  // Goes on again whatever the test meets.
  const std::unique_ptr<void, std::function<void(void*)>> resume(
      reinterpret_cast<void*>(1), [&](void*) { kill(static_cast<pid_t>(texts[0]), SIGCONT); });
  ASSERT_TRUE(ui_.Menu(Window(), "Edit|Hexmire").ok());
  auto plot = ui_.Find(kPlot, 20000);
  ASSERT_TRUE(plot.ok()) << plot.error << "\n" << Scene() << Boxes();
  ASSERT_TRUE(ui_.Menu(Window(), "Edit|Hexmire").ok());
  // The second plotter start found the first and ended.
  EXPECT_TRUE(WaitUntil([&] { return MachineProcesses("Hexmire").size() == 1; }, 20000));
  const std::string handOver = tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "QMTparam.ini");
  ASSERT_EQ(kill(static_cast<pid_t>(texts[0]), SIGCONT), 0);
  ASSERT_TRUE(PlotCommand(kZm)) << handOver;
  ASSERT_TRUE(PlotCommand(kFullPlot));
  EXPECT_EQ(Boxes(), "") << "neither the client nor the plotter reported a failure";
  ExpectZonesDrawn("client-hexmire-second-edit.png", handOver);
}

}  // namespace
}  // namespace qmtclient_process
