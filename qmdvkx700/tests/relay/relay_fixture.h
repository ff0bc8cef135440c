#pragma once
// A terminal instance "T1" of four setting groups on a fresh machine, the
// communication manager's stand-in served in this process (its simulated
// terminal writes a transcript of every request it sees), a module database
// of fixed answers, a Messenger whose message box answers as told, and a
// RelayContext wired the way the module object wires it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/Debug.h"
#include "common/Reg.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "outside/linkhub/class_registration.h"
#include "outside/linkhub/linkhub_object.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/messenger/messenger.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/session/queue.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/RelayTransfer.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/TransferRequest.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/tests/fake_database.h"

namespace relaytest {

using tqv::com::ComPtr;
using tqv::com::Variant;

// What the fake Messenger was asked, and how its box answers.
struct MessengerRecord {
  long answer = 1;
  // Progress calls by name, in order ("StepProgress" counted, not listed).
  std::vector<std::u16string> progress;
  int steps = 0;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> captions;
  std::vector<long> types;
  int created = 0;
};
MessengerRecord& Messenger();

// The Messenger's box and progress.
class FakeMessenger : public tqv::com::Object<tqv::com::DispatchImpl<IMessengerBox>,
                                              tqv::com::DispatchImpl<IMessengerProgress>> {
 public:
  FakeMessenger() { ++Messenger().created; }
  HRESULT ShowMessage(BSTR text, BSTR caption, LONG type, LONG* button) override {
    Messenger().texts.emplace_back(tqv::com::BstrView(text));
    Messenger().captions.emplace_back(tqv::com::BstrView(caption));
    Messenger().types.push_back(type);
    *button = Messenger().answer;
    return S_OK;
  }
  HRESULT ShowProgress(BSTR) override {
    Messenger().progress.push_back(u"ShowProgress");
    return S_OK;
  }
  HRESULT EndProgress() override {
    Messenger().progress.push_back(u"EndProgress");
    return S_OK;
  }
  HRESULT StepProgress() override {
    ++Messenger().steps;
    return S_OK;
  }
  HRESULT SetProgressRange(LONG) override {
    Messenger().progress.push_back(u"SetProgressRange");
    return S_OK;
  }
};

// The manager's calls that the terminal's transcript does not show.
struct ManagerRecord {
  std::vector<long> packets;
  std::vector<long> groups;
};
ManagerRecord& Manager();

// The in-process manager, recording NrofPackets and put_SettingGroup.
class RecordingLinkhub : public tqv::linkhub::LinkhubObject {
 public:
  HRESULT NrofPackets(LONG count) override {
    Manager().packets.push_back(count);
    return LinkhubObject::NrofPackets(count);
  }
  HRESULT put_SettingGroup(LONG group) override {
    Manager().groups.push_back(group);
    return LinkhubObject::put_SettingGroup(group);
  }
};

class RelayTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The communication manager (and the Messenger) as their local server
  // programs in place of the in-process objects.
  virtual bool UseLocalServer() const { return false; }

  // Builds the context for a selection (type bits, amount).
  qmd::RelayContext& Context(DWORD type, long amount);
  HRESULT Send(DWORD type, long amount, bool read);

  std::filesystem::path InstFile(const char* name) const { return machine_.driveC() / "Inst" / name; }
  // The terminal's transcript, one operation a line; cleared by ClearTranscript.
  std::vector<std::string> Transcript() const;
  void ClearTranscript() const;
  // Tells the simulated terminal what to do (control.txt).
  void Control(const std::string& lines) const;
  // The value the terminal keeps for an item in a group ("" when none).
  std::string TerminalValue(const std::string& item, long group) const;
  // The thread's error description (taken).
  static std::string ErrorText();
  // Reloads the instance objects from their files (as a new Open does).
  void ReloadInstance();

  ComPtr<qmdtest::FakeDatabase> db_;
  std::unique_ptr<qmd::CInstanceData> instance_;
  std::unique_ptr<qmd::CVirtualFlags> flags_;
  std::unique_ptr<qmd::CValueFile> terminal_;
  std::unique_ptr<qmd::CValueFile> tool_;
  std::unique_ptr<qmd::CRelayTransfer> transfer_;
  ComPtr<IStorage> root_;
  DWORD type_ = 0;
  long mode_ = 0;
  std::u16string elementSaveTypes_ = u"A";
  std::vector<std::u16string> elementParameters_ = {u"101", u"102"};
  std::u16string environment_;
  std::vector<std::string> reports_;
  qmd::RelayContext context_;
  DWORD linkhubCookie_ = 0;
  DWORD messengerCookie_ = 0;
};

}  // namespace relaytest
