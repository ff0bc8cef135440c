#pragma once
// The client as its callers see it: a machine made by tqv-setup (module
// server, sample module, text server, communication manager with its
// simulated terminal, the client registered) plus the print server double,
// and QmtClient.QmtClientObj created from this process as a local server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Qmtclient/ClientRegistration.h"
#include "Qmtclient/qmtclient.h"
#include "Qmtclient/tests/print_double/InkwellDouble.h"
#include "common/Reg.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/bstr_vector.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/text/codepage.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace qmtclient_process {

using tqv::com::Bstr;
using tqv::com::ComPtr;

inline constexpr const char* kQmtKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt";

inline std::vector<std::string> Names(const VARIANT& v) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return {"<not a list of texts>"};
  for (const std::u16string& t : tqv::com::BstrVectorTexts(v.parray)) out.push_back(tqv::text::WideToAnsi(t));
  return out;
}

inline std::string Value(const std::string& key, const char* name) {
  CReg reg;
  if (reg.Open(key) != 0) return "<no key>";
  std::string v;
  if (reg.QueryString(v, name) != 0) return "<missing>";
  return v;
}

class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    ASSERT_EQ(qmt::testing::RegisterInkwellDouble(tqv::testing::TestProgramsDir()), S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  void TearDown() override {
    run_ = nullptr;
    config_ = nullptr;
    modules_ = nullptr;
    CoUninitialize();
    // The next test's machine has a session of its own.
    tqv::session::ResetForTests();
  }
  // Switches the developer log of the tool family on or off (read by clients made later).
  void DeveloperLog(bool on) {
    CReg base;
    ASSERT_EQ(base.Open(std::string(kQmtKey) + "\\QmtBase"), 0);
    base.SetString(on ? "Yes" : "No", "DeveloperStatus");
  }
  // A client object with its three interfaces.
  void CreateClient() {
    ASSERT_EQ(CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun, run_.PutVoid()), S_OK);
    ASSERT_EQ(run_->QueryInterface(IID_IQmtConfig, config_.PutVoid()), S_OK);
    ASSERT_EQ(run_->QueryInterface(IID_IQmtModules, modules_.PutVoid()), S_OK);
  }
  std::filesystem::path C() const { return machine_.driveC(); }
  // The message boxes answered in every process of the machine so far.
  std::string Answers() const { return tqv::testing::ReadFile(C() / "Temp" / "ui-answers.log"); }
  // QmtClient processes of this machine that are running.
  std::vector<DWORD> ClientProcesses() const { return MachineProcesses(qmt::kClientProgramName); }
  // Running processes of this machine started from the built program name.
  std::vector<DWORD> MachineProcesses(const char* name) const {
    return tqv::testing::MachineProcesses(machine_.root(), name);
  }
  // The message boxes answered so far, with line ends as line feeds.
  std::string Boxes() const {
    std::string text = Answers();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  bool WaitUntil(const std::function<bool()>& done, int ms = 15000) { return tqv::testing::WaitUntil(done, ms); }

  tqv::testing::FreshMachine machine_;
  ComPtr<IQmtRun> run_;
  ComPtr<IQmtConfig> config_;
  ComPtr<IQmtModules> modules_;
};

}  // namespace qmtclient_process
