// The bridge calls as the upload program makes them, against a recording
// stand-in of the bridge class: which method a line reaches with which
// text, what COMPORT.LOG shows, and how refusals and failed calls end.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/link/opc_bridge.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::ReadText;

struct Calls {
  // FtpRequest joins its four fields with "|". The disconnects and the reserved methods record
  // their name alone.
  std::vector<std::string> made;  // "method: fields"
  LONG result = 0;
  HRESULT hr = S_OK;
  std::string reply = "<1D:12:38";
};

// A function-local static, so the RecordingBridge made by the class factory and the tests share
// one record without the factory passing anything. Tests clear it with "= {}".
Calls& Recorded() {
  static Calls c;
  return c;
}

class RecordingBridge : public tqv::com::Object<tqv::com::DispatchImpl<IIec61850Bridge>> {
 public:
  HRESULT TcpRequest(BSTR* request, LONG*, BSTR* reply, LONG* result) override {
    return Answer("TcpRequest: " + Text(request), reply, result);
  }
  HRESULT IecRequest(BSTR* request, LONG*, BSTR* reply, LONG* result) override {
    return Answer("IecRequest: " + Text(request), reply, result);
  }
  HRESULT TcpDisconnect(LONG*) override { return Note("TcpDisconnect"); }
  HRESULT IecDisconnect(LONG*) override { return Note("IecDisconnect"); }
  HRESULT FtpDisconnect(LONG*) override { return Note("FtpDisconnect"); }
  HRESULT FtpRequest(BSTR* server, BSTR* user, BSTR* password, BSTR* path, LONG* result) override {
    *result = Recorded().result;
    Note("FtpRequest: " + Text(server) + "|" + Text(user) + "|" + Text(password) + "|" + Text(path));
    return Recorded().hr;
  }
  HRESULT Reserved9() override { return Note("Reserved9"); }
  HRESULT Reserved11() override { return Note("Reserved11"); }
  HRESULT Reserved13() override { return Note("Reserved13"); }
  HRESULT Reserved15() override { return Note("Reserved15"); }
  // Answers the earlier build's interface as the real bridge does, noting
  // it once (activation may ask more than once).
  void* FindInterface(REFIID iid) override {
    // The find keeps "EarlierInterface" to one entry per reset of the record, so the earlier-build
    // case expects exactly one before its FtpRequest.
    if (iid == tqv::iec61850bridge::kIidEarlierBridge) {
      auto& made = Recorded().made;
      if (std::find(made.begin(), made.end(), "EarlierInterface") == made.end()) Note("EarlierInterface");
      // The same object and methods are returned under the earlier iid, so the calls are recorded
      // alike whichever interface the bridge code asked for.
      return As<IIec61850Bridge, tqv::com::DispatchImpl<IIec61850Bridge>>();
    }
    return Object::FindInterface(iid);
  }

 private:
  // Copies the passed BSTR and converts it to ANSI so it can be compared with plain strings.
  static std::string Text(BSTR* b) { return tqv::com::Bstr::Copy(*b).Ansi(); }
  static HRESULT Note(const std::string& call) {
    Recorded().made.push_back(call);
    return S_OK;
  }
  static HRESULT Answer(const std::string& call, BSTR* reply, LONG* result) {
    Note(call);
    *result = Recorded().result;
    *reply = tqv::com::Bstr::FromAnsi(Recorded().reply).Detach();
    return Recorded().hr;
  }
};

class BridgeCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the bridge is made, so no earlier test's calls or failure codes carry over.
    Recorded() = {};
    // Makes MVOpc_CreateBridge get a RecordingBridge in-process. The cookie is kept for revoking
    // in TearDown.
    cookie_ = tqv::com::RegisterInProcessFactory(CLSID_Iec61850Bridge,
                                                 tqv::com::MakeClassFactory<RecordingBridge>());
    // Turns logging on, so COMPORT.LOG is written for ComportLog to read.
    MVLog_SetLogSwitch(true);
    ASSERT_EQ(MVOpc_CreateBridge(), 1);
  }
  void TearDown() override {
    // The bridge is released before its factory is revoked. COM is initialised around
    // CoRevokeClassObject for this thread.
    MVOpc_Release();
    CoInitialize(nullptr);
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  std::string ComportLog() const { return ReadText(machine_.home() / "COMPORT.LOG"); }
  // COMPORT.LOG's lines from their "Send:" or "Receive:" on, without CR.
  std::vector<std::string> ComportTexts() const {
    std::vector<std::string> texts;
    const std::string log = ComportLog();
    size_t start = 0;
    for (size_t lf; (lf = log.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string line = log.substr(start, lf - start);
      // npos is the largest size_t, so min picks whichever word comes first, and it stays npos
      // only when neither is present.
      const size_t at = std::min(line.find("Send:"), line.find("Receive:"));
      line = at == std::string::npos ? line : line.substr(at);
      std::erase(line, '\r');
      texts.push_back(line);
    }
    return texts;
  }

  MovanMachine machine_;
  DWORD cookie_ = 0;
};

// The IEC text runs from the R or W after the address through the first value's colon. It is empty
// when the line has no R or W code with a colon after it.
TEST(BridgeRequestText, IecRequestsCarryOnlyCodeAndFirstValue) {
  const struct {
    const char* line;
    const char* text;
  } cases[] = {
      {">1R0F:7C\r", "R0F:"},
      {">12R0S1/3:XX\r", "R0S1/3:"},
      {">1W0M29:5:C3\r", "W0M29:5:"},          // the checksum field stays behind
      {">1W0M29:5/6/7:XX\r", "W0M29:5/6/7:"},  // one field, with its parts
      {">1W0M29:5:6:XX\r", "W0M29:5:"},
      {">1W0M29\r", ""},
      {">1X0F:XX\r", ""},
      {"R0F:", ""},  // the first character is no part of the request
  };
  for (const auto& c : cases) EXPECT_EQ(MVOpc_IecRequestText(c.line), c.text) << c.line;
}

TEST_F(BridgeCalls, LinesReachTheirMethodsAndRepliesTheBuffer) {
  // Only the IEC path shortens the line: TcpRequest below receives the whole line, CR included.
  EXPECT_EQ(MVOpc_Request(">1W0M29:5:C3\r", 1, "IEC 61850"), 1);
  EXPECT_EQ(MVOpc_GetReplyBuffer(), "<1D:12:38");
  EXPECT_EQ(MVOpc_Request(">1R0S1:E3\r", 1, "TCP"), 1);
  EXPECT_EQ(MVOpc_Disconnect("TCP"), 1);
  EXPECT_EQ(MVOpc_Disconnect("IEC 61850"), 1);
  // "QRB" reaches no bridge method, yet the call still returns 1.
  EXPECT_EQ(MVOpc_Disconnect("QRB"), 1);
  EXPECT_EQ(Recorded().made, (std::vector<std::string>{"IecRequest: W0M29:5:", "TcpRequest: >1R0S1:E3\r",
                                                        "TcpDisconnect", "IecDisconnect"}));
  // The log keeps the full line, without CR, even where IecRequest got only "W0M29:5:".
  EXPECT_EQ(ComportTexts(), (std::vector<std::string>{"Send:      >1W0M29:5:C3", "Receive:   <1D:12:38",
                                                     "Send:      >1R0S1:E3", "Receive:   <1D:12:38"}));
}

// A request line has four ";"-separated fields. A good request is followed by FtpDisconnect, and a
// three-field line makes no call and returns 0.
TEST_F(BridgeCalls, FtpLinesNeedFourFieldsAndHideThePassword) {
  EXPECT_EQ(MVOpc_Request("ftp.example:21;rec;pw;C:\\U\\drec_5.zip", 1, "FTP"), 1);
  EXPECT_EQ(MVOpc_Request("ftp.example:21;rec;C:\\U\\drec_5.zip", 1, "FTP"), 0);  // three fields
  EXPECT_EQ(Recorded().made,
            (std::vector<std::string>{"FtpRequest: ftp.example:21|rec|pw|C:\\U\\drec_5.zip", "FtpDisconnect"}));
  const std::string log = ComportLog();
  EXPECT_NE(log.find("Send:      ftp.example:21;rec;***;C:\\U\\drec_5.zip"), std::string::npos) << log;
  // In the log the password shows only as "***".
  EXPECT_EQ(log.find(";pw;"), std::string::npos) << log;
}

// The earlier build asks for its own interface and calls no FtpDisconnect
// after an FTP request.
TEST_F(BridgeCalls, EarlierBuildUsesItsInterfaceAndSkipsTheFtpDisconnect) {
  const struct {
    bool earlier;
    std::vector<std::string> made;
  } cases[] = {
      {false, {"FtpRequest: s:21|rec|pw|C:\\U\\x.zip", "FtpDisconnect"}},
      {true, {"EarlierInterface", "FtpRequest: s:21|rec|pw|C:\\U\\x.zip"}},
  };
  for (const auto& c : cases) {
    // Each case creates a fresh bridge with the flag already set, so the interface query during
    // creation lands in this case's record.
    MVOpc_Release();
    Recorded() = {};
    MVRun().earlierBuild = c.earlier;
    ASSERT_EQ(MVOpc_CreateBridge(), 1) << c.earlier;
    EXPECT_EQ(MVOpc_Request("s:21;rec;pw;C:\\U\\x.zip", 1, "FTP"), 1) << c.earlier;
    EXPECT_EQ(Recorded().made, c.made) << c.earlier;
  }
  // The flag is global run state, so it is reset for the tests that follow.
  MVRun().earlierBuild = false;
}

// The calls field counts recorded calls. A failed FTP request is still followed by FtpDisconnect,
// which gives 2.
TEST_F(BridgeCalls, RefusalsFailedCallsAndOtherLinesFail) {
  const struct {
    LONG result;
    HRESULT hr;
    const char* line;
    const char* protocol;
    size_t calls;
  } cases[] = {
      {1, S_OK, ">1R0F:7C\r", "TCP", 1},           // the bridge's result is not 0
      {0, E_FAIL, ">1R0F:7C\r", "TCP", 1},         // a failed call counts as a refusal
      {0, E_FAIL, ">1R0F:7C\r", "IEC 61850", 1},
      {0, E_FAIL, "s;u;p;C:\\f.zip", "FTP", 2},
      {0, S_OK, ">1R0F7C\r", "TCP", 0},             // no ":"
      {0, S_OK, ">1X0F:7C\r", "IEC 61850", 0},      // neither read nor write
      {0, S_OK, ">1R0F:7C\r", "MODBUS", 0},
  };
  for (const auto& c : cases) {
    Recorded().made.clear();
    Recorded().result = c.result;
    Recorded().hr = c.hr;
    EXPECT_EQ(MVOpc_Request(c.line, 0, c.protocol), 0) << c.line << c.protocol;
    EXPECT_EQ(Recorded().made.size(), c.calls) << c.line << c.protocol;
    // A negative HRESULT is a failure; after one the reply buffer is expected to be empty.
    if (c.hr < 0) { EXPECT_EQ(MVOpc_GetReplyBuffer(), "") << c.protocol; }
  }
  MVOpc_Release();
  // After MVOpc_Release there is no bridge, and a request returns 0.
  EXPECT_EQ(MVOpc_Request(">1R0F:7C\r", 0, "TCP"), 0);  // no bridge
}

}  // namespace
