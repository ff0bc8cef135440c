/*
 * AppTest brackets each test: SetUp makes a start folder under the machine root current,
 * remembering the previous one, and resets start, help, print hooks, host and shown boxes.
 * TearDown undoes it in roughly reverse order and restores the folder last. Start and
 * ReadArguments share MakeArgv.
 */
#include "zentrix/app/tests/zx_app_fixture.h"

#include "platform/testing/test_files.h"
#include "zentrix/app/zx_help.h"
#include "zentrix/app/zx_main.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {

std::filesystem::path InstalledDialog() { return tqv::testing::BuildBin() / "zentrix_nt.bin"; }

void AppTest::SetUp() {
  UiTest::SetUp();
  start_ = machine_.root() / "evaluator";
  std::filesystem::create_directories(start_);
  previous_ = std::filesystem::current_path();
  // Made current before the start state is saved and reset, since the program works relative to
  // the current folder.
  std::filesystem::current_path(start_);
  ZXdirStartSave();
  ZXstartReset();
  ZXhelpReset();
  ZXprintHooksSet({});
  ZXhostReset();
  ZXshownBoxes().clear();
}

void AppTest::TearDown() {
  // What the test opened goes with it: the windows' state and the
  // recordings (a start file opens one), as when the program ends.
  ZXappReset();
  ZXstoreReset();
  DM_ShutDown();
  ZXhostReset();
  ZXstartReset();
  std::filesystem::current_path(previous_);
  UiTest::TearDown();
}

void AppTest::MakeArgv(std::vector<std::string> args) {
  store_ = {"Zentrix"};
  for (auto& a : args) store_.push_back(std::move(a));
  argv_.clear();
  // argv_ points into store_'s strings, so store_ must not change while argv_ is used. For
  // Start({"A.CFG"}), argc is 2 and argv is {"Zentrix", "A.CFG", nullptr}.
  for (auto& a : store_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
}

DM_ID AppTest::Start(std::vector<std::string> args) {
  MakeArgv(std::move(args));
  DM_ID dialog = ZXmainStart(static_cast<int>(store_.size()), argv_.data(), InstalledDialog().string());
  // Pumped before returning, so the test sees the windows after the start has run.
  tqv::ui::automation::Pump();
  return dialog;
}

int AppTest::ReadArguments(std::vector<std::string> args) {
  MakeArgv(std::move(args));
  return ZXmainReadArguments(static_cast<int>(store_.size()), argv_.data());
}

void AppTest::Write(const std::filesystem::path& relative, const std::string& text) const {
  tqv::testing::WriteFile(start_ / relative, text);
}

}  // namespace zxtest
