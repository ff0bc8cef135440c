// The Linkhub program as a local server: a client advises a sink, hands over
// request storages and waits for CommReady as the module and the
// configuration tool's communication program do.
#include <gtest/gtest.h>

#include "outside/linkhub/class_registration.h"
#include "outside/linkhub/simulated_terminal.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/linkhub/tests/event_sink.h"
#include "outside/linkhub/tests/request_builder.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_points.h"
#include "platform/com/data_object.h"
#include "platform/com/error_info.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"

namespace {

using namespace tqv::linkhub;
using namespace tqv::linkhub::testing;
using tqv::com::Bstr;
using tqv::com::ComPtr;

using Sink = CountingSink;

const char16_t kInstanceKey[] = u"SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1";

class LinkhubProcessTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        tqv::com::RegisterServerClass(LinkhubRegistration((tqv::testing::BuildBin() / kServerProgramName).string())),
        S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  // Each test ends what it started: its server (which ends by itself once
  // idle after the last release) and its session, so that the next test
  // neither meets this server nor the broker of this test's machine.
  void TearDown() override {
    Release();
    CoUninitialize();
    EXPECT_TRUE(ServersEnd()) << "a Linkhub server still runs after the test's last release";
    tqv::session::ResetForTests();
  }
  // Waits for this machine's Linkhub servers to end; false when one still
  // runs after 20 s.
  bool ServersEnd() const {
    return tqv::testing::WaitForEnd(tqv::testing::MachineProcesses(machine_.root(), kServerProgramName), 20000);
  }

  void Create() {
    ASSERT_EQ(CoCreateInstance(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER, IID_ILinkhub, hub_.PutVoid()), S_OK);
    ASSERT_EQ(hub_.As(IID_IDataObject, data_), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hub_.As(IID_IConnectionPointContainer, container), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(IID_ILinkhubEvents, point_.Put()), S_OK);
    sink_ = new Sink;  // the pointer holds the first reference
    ASSERT_EQ(point_->Advise(static_cast<ILinkhubEvents*>(sink_.Get()), &cookie_), S_OK);
  }
  void Release() {
    if (point_) point_->Unadvise(cookie_);
    point_.Reset();
    data_.Reset();
    hub_.Reset();
    sink_.Reset();
  }

  void Pump(unsigned ms) { PumpMessages(ms); }
  // Waits for the CommReady of the operation just started; its outcome.
  HRESULT WaitForCommReady(int before) {
    EXPECT_EQ(WaitForEvent(*sink_.Get(), before), 1) << "no CommReady";
    HRESULT outcome = E_FAIL;
    EXPECT_EQ(hub_->get_Hresult(&outcome), S_OK);
    return outcome;
  }
  // SetData + Read or Write, then the wait.
  HRESULT Transfer(bool read, const Items& items) {
    auto request = MakeRequest(items);
    FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
    STGMEDIUM medium;
    medium.tymed = TYMED_ISTORAGE;
    medium.pstg = request.Get();
    HRESULT hr = data_->SetData(&format, &medium, FALSE);
    if (FAILED(hr)) return hr;
    int before = sink_->count;
    hr = read ? hub_->Read() : hub_->Write();
    if (FAILED(hr)) return hr;
    return WaitForCommReady(before);
  }
  std::map<std::u16string, std::u16string> Answer() {
    FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
    STGMEDIUM medium;
    EXPECT_EQ(data_->GetData(&format, &medium), S_OK);
    if (medium.tymed != TYMED_ISTORAGE || !medium.pstg) return {};
    auto answer = ReadAnswer(medium.pstg);
    ReleaseStgMedium(&medium);
    return answer;
  }
  HRESULT ConnectTo(const char16_t* key) {
    int before = sink_->count;
    HRESULT hr = hub_->Connect(Bstr(key).Get());
    if (FAILED(hr)) return hr;
    return WaitForCommReady(before);
  }
  void Disconnect() {
    int before = sink_->count;
    ASSERT_EQ(hub_->DisConnect(Bstr(kInstanceKey).Get()), S_OK);
    EXPECT_EQ(WaitForCommReady(before), S_OK);
  }
  void SetControl(const std::string& text) {
    std::filesystem::create_directories(TerminalFolder("T1"));
    ASSERT_TRUE(tqv::fs::WriteFileAtomic(tqv::fs::JoinNative(TerminalFolder("T1"), "control.txt"), text));
  }
  std::string Transcript() {
    std::string data;
    tqv::fs::ReadFileBytes(tqv::fs::JoinNative(TerminalFolder("T1"), "transcript.txt"), data);
    return data;
  }

  ComPtr<ILinkhub> hub_;
  ComPtr<IDataObject> data_;
  ComPtr<IConnectionPoint> point_;
  ComPtr<Sink> sink_;
  DWORD cookie_ = 0;
};

TEST_F(LinkhubProcessTest, WritesAndReadsTwoParametersOfGroupTwoAndKeepsThemBetweenRuns) {
  ASSERT_NO_FATAL_FAILURE(Create());
  ASSERT_EQ(hub_->AddInstance(Bstr(u"T1").Get(), Bstr(u"1").Get(), Bstr(u"VKx700").Get()), S_OK);
  ASSERT_EQ(hub_->put_Language(Bstr(u"en").Get()), S_OK);
  ASSERT_EQ(hub_->putTerminalVersionCode(Bstr(u"I001").Get()), S_OK);
  ASSERT_EQ(hub_->putTerminalSerialNumberCode(Bstr(u"I002").Get()), S_OK);
  ASSERT_EQ(hub_->putTerminalLockUpCode(Bstr(u"L000").Get()), S_OK);
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  ASSERT_EQ(hub_->NrofPackets(6), S_OK);
  ASSERT_EQ(hub_->put_SettingGroup(2), S_OK);
  ASSERT_EQ(Transfer(false, WriteHandshake(2)), S_OK);
  ASSERT_EQ(Transfer(false, {{u"2101", u"S2101\n1\n1\t1\t0\t1\n"}, {u"2102", u"S2102\n2\n50.0\t50.0\t72.5\t50.0\n"}}),
            S_OK);
  ASSERT_EQ(Transfer(false, {{u"Save", u"WSE\n1\n2\t2\t2\t2\t\n"}}), S_OK);
  Disconnect();
  Pump(200);
  EXPECT_EQ(sink_->count, 5) << "one CommReady for each operation";
  Release();
  // The server ends once idle: the next run is a new process.
  ASSERT_TRUE(ServersEnd());

  ASSERT_NO_FATAL_FAILURE(Create());
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  ASSERT_EQ(hub_->put_SettingGroup(2), S_OK);
  ASSERT_EQ(Transfer(true, ReadHandshake(2)), S_OK);
  EXPECT_EQ(Answer()[u"Check"], u"2");
  ASSERT_EQ(Transfer(true, {{u"2101", u"S2101\n1\n\n"}, {u"2102", u"S2102\n2\n\n"}}), S_OK);
  auto values = Answer();
  EXPECT_EQ(values[u"2101"], u"0");
  EXPECT_EQ(values[u"2102"], u"72.5");
  ASSERT_EQ(Transfer(true, {{u"Release", u"L000\n0\n"}}), S_OK);
  Disconnect();
  EXPECT_EQ(Transcript(),
            "Connect (version code received, serial number code received, lock-up code received)\n"
            "Write group 2: Update(write lock code received), Check(send write lock code received)\n"
            "Write group 2: 2101, 2102\n"
            "Write group 2: Save(WSE 1 group 2)\n"
            "DisConnect\n"
            "Connect\n"
            "Read group 2: Update(setting group 2), Check\n"
            "Read group 2: 2101, 2102\n"
            "Read group 2: Release(unlock code received)\n"
            "DisConnect\n");
}

TEST_F(LinkhubProcessTest, WrongCheckSilentAndRefusingTerminals) {
  ASSERT_NO_FATAL_FAILURE(Create());
  ASSERT_EQ(hub_->AddInstance(Bstr(u"T1").Get(), Bstr(u"1").Get(), Bstr(u"VKx700").Get()), S_OK);

  // A terminal that serves another group than asked.
  SetControl("CheckAnswer=1\n");
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  ASSERT_EQ(hub_->put_SettingGroup(3), S_OK);
  ASSERT_EQ(Transfer(true, ReadHandshake(3)), S_OK);
  EXPECT_EQ(Answer()[u"Check"], u"1");
  Disconnect();

  // A silent terminal: the operation ends after the timeout with "Timeout.".
  SetControl("Silent=1\nTimeoutMs=200\n");
  ASSERT_EQ(ConnectTo(kInstanceKey), tqv::linkhub::TimeoutResult());
  tqv::com::ErrorDetails e;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"Timeout.");
  // Nothing is connected: a read is refused at once, without an event.
  int before = sink_->count;
  EXPECT_EQ(hub_->Read(), E_UNEXPECTED);
  Pump(100);
  EXPECT_EQ(sink_->count, before);

  SetControl("Refuse=1\n");
  EXPECT_EQ(ConnectTo(kInstanceKey), E_ACCESSDENIED);

  // A line that breaks in the middle of a transfer.
  SetControl("FailAfter=1\n");
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  ASSERT_EQ(Transfer(true, ReadHandshake(0)), S_OK);
  EXPECT_EQ(Transfer(true, {{u"2101", u"S2101\n1\n\n"}}), tqv::linkhub::LineLostResult());

  // An instance the manager does not know is refused at once.
  before = sink_->count;
  EXPECT_EQ(hub_->Connect(Bstr(u"SOFTWARE\\X\\Instances\\Nobody").Get()), E_INVALIDARG);
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"The instance Nobody is not registered.");
  Pump(100);
  EXPECT_EQ(sink_->count, before);
}

// A caller giving up while its read runs: the DisConnect is carried out after
// the read, with its own CommReady, and the read's outcome is still the one
// get_Hresult gives, not the DisConnect's.
TEST_F(LinkhubProcessTest, ADisConnectDuringAReadLeavesTheReadItsOwnOutcome) {
  ASSERT_NO_FATAL_FAILURE(Create());
  ASSERT_EQ(hub_->AddInstance(Bstr(u"T1").Get(), Bstr(u"1").Get(), Bstr(u"VKx700").Get()), S_OK);
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  // The terminal falls silent: the read stays open until its timeout, long
  // enough for the DisConnect below to come while it runs.
  SetControl("Silent=1\nTimeoutMs=1500\n");
  auto request = MakeRequest({{u"2101", u"S2101\n1\n\n"}});
  FORMATETC format{1, nullptr, 0, -1, TYMED_ISTORAGE};
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = request.Get();
  ASSERT_EQ(data_->SetData(&format, &medium, FALSE), S_OK);
  int before = sink_->count;
  ASSERT_EQ(hub_->Read(), S_OK);
  ASSERT_EQ(hub_->DisConnect(Bstr(kInstanceKey).Get()), S_OK);
  int seen = WaitForEvent(*sink_.Get(), before);
  if (seen == 1) seen += WaitForEvent(*sink_.Get(), before + 1);
  ASSERT_EQ(seen, 2) << "one CommReady for the read, one for the DisConnect";
  HRESULT outcome = S_OK;
  ASSERT_EQ(hub_->get_Hresult(&outcome), S_OK);
  EXPECT_EQ(outcome, tqv::linkhub::TimeoutResult()) << "the read's failure must not read as success";
  tqv::com::ErrorDetails e;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"Timeout.");
  EXPECT_EQ(Transcript(), "Connect\nRead group 0: no answer\nFailed: Timeout.\nDisConnect\n");

  // The next operation's outcome is its own again.
  SetControl("");
  ASSERT_EQ(ConnectTo(kInstanceKey), S_OK);
  Disconnect();
}

TEST_F(LinkhubProcessTest, DataObjectChecksTheFormat) {
  ASSERT_NO_FATAL_FAILURE(Create());
  auto request = MakeRequest({{u"2101", u"S2101\n1\n\n"}});
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = request.Get();
  struct Case {
    FORMATETC format;
    HRESULT expected;
  };
  for (const Case& c : {Case{{2, nullptr, 0, -1, TYMED_ISTORAGE}, DV_E_FORMATETC},
                        Case{{1, nullptr, 0, 0, TYMED_ISTORAGE}, DV_E_LINDEX},
                        Case{{1, nullptr, 0, -1, TYMED_HGLOBAL}, DV_E_TYMED}}) {
    FORMATETC f = c.format;
    EXPECT_EQ(data_->SetData(&f, &medium, FALSE), c.expected);
    STGMEDIUM out;
    EXPECT_EQ(data_->GetData(&f, &out), c.expected);
  }
  FORMATETC f{1, nullptr, 0, -1, TYMED_ISTORAGE};
  STGMEDIUM out;
  EXPECT_EQ(data_->GetData(&f, &out), E_UNEXPECTED);  // nothing read yet
}

}  // namespace
