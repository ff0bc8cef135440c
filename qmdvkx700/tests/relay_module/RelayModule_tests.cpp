// The module object's relay operations (ReadData, WriteData, ProcessData 1,
// ShowDialog) on the sample module, with the communication manager's
// stand-in served in this process.
#include "Linkpn/tests/linkpane_machine.h"
#include "qmdvkx700/server/tests/module_fixture.h"

#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/messenger/messenger_object.h"
#include "platform/fs/files.h"
#include "platform/text/textfile.h"
#include "platform/fs/native_files.h"

#include <fstream>

namespace modtest {
namespace {

class RelayModuleTest : public ModuleObjectTest {
 protected:
  void SetUp() override {
    ModuleObjectTest::SetUp();
    if (HasFatalFailure()) return;
    // The real stand-in in place of the configuration tests' fake.
    Revoke(linkhubCookie_);
    auto hub = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::linkhub::NewLinkhubFactory());
    ASSERT_EQ(CoRegisterClassObject(CLSID_Linkhub, hub.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &hubCookie_),
              S_OK);
    CreateAndOpen("T1");
    ASSERT_EQ(tqv::linkhub::AddInstanceEntry({"T1", "0", "VKx700", {}}), S_OK);
    // No Messenger on the caller's side: the options are read without asking.
    ASSERT_EQ(Run()->put_NavigationEnvironment(Bstr(u"WEB")), S_OK);
  }
  void TearDown() override {
    run_ = nullptr;
    if (hubCookie_) Revoke(hubCookie_);
    ModuleObjectTest::TearDown();
  }
  std::vector<std::string> Transcript() const {
    return tqv::linkhub::ReadLines(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "transcript.txt"));
  }
  void ClearTranscript() const {
    std::filesystem::remove(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "transcript.txt"));
  }
  std::string InstanceFile(const char* extension) const {
    std::string bytes;
    tqv::fs::ReadFileBytes((InstanceDir("T1") / ("T1" + std::string(extension))).string(), bytes);
    return bytes;
  }
  DWORD hubCookie_ = 0;
};

TEST_F(RelayModuleTest, ReadWholeTerminalTakesItIntoTheToolValues) {
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"0"), 101), S_OK);
  // The options are read first (the instance never talked to its terminal).
  EXPECT_EQ(Run()->ReadData(1), 1011) << TakeError();
  const auto lines = Transcript();
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[0], "Connect (version code received, serial number code received, lock-up code received)");
  EXPECT_EQ(lines[2], "Read group 0: Update(setting group 0), Check");
  EXPECT_EQ(lines.back(), "DisConnect");
  EXPECT_FALSE(InstanceFile(".plc").empty());
  EXPECT_EQ(InstanceFile(".dat"), InstanceFile(".plc"));

  // The second read asks no options.
  ClearTranscript();
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"0"), 101), S_OK);
  EXPECT_EQ(Run()->ReadData(0), 0) << TakeError();
  EXPECT_EQ(Transcript()[1], "Read group 0: Update(setting group 0), Check");
}

TEST_F(RelayModuleTest, WriteElementAndTakeAReadElement) {
  ASSERT_EQ(Run()->SelectData(8, Bstr(u"0"), 0), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  ClearTranscript();
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"210"), 1), S_OK);
  EXPECT_EQ(Run()->WriteData(), 0) << TakeError();
  auto lines = Transcript();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Write group 0: Update(write lock code received), Check(send write lock code received)");
  EXPECT_EQ(lines.back(), "DisConnect");

  ASSERT_EQ(Run()->SelectData(6, Bstr(u"210"), 1), S_OK);
  EXPECT_EQ(Run()->ReadData(0), 0) << TakeError();
  EXPECT_EQ(Run()->ProcessData(1, Bstr(u"")), S_OK) << TakeError();
}

TEST_F(RelayModuleTest, CompareHandsOutTheDifferencesOfTheLastRead) {
  ASSERT_EQ(Run()->SelectData(8, Bstr(u"0"), 0), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  // The terminal gets the tool's values of element 210 ...
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"210"), 1), S_OK);
  ASSERT_EQ(Run()->WriteData(), 0) << TakeError();
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"210"), 1), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  ASSERT_EQ(Run()->ProcessData(2, Bstr(u"")), S_OK) << TakeError();
  const std::string before = FetchDump(0x10000, u"0", 0)["cmp"];
  // ... then one of them changes in the terminal itself.
  const auto valuesFile = tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "values.txt");
  auto lines = tqv::linkhub::ReadLines(valuesFile);
  ASSERT_FALSE(lines.empty());
  lines[0] = lines[0].substr(0, lines[0].rfind('\t') + 1) + "987654";
  ASSERT_TRUE(tqv::linkhub::WriteLines(valuesFile, lines));
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"210"), 1), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  ASSERT_EQ(Run()->ProcessData(2, Bstr(u"")), S_OK) << TakeError();
  const std::string after = FetchDump(0x10000, u"0", 0)["cmp"];
  // The stream holds UTF-16 text: one difference line with the terminal's value.
  const std::string injected("9\0" "8\0" "7\0" "6\0" "5\0" "4\0", 12);
  EXPECT_EQ(before.find(injected), std::string::npos);
  EXPECT_NE(after.find(injected), std::string::npos);
}

TEST_F(RelayModuleTest, CompareWithoutAReadFails) {
  EXPECT_LT(Run()->ProcessData(2, Bstr(u"")), 0);
  EXPECT_EQ(TakeError(), "Failed to compare data.");
}

TEST_F(RelayModuleTest, LargeTreesShowTheMessengersProgressOutsideWeb) {
  DWORD messengerCookie = 0;
  auto messenger = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::messenger::NewMessengerFactory());
  ASSERT_EQ(CoRegisterClassObject(CLSID_Messenger, messenger.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                  &messengerCookie),
            S_OK);
  // Whole trees asked with an amount above 254 show progress; "WEB" callers get none.
  FetchDump(6, u"T1", 300);
  EXPECT_FALSE(std::filesystem::exists(tqv::messenger::TranscriptFile()));
  ASSERT_EQ(Run()->put_NavigationEnvironment(Bstr(u"")), S_OK);
  const auto tree = FetchDump(6, u"T1", 300);
  EXPECT_GT(tree.size(), 400u);
  const auto lines = tqv::linkhub::ReadLines(tqv::messenger::TranscriptFile());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().rfind("ShowProgress\t", 0), 0u);  // with text 1009 of the text server
  EXPECT_EQ(lines[1].rfind("SetProgressRange\t", 0), 0u);
  EXPECT_EQ(lines.back(), "EndProgress");
  // Trees of an ordinary amount show none.
  std::filesystem::remove(tqv::messenger::TranscriptFile());
  FetchDump(6, u"T1", 101);
  EXPECT_FALSE(std::filesystem::exists(tqv::messenger::TranscriptFile()));
  Revoke(messengerCookie);
}

TEST_F(RelayModuleTest, ShowDialogShowsTheManagersSetUp) {
  // The manager shows Linkpane's dialog in a process of its own, cancelled
  // there when idle; Linkpane takes its texts from the text server's program.
  Revoke(textCookie_);
  linkpane::testing::PrepareLinkpaneMachine();
  setenv("TQV_DIALOG_IDLE_MS", "300", 1);
  auto setup = As<ICommunicationSetup>(IID_ICommunicationSetup);
  EXPECT_EQ(setup->ShowDialog(Bstr(u"other")), S_OK) << TakeError();
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(Transcript(), std::vector<std::string>{"ShowSetup (mode 0)"});
}

TEST_F(RelayModuleTest, FailedReadReportsAndEndsTheConnection) {
  std::filesystem::create_directories(tqv::linkhub::TerminalFolder("T1"));
  std::ofstream(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "control.txt")) << "CheckAnswer=2\n";
  ASSERT_EQ(Run()->SelectData(8, Bstr(u"0"), 0), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  const std::string before = InstanceFile(".plc");
  ASSERT_EQ(Run()->SelectData(6, Bstr(u"0"), 101), S_OK);
  EXPECT_EQ(Run()->ReadData(0), -98992);
  EXPECT_EQ(TakeError(), "The terminal is occupied.\nPlease try again later.");
  EXPECT_EQ(Transcript().back(), "DisConnect");
  EXPECT_EQ(InstanceFile(".plc"), before);
}

// The last release gives up the manager's connection and says so in the
// developer log also when its event connection could not be unadvised
// (here: taken away before); the failure is logged before it.
TEST_F(RelayModuleTest, TheLastReleaseLogsTheConnectionGivenUpAfterAFailedUnadvise) {
  // One manager object for the module, which the test can reach.
  Revoke(hubCookie_);
  auto real = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::linkhub::NewLinkhubFactory());
  tqv::com::ComPtr<IUnknown> hub;
  ASSERT_EQ(real->CreateInstance(nullptr, IID_IUnknown, hub.PutVoid()), S_OK);
  hubCookie_ = Register(CLSID_Linkhub, hub.Get(), CLSCTX_LOCAL_SERVER);
  ASSERT_EQ(As<IQmdDebug>(IID_IQmdDebug)->put_DebugMode(1), S_OK);
  ASSERT_EQ(Run()->SelectData(8, Bstr(u"0"), 0), S_OK);
  ASSERT_EQ(Run()->ReadData(0), 0) << TakeError();
  // The module's event connection taken away behind its back.
  tqv::com::ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(hub->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()), S_OK);
  tqv::com::ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_ILinkhubEvents, point.Put()), S_OK);
  tqv::com::ComPtr<IEnumConnections> connections;
  ASSERT_EQ(point->EnumConnections(connections.Put()), S_OK);
  CONNECTDATA c{};
  int taken = 0;
  while (connections->Next(1, &c, nullptr) == S_OK) {
    c.pUnk->Release();
    EXPECT_EQ(point->Unadvise(c.dwCookie), S_OK);
    ++taken;
  }
  ASSERT_EQ(taken, 1);
  run_ = nullptr;
  TakeError();
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(std::string(temp) + "QMT\\qmdserver.log", log));
  log = tqv::text::CrLfToLf(log);  // the log's lines end in CR LF
  const size_t failed = log.find("FAILED -->\n Method:\tFinalRelease\n Message:\tFailed to release connection points.");
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_NE(log.find("FinalRelease:\tConnection point released", failed), std::string::npos) << log;
}

}  // namespace
}  // namespace modtest
