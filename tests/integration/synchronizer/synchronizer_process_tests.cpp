// The synchronizer as the parameter tool client meets it: a machine made by
// tqv-setup (the server registered, the sample module VKx700 installed, the
// text server), an instance S1 whose value file holds values outside their
// range, clsQMTSynchronizer created by its class id as a local server from
// this process, and its window driven from here as a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/window_snapshot.h"
#include "platform/text/codepage.h"
#include "platform/ui/remote_client.h"
#include "synchronizer/SynchronizerRegistration.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;
namespace fs = std::filesystem;

constexpr const char* kInstanceKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\S1";
constexpr int kTree = 1;
constexpr int kList = 2;

fs::path Data(const char* name) { return tqv::testing::SourceDir() / "tests" / "integration" / "synchronizer" / "data" / name; }

// The report with the date of its first line taken out.
std::string WithoutDate(std::string report) {
  const std::string head = "File generated ";
  if (report.compare(0, head.size(), head) == 0) {
    const size_t tab = report.find('\t');
    if (tab != std::string::npos) report.replace(head.size(), tab - head.size(), "<date>");
  }
  return report;
}

class SynchronizerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kInstanceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, "Module", 0, REG_SZ, reinterpret_cast<const BYTE*>("VKx700"), 7);
    RegCloseKey(k);
    tqv::testing::WriteFile(Folder() / "S1.dat", tqv::testing::ReadFile(Data("S1.dat")));
    tqv::testing::WriteFile(Folder() / "S1.opt", tqv::testing::ReadFile(Data("S1.opt")));
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(ui_.List().ok());
  }
  void TearDown() override {
    // A window left open is closed, and its process waited for to its end.
    const std::vector<DWORD> servers = Servers();
    if (auto w = ui_.Find(Window(), 0); w.ok()) PostMessageA(w.value, WM_CLOSE, 0, 0);
    tqv::testing::WaitForEnd(servers, 15000);
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  fs::path Folder() const { return machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "S1"; }
  static WindowRef Window() { return WindowRef::Caption("Synchronization"); }

  // Creates the class, puts the language and runs the instance; the
  // object is released at once, as the client does. *description: the
  // error information of a failure.
  HRESULT Synchronize(const char* instance, LONG* result, std::string* description = nullptr) {
    ComPtr<_clsQMTSynchronizer> sync;
    HRESULT hr = CoCreateInstance(CLSID_clsQMTSynchronizer, nullptr, CLSCTX_LOCAL_SERVER, IID__clsQMTSynchronizer,
                                  sync.PutVoid());
    if (FAILED(hr)) return hr;
    hr = sync->put_Language(Bstr(u"en").Get());
    if (SUCCEEDED(hr)) hr = sync->Run(Bstr::FromAnsi(instance).Get(), result);
    tqv::com::ErrorDetails details;
    if (FAILED(hr) && description && tqv::com::TakeErrorDetails(&details))
      *description = tqv::text::WideToAnsi(details.description);
    return hr;
  }
  // The synchronizer processes of this machine.
  std::vector<DWORD> Servers() const {
    return tqv::testing::MachineProcesses(machine_.root(), synchronizer::kServerProgramName);
  }
  bool WaitUntil(const std::function<bool()>& done, int ms = 15000) { return tqv::testing::WaitUntil(done, ms); }
  std::vector<std::string> Column(int control) {
    std::vector<std::string> out;
    for (const auto& i : ui_.Items(Window(), ControlRef::Id(control)).value)
      out.push_back(i.columns.empty() ? "" : i.columns[0]);
    return out;
  }

  tqv::testing::FreshMachine machine_;
  tqv::ui::remote::Client ui_;
};

TEST_F(SynchronizerProcessTest, RewritesTheInstanceAndItsWindowOutlivesTheClient) {
  LONG result = -1;
  ASSERT_EQ(Synchronize("S1", &result), S_OK);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "S1.dat"), tqv::testing::ReadFile(Data("S1.expected.dat")));
  EXPECT_FALSE(fs::exists(Folder() / "S1.new"));

  // The client has released its object; the window stays, and so does its process.
  auto found = ui_.Find(Window(), 10000);
  ASSERT_TRUE(found.ok()) << found.error;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(ui_.Find(Window(), 0).ok());
  const std::vector<DWORD> servers = Servers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(Column(kTree), (std::vector<std::string>{"ROOT", "ROOT\\Terminal configuration",
                                                     "ROOT\\Terminal configuration\\Identification",
                                                     "ROOT\\Distance protection", "ROOT\\Distance protection\\General",
                                                     "ROOT\\Distance protection\\Zones",
                                                     "ROOT\\Distance protection\\Zones\\Zone 1"}));

  // A click on a section lists its replacements.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), "ROOT\\Terminal configuration\\Identification").ok());
  auto rows = ui_.Items(Window(), ControlRef::Id(kList));
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value.size(), 3u);
  EXPECT_EQ(rows.value[0].columns,
            (std::vector<std::string>{"Terminal name", "1", "Terminal name that is far too long for it", "VKx700"}));
  EXPECT_EQ(rows.value[2].columns, (std::vector<std::string>{"Time synchronisation", "3", "-1", "0"}));

  // Save As from the menu, and again with Ctrl+S: the report.
  ASSERT_TRUE(ui_.AnswerFile(servers[0], "Save As", "C:\\Temp\\report.txt").ok());
  ASSERT_TRUE(ui_.Menu(Window(), "File|Save As...").ok());
  EXPECT_EQ(WithoutDate(tqv::testing::ReadFile(machine_.driveC() / "Temp" / "report.txt")),
            tqv::testing::ReadFile(Data("S1.report.txt")));
  ASSERT_TRUE(ui_.AnswerFile(servers[0], "Save As", "C:\\Temp\\again.txt").ok());
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S", ControlRef::Id(kTree)).ok());
  EXPECT_EQ(WithoutDate(tqv::testing::ReadFile(machine_.driveC() / "Temp" / "again.txt")),
            tqv::testing::ReadFile(Data("S1.report.txt")));

  // A picture of the tree and the list.
  ASSERT_NO_FATAL_FAILURE(tqv::testing::SnapshotLargerThan(ui_, Window(), 880, 460, "synchronizer.png"));

  // Closing the window ends the process.
  PostMessageA(found.value, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return Servers().empty(); }));
}

TEST_F(SynchronizerProcessTest, AStoppedRunReturnsItsErrorAndExitEndsTheProcess) {
  // The line of 1108 loses a tab: the run stops there.
  std::string values = tqv::testing::ReadFile(Data("S1.dat"));
  values.replace(values.find("1108\t7\t0\t-1\t3"), 13, "1108\t7\t0\t-1");
  tqv::testing::WriteFile(Folder() / "S1.dat", values);
  LONG result = -1;
  std::string description;
  EXPECT_EQ(Synchronize("S1", &result, &description), E_FAIL);
  EXPECT_NE(description.find("S1.dat, line 4: the line has fewer than four tabs"), std::string::npos) << description;
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "S1.dat"), values);
  EXPECT_FALSE(fs::exists(Folder() / "S1.new"));
  // The box with the same text was answered by the unattended policy.
  const std::string answers = tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log");
  EXPECT_NE(answers.find("fewer than four tabs"), std::string::npos) << answers;

  ASSERT_TRUE(ui_.Find(Window(), 10000).ok());
  EXPECT_EQ(Column(kTree), std::vector<std::string>{});
  const std::vector<DWORD> servers = Servers();
  ASSERT_EQ(servers.size(), 1u);
  // Exit (Ctrl+E) ends the process at once: the request may see its answer
  // or the end of the process. Once the process has ended, its window is
  // gone from the session.
  ui_.Keys(Window(), "Ctrl+E", ControlRef::Id(kTree));
  EXPECT_TRUE(tqv::testing::WaitForEnd(servers, 15000));
  EXPECT_FALSE(ui_.Find(Window(), 0).ok());
}

}  // namespace
