/*
 * Runs the synchronizer end to end in one process. SetUp resets the run state, registers the text
 * server's class object for local-server activation, builds T1, creates the object from its
 * factory and sets English. The window's exit action only counts calls in exits_. TearDown
 * releases the object first, destroys any open window, resets the state and revokes the
 * registration.
 */
#pragma once
// A run of clsQMTSynchronizer in the test's own process: the object made
// from its class factory, the text server in-process, a small module and
// instance T1 made on a fresh machine for each test.
#include <gtest/gtest.h>

#include <functional>

#include "outside/langserver/language_server_object.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/registry/registry.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"
#include "synchronizer/InstancePaths.h"
#include "synchronizer/QMTSynchronizerObject.h"
#include "synchronizer/ReportFile.h"
#include "synchronizer/RunError.h"
#include "synchronizer/RunState.h"
#include "synchronizer/SynchronizerWindow.h"
#include "synchronizer/tests/module_fixture.h"

namespace synchronizer_test {

using namespace synchronizer;
namespace automation = tqv::ui::automation;
using tqv::com::Bstr;
using tqv::com::ComPtr;

// Only group 1 of parameters 1, 3 and 6 is outside its range; parameter 2 has flag 2, which
// kOptions sets to 0, and 4 is read-only, and their 99s stay in kRewritten.
inline constexpr const char* kHeader = "[M1 values]";
inline const std::string kValues = std::string(kHeader) +
                            "\r\n"
                            "1\t0\t2\t2\t2\r\n"
                            "; a comment line\r\n"
                            "\r\n"
                            "2\t99\t99\t99\t99\r\n"
                            "3\tabcdefg\ta\tb\tc\r\n"
                            "4\t99\t1\t1\t1\r\n"
                            "6\t0\t1\t1\t1\t0\t77\r\n";
// Each out-of-range value becomes its default (0 to 2, abcdefg to abc); parameter 6 keeps its
// groups past the fourth.
inline const std::string kRewritten = std::string(kHeader) +
                               "\r\n"
                               "1\t2\t2\t2\t2\r\n"
                               "; a comment line\r\n"
                               "\r\n"
                               "2\t99\t99\t99\t99\r\n"
                               "3\tabc\ta\tb\tc\r\n"
                               "4\t99\t1\t1\t1\r\n"
                               "6\t2\t1\t1\t1\t0\t77\r\n";
inline const std::string kOptions = "[M1 options]\r\n1\tBASIC\t1\r\n2\tOPT\t0\r\n";

// A failing ASSERT returns only from this helper, so the test goes on; the value is written with
// its terminating NUL, as REG_SZ expects.
inline void SetMachineString(const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

inline void DeleteMachineValue(const std::string& key, const char* name) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &k), 0);
  RegDeleteValueA(k, name);
  RegCloseKey(k);
}

class RunTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ResetState();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    auto factory = ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    // The text server's class object in this process, found by the run's creation.
    ASSERT_EQ(CoRegisterClassObject(CLSID_LanguageServer, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    MakeInstance();
    auto objects = ComPtr<IClassFactory>::Adopt(NewSynchronizerFactory());
    ASSERT_EQ(objects->CreateInstance(nullptr, IID__clsQMTSynchronizer, sync_.PutVoid()), S_OK);
    ASSERT_EQ(sync_->put_Language(Bstr(u"en").Get()), S_OK);
    SynchronizerWindow::Get().SetExitAction([this] { ++exits_; });
  }
  // The registry values, the module and the instance T1 with its files, as
  // a test begins with them.
  void MakeInstance() {
    const auto textDb = (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal();
    SetMachineString(kQmtBaseKey, "ResourceDbPath", textDb.string());
    SetMachineString(kQmtBaseKey, "EnvironmentPath", "C:\\Tool\\Print\\env.ini");
    // With the trailing backslash the instance folder is C:\Tool\Instances\T1; without it the run
    // looks for C:\Instances\T1\T1.dat.
    SetMachineString(kQmtBaseKey, "InstanceDir", "C:\\Tool\\");
    SetMachineString(std::string(kInstancesKey) + "T1", "Module", "M1");
    tqv::prd::Model m;
    m.elements = {MakeSection(10, -1, "Top"), MakeSection(11, 10, "First"), MakeSection(12, 10, "Second")};
    m.parameters = {MakeParameter(1, 11, {{"INT", "1 - 3", "2", "Int one to three"}}),
                    MakeParameter(2, 11, {{"RE", "0.05 - 60", "1.00", "Optional"}}, "RW", "2"),
                    MakeParameter(3, 12, {{"STR", "0 - 5", "abc", "Text"}}),
                    MakeParameter(4, 12, {{"INT", "0 - 9", "0", "Read only"}}, "R"),
                    MakeParameter(6, 12, {{"INT", "1 - 3", "2", "Six groups"}})};
    // Removing C:\Tool first lets a test call MakeInstance again between cases and start each from
    // the same files.
    std::filesystem::remove_all(machine_.driveC() / "Tool");
    std::filesystem::create_directories(Folder());
    std::filesystem::create_directories(machine_.driveC() / "Tool" / "Modules" / "M1");
    tqv::prd::WritePrd(m, "C:\\Tool\\Modules\\M1\\M1.prd");
    tqv::testing::WriteFile(Folder() / "T1.dat", kValues);
    tqv::testing::WriteFile(Folder() / "T1.opt", kOptions);
  }
  void TearDown() override {
    sync_ = nullptr;
    if (SynchronizerWindow::Get().IsOpen()) DestroyWindow(SynchronizerWindow::Get().hwnd());
    ResetState();
    CoRevokeClassObject(cookie_);
    CoUninitialize();
    UiTest::TearDown();
  }
  std::filesystem::path Folder() const { return machine_.driveC() / "Tool" / "Instances" / "T1"; }
  // Run's HRESULT; *description: the error information's text.
  HRESULT Run(const std::string& instance, std::string* description = nullptr) {
    LONG result = -1;
    HRESULT hr = sync_->Run(Bstr::FromAnsi(instance).Get(), &result);
    EXPECT_EQ(result, 0);
    tqv::com::ErrorDetails details;
    if (description && tqv::com::TakeErrorDetails(&details)) *description = tqv::text::WideToAnsi(details.description);
    return hr;
  }
  HWND Window() const { return SynchronizerWindow::Get().hwnd(); }
  HWND Control(int id) const { return automation::FindControl(Window(), id); }
  // Flattens every item's columns from column onwards, so two rows of four columns give eight
  // strings.
  std::vector<std::string> Items(int id, size_t column = 0) const {
    std::vector<std::string> out;
    for (const auto& i : automation::Items(Control(id)))
      for (size_t c = column; c < i.columns.size(); ++c) out.push_back(i.columns[c]);
    return out;
  }

  ComPtr<_clsQMTSynchronizer> sync_;
  DWORD cookie_ = 0;
  int exits_ = 0;
};

}  // namespace synchronizer_test
