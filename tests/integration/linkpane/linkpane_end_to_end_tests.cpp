// The communication setup of a terminal from the module down: the module's
// ShowDialog reaches the communication manager, which shows Linkpane's
// dialog; what OK keeps comes back in the next setup, also after every
// server has ended; a read of a developer instance fills Linkpane's debug
// window. All servers are separate processes started by COM.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/process/process.h"
#include "platform/testing/machine_processes.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/remote_client.h"
#include "platform/ui/remote_wait.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::ui::remote::Client;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WaitUntilShown;
using tqv::ui::remote::WindowRef;

const WindowRef kSetup = WindowRef::Caption("Communication Setup");

class LinkpaneEndToEndTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  void TearDown() override { tqv::session::ResetForTests(); }

  // Running servers of this machine with the program name.
  std::vector<DWORD> Running(const char* name) const { return tqv::testing::MachineProcesses(machine_.root(), name); }
  // The module's client on a thread of its own: creates (once) and opens
  // the instance, then runs work with the module object; drive works the
  // windows from here meanwhile.
  void AsClient(const std::function<void(IQmdRun*)>& work, const std::function<void(Client&)>& drive,
                bool create = false) {
    std::thread client([&] {
      CoInitialize(nullptr);
      {
        CLSID clsid{};
        ComPtr<IQmdRun> run;
        if (SUCCEEDED(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid()))) {
          ComPtr<IQmdConfig> config;
          run->QueryInterface(IID_IQmdConfig, config.PutVoid());
          if (create) created_ = config->CreateInstance(Bstr(u"L1"), Bstr(u"Bay L"), Bstr(u"VKx700"), Bstr(u"en"));
          opened_ = run->Open(Bstr(u"L1"), Bstr(u""));
          if (SUCCEEDED(opened_)) work(run.Get());
        }
      }
      CoUninitialize();
    });
    Client ui(15000);
    drive(ui);
    client.join();
  }
  HRESULT ShowDialog(IQmdRun* run) {
    ComPtr<ICommunicationSetup> setup;
    HRESULT hr = run->QueryInterface(IID_ICommunicationSetup, setup.PutVoid());
    return FAILED(hr) ? hr : setup->ShowDialog(Bstr(u"L1"));
  }

  HRESULT created_ = E_FAIL, opened_ = E_FAIL;
};

TEST_F(LinkpaneEndToEndTest, TheModulesSetupKeepsItsChoicesAndADeveloperReadIsTraced) {
  HRESULT shown = E_FAIL;
  AsClient([&](IQmdRun* run) { shown = ShowDialog(run); },
           [&](Client& ui) {
             ASSERT_TRUE(WaitUntilShown(ui, kSetup));
             ASSERT_TRUE(ui.Pick(kSetup, ControlRef::Id(206), "Modem").ok());
             ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(205)).ok());
             const auto modem = WindowRef::Caption("Modem Settings");
             ASSERT_TRUE(WaitUntilShown(ui, modem));
             ASSERT_TRUE(ui.Type(modem, ControlRef::Id(246), "0041 56 205 11 11").ok());
             ASSERT_TRUE(ui.Click(modem, ControlRef::Id(1)).ok());
             ASSERT_TRUE(ui.Keys(kSetup, "Ctrl+D").ok());
             const auto developer = WindowRef::Caption("Developer Setup");
             ASSERT_TRUE(WaitUntilShown(ui, developer));
             ASSERT_TRUE(ui.Click(developer, ControlRef::Id(227)).ok());
             ASSERT_TRUE(ui.Click(developer, ControlRef::Id(1)).ok());
             ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(1)).ok());
           },
           true);
  ASSERT_EQ(created_, S_OK);
  ASSERT_EQ(opened_, S_OK);
  EXPECT_EQ(shown, S_OK);

  // Every server ends when idle; the choice is kept by the manager.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((!Running("Linkpane").empty() || !Running("Linkhub").empty() || !Running("QmdVkx700").empty()) &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(Running("Linkpane").empty());
  ASSERT_TRUE(Running("Linkhub").empty());

  std::vector<tqv::ui::remote::Item> connections;
  std::string telephone;
  std::vector<std::string> traced;
  AsClient(
      [&](IQmdRun* run) {
        shown = ShowDialog(run);
        // A read of the options with Developer "Yes": the debug window fills.
        if (SUCCEEDED(run->SelectData(8, Bstr(u"0"), 0))) run->ReadData(0);
        Client ui(15000);
        const auto debug = WindowRef::Caption("Linkhub -Developer Mode-");
        if (ui.Find(debug, 5000).ok())
          for (const auto& item : ui.Items(debug, ControlRef::Id(243)).value) traced.push_back(item.columns.at(0));
      },
      [&](Client& ui) {
        ASSERT_TRUE(WaitUntilShown(ui, kSetup));
        connections = ui.Items(kSetup, ControlRef::Id(206)).value;
        ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(205)).ok());
        const auto modem = WindowRef::Caption("Modem Settings");
        ASSERT_TRUE(WaitUntilShown(ui, modem));
        telephone = ui.Text(modem, ControlRef::Id(246)).value;
        ASSERT_TRUE(ui.Click(modem, ControlRef::Id(2)).ok());
        ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(2)).ok());
      });
  EXPECT_EQ(shown, S_OK);
  ASSERT_EQ(connections.size(), 4u);
  EXPECT_TRUE(connections[3].selected) << "Modem, as OK kept it";
  EXPECT_EQ(telephone, "0041 56 205 11 11");
  ASSERT_GE(traced.size(), 3u);
  EXPECT_EQ(traced.front(), "Connect L1");
  EXPECT_EQ(traced.back(), "DisConnect L1");
}

}  // namespace
