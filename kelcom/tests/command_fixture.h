#pragma once
// Kelcom's commands in-process: a fresh machine with the sample project, the
// session broker on a thread of the test, and the Linkhub stand-in
// registered as a class of this process (RecordingLinkhub, which also notes
// what Kelcom told it and can refuse a Write or the answer). Boxes are
// recorded by the toolkit's automation and answered by its policy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Reg.h"
#include "kelcom/CommandBase.h"
#include "kelcom/TransferStorage.h"
#include "kelcom/tests/sample_project.h"
#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"

namespace kelcom::testing {

// What Kelcom told the manager (one record for all objects of a test).
struct LinkhubRecord {
  std::vector<long> packets;
  std::vector<std::string> clientAddresses;
  std::vector<std::string> languages;
  bool refuseWrite = false;
  bool refuseAnswer = false;  // GetData fails
};
inline LinkhubRecord& Record() {
  static LinkhubRecord record;
  return record;
}

class RecordingLinkhub : public tqv::linkhub::LinkhubObject {
 public:
  HRESULT NrofPackets(LONG count) override {
    Record().packets.push_back(count);
    return LinkhubObject::NrofPackets(count);
  }
  HRESULT put_ClientAddress(BSTR address) override {
    Record().clientAddresses.push_back(tqv::com::Bstr::Copy(address).Ansi());
    return LinkhubObject::put_ClientAddress(address);
  }
  HRESULT put_Language(BSTR language) override {
    Record().languages.push_back(tqv::com::Bstr::Copy(language).Ansi());
    return LinkhubObject::put_Language(language);
  }
  HRESULT Write() override {
    if (Record().refuseWrite) return tqv::com::RaiseErrorAnsi(E_FAIL, "Linkhub", "The write was refused.", IID_ILinkhub);
    return LinkhubObject::Write();
  }
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (Record().refuseAnswer)
      return tqv::com::RaiseErrorAnsi(E_FAIL, "Linkhub", "The answer was lost.", IID_IDataObject);
    return LinkhubObject::GetData(format, medium);
  }
};

class KelcomCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Record() = LinkhubRecord();
    ResetStorageCounters();
    tqv::session::UseInProcessBroker(true);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    cookie_ = tqv::com::RegisterInProcessFactory(CLSID_Linkhub, tqv::com::MakeClassFactory<RecordingLinkhub>());
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KelcomTestFrame";
    RegisterClassA(&wc);
    frame_ = CreateWindowExA(0, "KelcomTestFrame", "frame", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame_);
    tqv::ui::automation::Begin();
  }
  void TearDown() override {
    tqv::ui::automation::End();
    DestroyWindow(frame_);
    CoRevokeClassObject(cookie_);
    CoUninitialize();
    tqv::session::ResetForTests();
    ResetStorageCounters();
  }

  // The command line of a verb for a unit of the sample.
  static Arguments Args(const char* verb, const char* unit = kUnit1) { return {"Kelcom", unit, verb}; }

  // Texts of the boxes shown so far (caption, text).
  static std::vector<std::pair<std::string, std::string>> Boxes() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : tqv::ui::automation::Transcript())
      if (s.kind == "MessageBox") out.emplace_back(s.caption, s.text);
    return out;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const auto& b : Boxes()) out.push_back(b.second);
    return out;
  }


  std::filesystem::path Unit(const char* unit = "u001") const { return UnitFolder(machine_.driveC(), unit); }
  std::filesystem::path Module(const char* module = "KRT670") const { return ModuleFolder(machine_.driveC(), module); }
  void WriteModuleFile(const char* name, const std::string& text, const char* module = "KRT670") const {
    tqv::testing::WriteFile(Module(module) / name, text);
  }

  // The terminal of the unit's instance (its folder under the machine's linkhub folder).
  static std::string InstanceOf(const char* key = kUnit1Key, const char* id = "U0001") { return RegValue(key, id); }
  static std::filesystem::path TerminalOf(const char* key = kUnit1Key, const char* id = "U0001") {
    return tqv::linkhub::TerminalFolder(InstanceOf(key, id));
  }
  // Serves what waits in the thread's queue (the operations Linkhub runs
  // after their calls returned, such as the last DisConnect).
  static void Settle() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  static std::string Transcript(const char* key = kUnit1Key, const char* id = "U0001") {
    Settle();
    return tqv::testing::ReadFile(TerminalOf(key, id) / "transcript.txt");
  }
  static void SetControl(const std::string& text, const char* key = kUnit1Key, const char* id = "U0001") {
    tqv::testing::WriteFile(TerminalOf(key, id) / "control.txt", text);
  }

  // Runs a verb's command (constructed and run as the dispatcher does, the
  // terminal's control file written after the preparation); false when its
  // error flag is set.
  template <class Command>
  bool RunVerb(const char* verb, const char* unit = kUnit1, const std::string& control = "") {
    Command command(Args(verb, unit));
    if (command.HasError()) return false;
    if (!control.empty()) SetControl(control, unit == kUnit1 ? kUnit1Key : kUnit2Key, unit == kUnit1 ? "U0001" : "U0002");
    command.Run(frame_);
    return !command.HasError();
  }

  tqv::testing::FreshMachine machine_;
  DWORD cookie_ = 0;
  HWND frame_ = nullptr;
};

using Streams = std::vector<std::pair<std::string, std::string>>;

// The streams of a kept request file To_tr<n>.DFL, in "Contains" order.
inline Streams RequestFile(int n) {
  tqv::com::ComPtr<IStorage> file;
  HRESULT hr = StgOpenStorage(tqv::text::AnsiToWide(RequestFilePath(n)).c_str(), nullptr,
                              STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, file.Put());
  if (FAILED(hr)) return {{"<missing>", RequestFilePath(n)}};
  Streams out;
  for (const auto& name : ContainedNames(file.Get())) out.emplace_back(name, StreamText(file.Get(), name));
  return out;
}

}  // namespace kelcom::testing
