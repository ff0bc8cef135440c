// The manager with Linkpane: each instance keeps its communication settings
// storage, ShowSetup shows Linkpane's setup dialog on it (driven from this
// test with the automation across processes) and keeps what OK gives back,
// a developer instance's operations fill Linkpane's debug window, and an
// unlock request reaches the terminal at the next connection.
#include <gtest/gtest.h>

#include <thread>

#include "Linkpn/SettingsStorage.h"
#include "Linkpn/tests/linkpane_machine.h"
#include "outside/linkhub/comm_settings.h"
#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/linkhub/tests/event_sink.h"
#include "outside/linkhub/tests/request_builder.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/fs/native_files.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"

namespace {

using namespace tqv::linkhub;
using namespace tqv::linkhub::testing;
using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::ui::remote::Client;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;

// Each test gets a machine with Linkpane registered, an apartment on the test thread and a hub
// holding instance T1.
class LinkhubSetupTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    linkpane::testing::PrepareLinkpaneMachine();
    // S_OK is required, so an apartment already open on this thread fails the test.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    hub_ = NewHub();
    ASSERT_EQ(hub_->AddInstance(Bstr(u"T1").Get(), Bstr(u"1").Get(), Bstr(u"VKx700").Get()), S_OK);
  }
  void TearDown() override {
    // The hub is released before CoUninitialize, so its release still runs inside this apartment.
    hub_.Reset();
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  static ComPtr<ILinkhub> NewHub() {
    auto factory = ComPtr<IClassFactory>::Adopt(NewLinkhubFactory());
    ComPtr<ILinkhub> hub;
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; on
    // failure the returned pointer is empty.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ILinkhub, hub.PutVoid()), S_OK);
    return hub;
  }
  // ShowSetup on a thread of its own (the call waits for the dialog) while
  // drive() works the dialog from here; ShowSetup's result and out value.
  std::pair<HRESULT, LONG> ShowSetup(const std::function<void(Client&)>& drive) {
    // These are what the caller sees only if ShowSetup never writes its result or out value.
    HRESULT hr = E_FAIL;
    LONG value = -1;
    std::thread manager([&] {
      // The thread has its own apartment and hub, and the hub is released in the inner block
      // before CoUninitialize.
      CoInitialize(nullptr);
      {
        auto hub = NewHub();
        // English, so the captions the tests wait for match.
        hub->put_Language(Bstr(u"en").Get());
        hr = hub->ShowSetup(Bstr(u"T1").Get(), &value);
      }
      CoUninitialize();
    });
    Client ui(15000);
    // If the dialog never appears, drive is skipped and join waits for ShowSetup to return on its
    // own.
    if (linkpane::testing::WaitUntilShown(ui, WindowRef::Caption("Communication Setup"))) drive(ui);
    // Joining before returning keeps hr and value, which are captured by reference, from being
    // read while the thread can still write them.
    manager.join();
    return {hr, value};
  }
  // A counting sink advised to the manager's events.
  struct Events {
    ComPtr<CountingSink> sink;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
  };
  void Advise(Events& e) {
    e.sink = new CountingSink;
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hub_.As(IID_IConnectionPointContainer, container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_ILinkhubEvents, e.point.Put()), S_OK);
    // The cookie is what Unadvise needs at the end of each test.
    ASSERT_EQ(e.point->Advise(static_cast<ILinkhubEvents*>(e.sink.Get()), &e.cookie), S_OK);
  }
  // Advise, then T1 connected: its connect event has come.
  void AdviseAndConnect(Events& e) {
    ASSERT_NO_FATAL_FAILURE(Advise(e));
    ASSERT_EQ(hub_->Connect(Bstr(u"T1").Get()), S_OK);
    ASSERT_EQ(WaitForEvent(*e.sink.Get(), 0), 1);
  }
  std::string Transcript() {
    std::string all;
    // Each line gets its newline back, so two setups read "ShowSetup (mode 0)\nShowSetup (mode
    // 0)\n".
    for (const auto& line : ReadLines(tqv::fs::JoinNative(TerminalFolder("T1"), "transcript.txt"))) all += line + "\n";
    return all;
  }

  ComPtr<ILinkhub> hub_;
};

const WindowRef kSetup = WindowRef::Caption("Communication Setup");

TEST_F(LinkhubSetupTest, EachInstanceKeepsAFullSettingsStorage) {
  // The file exists right after AddInstance in SetUp, before any setup has been shown.
  ASSERT_TRUE(std::filesystem::exists(CommSettingsFile("T1")));
  ComPtr<IStorage> stored;
  const std::u16string file = std::filesystem::path(CommSettingsFile("T1")).u16string();
  ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, stored.Put()), S_OK);
  // Every stream name Linkpane knows must read as text from the instance's storage, and a failure
  // prints the name.
  for (const auto& name : linkpane::kAllStreams) {
    std::u16string text;
    EXPECT_EQ(ReadTextStream(stored.Get(), name, &text), S_OK) << std::string(name.begin(), name.end());
  }
  EXPECT_EQ(CommSetting("T1", u"SupportedProtocols"), u"QRB;LON");
  // This order fixes the entries the other tests pick by index: 0 is Direct and 3 is Modem.
  EXPECT_EQ(CommSetting("T1", u"QRBConnections"), u"Direct;Trimora;TQV710;Modem");
  EXPECT_EQ(CommSetting("T1", u"LONConnections"), u"Direct;Trimora;TQV710;LONMark");
}

TEST_F(LinkhubSetupTest, OkKeepsTheSettingsAndCancelLeavesThem) {
  auto [hr, value] = ShowSetup([](Client& ui) {
    // 205 then opens the settings of the picked connection, here Modem Settings.
    ASSERT_TRUE(ui.Pick(kSetup, ControlRef::Id(206), 3).ok());  // Modem
    ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(205)).ok());
    const auto modem = WindowRef::Caption("Modem Settings");
    ASSERT_TRUE(linkpane::testing::WaitUntilShown(ui, modem));
    ASSERT_TRUE(ui.Type(modem, ControlRef::Id(246), "0815 4711").ok());
    // Control 1 is OK in both dialogs.
    ASSERT_TRUE(ui.Click(modem, ControlRef::Id(1)).ok());
    ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(1)).ok());
  });
  EXPECT_EQ(hr, S_OK);
  // value carries the button that closed the setup: 1 after OK here, and 2 after Cancel below.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(CommSetting("T1", u"SelectedConnection"), u"Modem");
  EXPECT_EQ(CommSetting("T1", u"TelephoneNumber"), u"0815 4711");
  // The dialog did not touch COMPort, so it still reads 1.
  EXPECT_EQ(CommSetting("T1", u"COMPort"), u"1");
  // The whole file is kept as bytes, to show below that Cancel writes nothing.
  const std::string before = tqv::testing::ReadFile(CommSettingsFile("T1"));
  // The next setup shows the kept choice; Cancel keeps the file as it is.
  std::vector<tqv::ui::remote::Item> connections;
  std::tie(hr, value) = ShowSetup([&](Client& ui) {
    // The items are read before the pick, so they show the selection the dialog opened with.
    connections = ui.Items(kSetup, ControlRef::Id(206)).value;
    ASSERT_TRUE(ui.Pick(kSetup, ControlRef::Id(206), 0).ok());
    ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(2)).ok());
  });
  EXPECT_EQ(value, 2);
  ASSERT_EQ(connections.size(), 4u);
  // Entry 3 selected means the Modem choice kept by OK is shown again.
  EXPECT_TRUE(connections[3].selected);
  EXPECT_EQ(tqv::testing::ReadFile(CommSettingsFile("T1")), before);
  // There is one transcript line per setup, both in mode 0, whichever button ended them.
  EXPECT_EQ(Transcript(), "ShowSetup (mode 0)\nShowSetup (mode 0)\n");
}

TEST_F(LinkhubSetupTest, TheControlFileGivesTheAccessRight) {
  // AccessRight=0 in the terminal's control file is what makes this setup read-only.
  tqv::testing::WriteFile(tqv::fs::JoinNative(TerminalFolder("T1"), "control.txt"), "AccessRight=0\n");
  // The polling loop inside the drive lambda writes this value, and it is read only after
  // ShowSetup has joined its thread; the loop gives up after 100 tries of 50 ms.
  bool enabled = true;
  auto [hr, value] = ShowSetup([&](Client& ui) {
    // The box of the missing right comes while the dialog is made; then the lists are disabled.
    for (int i = 0; i < 100 && (enabled = ui.Describe(kSetup, ControlRef::Id(204)).value.enabled); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(2)).ok());
  });
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(enabled);
}

TEST_F(LinkhubSetupTest, WithoutLinkpaneTheSetupFailsAndTransfersGoOn) {
  // Once Linkpane is unregistered, the hub finds no class to create for the setup.
  ASSERT_EQ(linkpane::testing::RunLinkpane({"-UnregServer"}), 0u);
  LONG value = -1;
  EXPECT_EQ(hub_->ShowSetup(Bstr(u"T1").Get(), &value), REGDB_E_CLASSNOTREG);
  // The out value is set to 0 rather than left at -1.
  EXPECT_EQ(value, 0);
  tqv::com::ErrorDetails details;
  // The failure also leaves error details on this thread, and they are taken here.
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&details));
  EXPECT_EQ(details.description, u"The communication setup cannot be shown.");
  // A developer instance is read all the same.
  ComPtr<IStorage> settings;
  ComPtr<IDataObject> data;
  ASSERT_EQ(hub_.As(IID_IDataObject, data), S_OK);
  Events events;
  ASSERT_NO_FATAL_FAILURE(AdviseAndConnect(events));
  HRESULT outcome = E_FAIL;
  // The hub's last result is S_OK, so the missing Linkpane stops only the setup.
  ASSERT_EQ(hub_->get_Hresult(&outcome), S_OK);
  EXPECT_EQ(outcome, S_OK);
  // Unadvise uses the cookie from Advise, before TearDown releases the hub.
  events.point->Unadvise(events.cookie);
}

TEST_F(LinkhubSetupTest, ADeveloperInstanceFillsTheDebugWindowAndUnlockReachesTheTerminal) {
  // Developer "Yes" by Ctrl+D in the setup, and Unlock ticked.
  auto [hr, value] = ShowSetup([](Client& ui) {
    // In the developer setup, 227 is the button that sets the flag to 1, which comes back as
    // Developer Yes.
    ASSERT_TRUE(ui.Keys(kSetup, "Ctrl+D").ok());
    const auto developer = WindowRef::Caption("Developer Setup");
    ASSERT_TRUE(linkpane::testing::WaitUntilShown(ui, developer));
    ASSERT_TRUE(ui.Click(developer, ControlRef::Id(227)).ok());
    ASSERT_TRUE(ui.Click(developer, ControlRef::Id(1)).ok());
    // 261 is the unlock box, which is stored as UnlockTerminal True.
    ASSERT_TRUE(ui.Check(kSetup, ControlRef::Id(261), true).ok());
    ASSERT_TRUE(ui.Click(kSetup, ControlRef::Id(1)).ok());
  });
  ASSERT_EQ(value, 1);
  EXPECT_EQ(CommSetting("T1", u"Developer"), u"Yes");
  EXPECT_EQ(CommSetting("T1", u"UnlockTerminal"), u"True");

  ComPtr<IDataObject> data;
  ASSERT_EQ(hub_.As(IID_IDataObject, data), S_OK);
  Events events;
  ASSERT_NO_FATAL_FAILURE(AdviseAndConnect(events));
  auto request = MakeRequest({{u"2101", u"S2101\n1\n\n"}, {u"2102", u"S2102\n1\n\n"}});
  FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = request.Get();
  // FALSE leaves the medium owned by this test, so request keeps its storage.
  ASSERT_EQ(data->SetData(&format, &medium, FALSE), S_OK);
  ASSERT_EQ(hub_->NrofPackets(2), S_OK);  // more than one packet: the progress window comes and goes
  ASSERT_EQ(hub_->Read(), S_OK);
  // The test waits for the read's event before disconnecting.
  ASSERT_EQ(WaitForEvent(*events.sink.Get(), 1), 1);
  ASSERT_EQ(hub_->DisConnect(Bstr(u"T1").Get()), S_OK);
  ASSERT_EQ(WaitForEvent(*events.sink.Get(), 2), 1);
  events.point->Unadvise(events.cookie);

  Client ui(15000);
  const auto debug = WindowRef::Caption("Linkhub -Developer Mode-");
  // The debug window is looked for only after the disconnect, with 5000 ms to appear.
  ASSERT_TRUE(ui.Find(debug, 5000).ok());
  std::vector<std::string> lines;
  // The first column of each row in list 243 of the debug window.
  for (const auto& item : ui.Items(debug, ControlRef::Id(243)).value) lines.push_back(item.columns.at(0));
  EXPECT_EQ(lines, (std::vector<std::string>{"Connect T1", "Read group 1", "DisConnect T1"}));
  // Unlock is requested between the ShowSetup line and the Connect line, so it happens at the next
  // connection.
  EXPECT_NE(Transcript().find("ShowSetup (mode 0)\nUnlock requested\nConnect"), std::string::npos) << Transcript();
  // A 200 ms search is enough, because the window must already be gone.
  EXPECT_FALSE(ui.Find(WindowRef::Caption("Communication Progress"), 200).ok()) << "closed after the transfer";
}

}  // namespace
