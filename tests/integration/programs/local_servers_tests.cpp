// The suite's local server programs on a machine made by tqv-setup, used as
// a client program uses them: created, called, released and created again
// (also in the second after the server went idle), and started by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch.h"
#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "tests/integration/programs/run_program.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

struct ServerProgram {
  const char* program;
  const char16_t* progId;
  const IID* answered;  // an interface the object answers (asked across the processes)
};

const ServerProgram kServers[] = {
    {"QmdVkx700", u"QmdVkx700.QmdVkx700Obj", &IID_IDispatch},
    {"LanguageServer", u"LanguageServer.LanguageServer", &IID_IDispatch},
    {"Messenger", u"Messenger.Messenger", &IID_IDispatch},
    {"Linkhub", u"Linkhub.Linkhub", &IID_IDataObject},
    {"QmtClient", u"QmtClient.QmtClientObj", &IID_IDispatch},
};

class LocalServerProgramTest : public ::testing::TestWithParam<ServerProgram> {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  tqv::testing::FreshMachine machine_;
};

// A client that releases its object and creates a new one at once, or after
// a pause that ends inside the server's idle end (the server has stopped its
// loop and pauses before it exits): every creation succeeds.
TEST_P(LocalServerProgramTest, CreatesAgainRightAfterTheLastRelease) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(GetParam().progId, &clsid), S_OK);
  // Pauses that sweep the idle end (100 ms) and the pause after it (1 s).
  const int kPausesMs[] = {0, 150, 0, 300, 0, 600};
  for (int i = 0; i < 20; ++i) {
    tqv::com::ComPtr<IUnknown> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.PutVoid());
    ASSERT_EQ(hr, S_OK) << GetParam().program << " creation " << i;
    // One call into the server process.
    tqv::com::ComPtr<IUnknown> other;
    ASSERT_EQ(object->QueryInterface(*GetParam().answered, other.PutVoid()), S_OK) << "creation " << i;
    other.Reset();
    object.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPausesMs[i % std::size(kPausesMs)]));
  }
}

// Started by hand with --help, a server prints its usage and ends instead
// of waiting for clients.
TEST_P(LocalServerProgramTest, HelpPrintsUsage) {
  const tqv::testing::ProgramRun run = tqv::testing::RunProgram(GetParam().program, {"--help"}, {}, 20000);
  EXPECT_EQ(run.exitCode, 0) << GetParam().program << ": " << run.output;
  EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("-RegServer"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Servers, LocalServerProgramTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
