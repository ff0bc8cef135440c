#pragma once
// The plotter's frame and views in the test's own process: a fresh machine
// with the plotter's installed files, the hand-over of the sample terminal,
// an application whose text server runs in-process, started as the program
// starts. Tests drive it with the toolkit's automation; every box and
// dialog must be expected.
#include <memory>
#include <string>

#include "hexmire/App.h"
#include "hexmire/MainFrame.h"
#include "hexmire/PlotArea.h"
#include "hexmire/PlotSplitter.h"
#include "hexmire/RulerView.h"
#include "hexmire/tests/hexmire_test_support.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace hexmire::testing {

// The application with an in-process text server (no local server process).
class TestApp : public CHexmireApp {
 protected:
  ILanguageServer* CreateTextServer() override {
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    ILanguageServer* server = nullptr;
    if (FAILED(factory->CreateInstance(nullptr, IID_ILanguageServer, reinterpret_cast<void**>(&server)))) return nullptr;
    return server;
  }
  std::string ProgramBaseName() const override { return "Hexmire"; }
  int ShowCommand() const override { return SW_SHOW; }
};

class AppTest : public HexmireTest {
 protected:
  static constexpr const char* kInstalled = "C:\\Program Files\\Tqv\\Qmt";

  void SetUp() override {
    HexmireTest::SetUp();
    for (auto step : {tqv::setup::StepDriveMap, tqv::setup::StepFolders, tqv::setup::StepRegistryQmt,
                      tqv::setup::StepRegistryHexmire, tqv::setup::StepHexmire}) {
      tqv::setup::StepResult r = step();
      ASSERT_TRUE(r.ok) << r.summary;
    }
    // The text database and the QmtBase values that name it (the server
    // itself runs in this process).
    tqv::setup::StepResult texts = tqv::setup::CopyMissingFiles(
        tqv::fs::Join(tqv::setup::BuiltShareDir(), "Resource"), tqv::setup::layout::kResourceDir, {"QmtTexts.db"});
    ASSERT_TRUE(texts.ok) << texts.summary;
    SetQmtBase("ResourceDbPath", std::string(tqv::setup::layout::kResourceDir) + "\\QmtTexts.db");
    SetQmtBase("Language", "en");
    WriteHandOver(SampleText());
  }
  void TearDown() override {
    app_.reset();
    HexmireTest::TearDown();
  }

  static void SetQmtBase(const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kQmtBaseKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  std::filesystem::path Installed() const { return machine_.driveC() / "Program Files" / "Tqv" / "Qmt"; }
  std::string SampleText() const {
    return SampleHandOver(std::string(kInstalled) + "\\VKx700.ini",
                          tqv::testing::SourceDir() / "outside" / "vkx700-module" / "data" / "VKx700.model");
  }
  void WriteHandOver(const std::string& text) const { tqv::testing::WriteFile(Installed() / "QMTparam.ini", text); }

  // Starts the application; false when its start ended it.
  bool Start() {
    app_ = std::make_unique<TestApp>();
    if (!app_->InitInstance()) return false;
    frame_ = app_->Frame();
    view_ = frame_->PlotView();
    automation::Pump();
    return true;
  }
  // Shows the figures of the zone groups (Zones menu).
  void ShowGroups(std::initializer_list<int> groups) {
    for (int g : groups) ASSERT_TRUE(automation::PickMenuItem(frame_->m_hWnd, kIdGroupFirst + g));
    automation::Pump();
  }
  void Command(UINT id) {
    ASSERT_TRUE(automation::PickMenuItem(frame_->m_hWnd, id)) << id;
    automation::Pump();
  }
  // The plot's geometry set directly: scale and origin.
  void SetView(double scale, int x, int y) {
    plot().m_scale = scale;
    plot().m_originX = x;
    plot().m_originY = y;
    frame_->Redraw();
  }
  RECT ViewClient() const {
    RECT c;
    GetClientRect(view_->m_hWnd, &c);
    return c;
  }
  CVD& plot() { return app_->m_data.m_vd; }
  Set& settings() { return app_->m_data.m_set; }

  std::unique_ptr<TestApp> app_;
  CMainFrame* frame_ = nullptr;
  CPlotArea* view_ = nullptr;
};

}  // namespace hexmire::testing
