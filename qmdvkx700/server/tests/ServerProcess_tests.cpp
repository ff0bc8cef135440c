// Two processes: this test is the client, QmdVkx700 the started server, on a
// machine made by tqv-setup. The communication manager is a stand-in served
// from this process.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fs/files.h"

#include "module_fixture.h"
#include "platform/process/process.h"
#include "platform/testing/machine_processes.h"
#include "tools/tqv-setup/tests/run_setup.h"
#include "platform/session/com_local.h"
#include "platform/session/session.h"
#include "qmdvkx700/server/ClientCalls.h"
#include "qmdvkx700/server/ServerRegistration.h"
#include "platform/text/codepage.h"

namespace {

using modtest::DumpTree;
using modtest::StreamText;
using modtest::TreeDump;
using tqv::com::Bstr;

class ServerProcessTest : public cfgtest::ConfigTest {
 protected:
  void PrepareMachine() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  }
  bool FakeModuleDatabase() const override { return false; }
  void SetUp() override {
    ConfigTest::SetUp();
    if (HasFatalFailure()) return;
    Revoke(languageCookie_);  // the real text server is registered by the set-up
  }
  // Each test ends what it started: its servers (which end by themselves
  // once idle after the last release) and its session, so that the next
  // test meets neither them nor the broker of this test's machine.
  void TearDown() override {
    ConfigTest::TearDown();
    EXPECT_TRUE(tqv::testing::WaitForEnd(Servers(), 20000)) << "a server still runs after the test's last release";
    tqv::session::ResetForTests();
  }
  // This machine's servers only: other tests' servers may run beside it.
  std::vector<DWORD> Servers() const { return tqv::testing::MachineProcesses(machine_.root(), qmd::kServerProgramName); }

  // A server started with the dialog idle limit idleMs (it inherits it),
  // the instances "Old", "New" and more made, and "New"'s unpacking file
  // made from "Old" while "New" says another terminal version: reading
  // "New" opens the version mismatch dialog in the server. Writing "Old"
  // asks its question too, answered by the unattended policy.
  void StartOnAMismatchedInstance(const char* idleMs, std::initializer_list<const char16_t*> more, CLSID& clsid,
                                  tqv::com::ComPtr<IQmdConfig>& config) {
    setenv("TQV_DIALOG_IDLE_MS", idleMs, 1);
    ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
    HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdConfig, config.PutVoid());
    unsetenv("TQV_DIALOG_IDLE_MS");
    ASSERT_EQ(created, S_OK) << TakeError();
    std::vector<const char16_t*> ids{u"Old", u"New"};
    ids.insert(ids.end(), more.begin(), more.end());
    for (const char16_t* id : ids)
      ASSERT_EQ(config->CreateInstance(Bstr(id), Bstr(u"Bay"), Bstr(u"VKx700"), Bstr(u"en")), S_OK) << TakeError();
    {
      CReg key;
      ASSERT_EQ(key.Open(Key("New")), 0);
      ASSERT_EQ(key.SetString("9.9", "TerminalVersionDB"), 0);
    }
    ASSERT_EQ(config->WriteInstance(Bstr(u"Old")), S_OK) << TakeError();
    const std::filesystem::path folder = C() / "Temp" / "QMT" / "qmtcopy";
    std::filesystem::rename(folder / "Old.zpt", folder / "New.zpt");
  }

  // A server whose dialog never ends would keep a call for ever: unless
  // told the call returned within the bound, this machine's servers are
  // ended, which fails the call.
  class Watchdog {
   public:
    Watchdog(const ServerProcessTest& test, std::chrono::milliseconds bound)
        : thread_([this, &test, bound] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, bound, [this] { return returned_; })) return;
            for (DWORD pid : test.Servers())
              if (auto server = tqv::process::Process::Open(pid)) server->Terminate(1);
          }) {}
    ~Watchdog() { Returned(); }
    void Returned() {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        returned_ = true;
      }
      changed_.notify_all();
      if (thread_.joinable()) thread_.join();
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool returned_ = false;
    std::thread thread_;
  };
};

TEST_F(ServerProcessTest, TreesFromTheStartedServer) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
  EXPECT_EQ(Value("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700", "ServerCLSID"),
            "{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}");
  tqv::com::ComPtr<IQmdRun> run;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid()), S_OK) << TakeError();
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_EQ(run->QueryInterface(IID_IQmdConfig, config.PutVoid()), S_OK);
  ASSERT_EQ(config->CreateInstance(Bstr(u"P1"), Bstr(u"Bay P"), Bstr(u"VKx700"), Bstr(u"en")), S_OK) << TakeError();
  ASSERT_EQ(run->Open(Bstr(u"P1"), Bstr(u"")), S_OK) << TakeError();
  EXPECT_EQ(run->Open(Bstr(u"P1"), Bstr(u"")), -98995);
  std::string source;
  EXPECT_EQ(TakeError(nullptr, &source), "Server is already open.");
  EXPECT_EQ(source, "QmdVkx700.QmdVkx700Obj.1");

  tqv::com::ComPtr<IDataObject> data;
  ASSERT_EQ(run->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
  for (long amount : {1L, 2L, 101L}) {
    ASSERT_EQ(run->SelectData(6, Bstr(u"P1"), amount), S_OK);
    FORMATETC f;
    f.cfFormat = 1;
    f.lindex = -1;
    f.tymed = TYMED_ISTORAGE;
    STGMEDIUM m;
    ASSERT_EQ(data->GetData(&f, &m), S_OK) << TakeError();
    TreeDump tree;
    DumpTree(m.pstg, "", tree);
    ReleaseStgMedium(&m);
    f.tymed = TYMED_HGLOBAL;
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    CAxSimpleStorage* ax = nullptr;
    ASSERT_EQ(CreateAxSimpleStorage(&ax), S_OK);
    ASSERT_EQ(ax->SetHGlobal(m.hGlobal), S_OK);
    TreeDump block;
    DumpTree(ax, "", block);
    ax->Release();
    ReleaseStgMedium(&m);
    EXPECT_EQ(block, tree) << amount;
    EXPECT_EQ(StreamText(tree["Info"]).substr(0, 17), "Bay P\nTERM_LEVEL\n");
    EXPECT_EQ(tree.count("100/110/1101"), amount >= 3 ? 1u : 0u) << amount;
    EXPECT_EQ(tree.count("100/110/"), amount >= 2 ? 1u : 0u) << amount;
  }
  FORMATETC bad;
  bad.cfFormat = 1;
  bad.lindex = 0;
  bad.tymed = TYMED_ISTORAGE;
  STGMEDIUM m;
  EXPECT_EQ(data->GetData(&bad, &m), DV_E_LINDEX);

  data = nullptr;
  config = nullptr;
  run = nullptr;
  // The server ends by itself after its last object.
  EXPECT_TRUE(tqv::testing::WaitForEnd(Servers(), 20000));
}

// Two clients use the server at once, each from an apartment of its own
// with an object of its own, one instance each: every value a client stores
// it reads back, and every tree it reads is of its own instance.
TEST_F(ServerProcessTest, TwoClientsAtOnceEachReadTheirOwnValues) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdConfig, config.PutVoid()), S_OK)
      << TakeError();
  struct Client {
    const char16_t* id;
    const char16_t* name;
    std::atomic<int> wrong{0};
    std::string first;  // the first wrong answer
  };
  Client clients[2] = {{u"A1", u"Bay A", {}, {}}, {u"B2", u"Bay B", {}, {}}};
  for (Client& c : clients)
    ASSERT_EQ(config->CreateInstance(Bstr(c.id), Bstr(c.name), Bstr(u"VKx700"), Bstr(u"en")), S_OK) << TakeError();
  constexpr int kRounds = 25;
  auto use = [&](Client& c) {
    CoInitialize(nullptr);
    {
      auto wrong = [&](const std::string& what) {
        if (c.wrong++ == 0) c.first = what;
      };
      tqv::com::ComPtr<IQmdRun> run;
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid())) ||
          FAILED(run->Open(Bstr(c.id), Bstr(u"")))) {
        wrong("no object");
      } else {
        const std::u16string name(c.name);
        for (int i = 0; i < kRounds; ++i) {
          const std::u16string value = name + u" " + std::u16string(1, static_cast<char16_t>(u'a' + i));
          if (qmd::StoreValue(run.Get(), u"110", u"1103-0", value) != S_OK) wrong("store " + std::to_string(i));
          tqv::com::ComPtr<IStorage> leaf;
          if (qmd::FetchStorage(run.Get(), 6, Bstr(u"110").Get(), 1, leaf) != S_OK) {
            wrong("leaf " + std::to_string(i));
            continue;
          }
          TreeDump tree;
          DumpTree(leaf.Get(), "", tree);
          const std::string text = StreamText(tree["1103"]);
          if (text.find(tqv::text::WideToUtf8(value)) == std::string::npos) wrong(std::to_string(i) + ": " + text);
          tqv::com::ComPtr<IStorage> top;
          if (qmd::FetchStorage(run.Get(), 6, Bstr(c.id).Get(), 1, top) != S_OK) continue;
          TreeDump info;
          DumpTree(top.Get(), "", info);
          if (StreamText(info["Info"]).rfind(tqv::text::WideToUtf8(name) + "\n", 0) != 0)
            wrong(std::to_string(i) + " info: " + StreamText(info["Info"]));
        }
        run->Close();
      }
    }
    CoUninitialize();
  };
  std::thread other([&] { use(clients[1]); });
  use(clients[0]);
  other.join();
  for (Client& c : clients) EXPECT_EQ(c.wrong.load(), 0) << tqv::text::WideToUtf8(c.id) << " " << c.first;
}

// Unpacking an instance of another terminal version opens the version
// mismatch dialog inside the server. Nobody answers it there: the server's
// unattended policy cancels it after the idle limit, although the server
// keeps getting messages of its own, and the client's call returns.
TEST_F(ServerProcessTest, MismatchDialogInTheServerEndsUnattended) {
  CLSID clsid{};
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_NO_FATAL_FAILURE(StartOnAMismatchedInstance("300", {}, clsid, config));

  Watchdog watchdog(*this, std::chrono::seconds(30));
  const HRESULT hr = config->ReadInstance(Bstr(u"New"));
  watchdog.Returned();
  EXPECT_EQ(hr, S_OK) << TakeError();
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Temp\\ui-answers.log", log));
  EXPECT_NE(log.find("dialog \"Version mismatch\" idle: cancelled"), std::string::npos) << log;
}

// While the server holds one client's call in a modal dialog (the version
// mismatch dialog of an unpacking, left to the unattended policy), another
// client's calls are answered, each with its own values; the held call
// returns its own answer when the dialog has ended.
TEST_F(ServerProcessTest, AnotherClientIsAnsweredWhileACallWaitsInADialog) {
  CLSID clsid{};
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_NO_FATAL_FAILURE(StartOnAMismatchedInstance("8000", {u"A1"}, clsid, config));

  std::atomic<bool> returned{false};
  std::atomic<bool> answeredWhileHeld{false};
  std::string wrong;
  std::thread other([&] {
    CoInitialize(nullptr);
    {
      tqv::com::ComPtr<IQmdRun> run;
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run.PutVoid())) ||
          FAILED(run->Open(Bstr(u"A1"), Bstr(u"")))) {
        wrong = "no object";
      } else {
        for (int i = 0; i < 5 && wrong.empty(); ++i) {
          const std::u16string value = u"Bay A " + std::u16string(1, static_cast<char16_t>(u'a' + i));
          tqv::com::ComPtr<IStorage> leaf;
          if (qmd::StoreValue(run.Get(), u"110", u"1103-0", value) != S_OK ||
              qmd::FetchStorage(run.Get(), 6, Bstr(u"110").Get(), 1, leaf) != S_OK) {
            wrong = "call " + std::to_string(i) + " failed";
            break;
          }
          TreeDump tree;
          DumpTree(leaf.Get(), "", tree);
          const std::string text = StreamText(tree["1103"]);
          if (text.find(tqv::text::WideToUtf8(value)) == std::string::npos) wrong = std::to_string(i) + ": " + text;
        }
        answeredWhileHeld = !returned;
        run->Close();
      }
    }
    CoUninitialize();
  });
  Watchdog watchdog(*this, std::chrono::seconds(60));
  const HRESULT hr = config->ReadInstance(Bstr(u"New"));
  returned = true;
  watchdog.Returned();
  other.join();
  EXPECT_EQ(hr, S_OK) << TakeError();
  EXPECT_EQ(wrong, "");
  EXPECT_TRUE(answeredWhileHeld) << "the other client waited for the dialog to end";
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Temp\\ui-answers.log", log));
  EXPECT_NE(log.find("dialog \"Version mismatch\" idle: cancelled"), std::string::npos) << log;
}

TEST_F(ServerProcessTest, RegServerSwitchRegistersAndExits) {
  tqv::com::UnregisterServerClass(qmd::ModuleClassRegistration(std::string()));
  CLSID clsid{};
  ASSERT_NE(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / qmd::kServerProgramName).string();
  info.args = {"/regserver"};
  auto p = tqv::process::Process::Start(info);
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Wait(20000));
  EXPECT_EQ(p->ExitCode(), 0u);
  EXPECT_EQ(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
  EXPECT_NE(Value("SOFTWARE\\Classes\\AppID\\QmdVkx700.EXE", "AppID"), "<missing>");
}

}  // namespace
