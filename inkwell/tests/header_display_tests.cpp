// The header and footer dialog on an X11 display (an Xvfb of the test's
// own), used as a person uses it: the dialog is modal on the test's thread
// while the person, on a thread of its own, clicks, pastes text another
// program put on the clipboard (xclip) and presses OK. What the dialog left
// in the environment file is read back as the print object reads it.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "inkwell/HeaderInfo.h"
#include "inkwell/PrintDialogs.h"
#include "object_fixture.h"
#include "platform/testing/command_output.h"
#include "platform/testing/memory_storage.h"
#include "platform/ui/tests/display_person.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;
namespace automation = tqv::ui::automation;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

constexpr const char* kCaption = "Header/ Footer information";
constexpr int kCompany = 234, kCustomer = 275;

std::string FieldText(HWND dlg, int id) {
  char text[256] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

class HeaderDisplayTest : public inktest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    automation::End();  // a person answers: no script
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    if (!tqv::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip is not installed";
    ASSERT_EQ(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                               texts_.PutVoid()),
              S_OK);
    ASSERT_EQ(texts_->OpenTextDatabase(
                  tqv::com::Bstr::FromAnsi((inktest::BuiltShare() / "Resource" / "QmtTexts.db").string())),
              S_OK);
    texts_->SetLanguage(tqv::com::Bstr::FromAnsi("en"));
    FillPrintDialogTexts(printTexts_);
    FillHeaderDialogTexts(headerTexts_);
    Write(inktest::kEnvFile, "[ENV_VAR]\r\nCOMP_NAME = ACME\r\nCUSTOMER = Grid West\r\nCUSTOMER_REF = GW-17\r\n"
                             "LANGUAGE = en\r\n");
    dlg_.SetLanguageServer(texts_.Get());
    dlg_.SetTextTables(&printTexts_, &headerTexts_);
    dlg_.m_station = "Bay 4";
  }
  void TearDown() override {
    texts_ = nullptr;
    ObjectTest::TearDown();
  }
  // Another X11 program takes the clipboard with this text.
  void GiveClipboard(const std::string& text) {
    const std::string file = Native("C:\\Temp\\clipboard.txt").string();
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(Person::Run({"xclip", "-i", "-selection", "clipboard", file}), 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return tqv::testing::CommandOutput("timeout 10 xclip -o -selection clipboard 2>/dev/null") == text; },
        20000));
  }
  // The header fields as the print object hands them on: the PrintInfo
  // stream built from the environment file.
  std::string PrintInfoField(int n) {
    ComPtr<IStorage> header = tqv::testing::MemoryStorage();
    EXPECT_EQ(BuildPrintInfo(header.Get(), inktest::kEnvFile), S_OK);
    return GetTabField(inktest::GetText(header.Get(), "PrintInfo"), n);
  }

  ComPtr<ILanguageServer> texts_;
  DialogTextTable printTexts_{}, headerTexts_{};
  CQmtPrintDialog dlg_{false, 0x140009, nullptr};
};

// A tab pasted into a field would end a field of the TAB-ended print
// header and move every value after it: the dialog refuses it, says why and
// keeps what was pasted for the person to mend.
TEST_F(HeaderDisplayTest, APastedTabIsRefusedWithAReasonAndKeptInTheField) {
  GiveClipboard("Grid\tWest");
  std::atomic<bool> pasted{false}, stayedOpen{false}, fixed{false};
  std::string boxText, keptText;
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow(kCaption);
    if (!dlg) return;
    HWND customer = GetDlgItem(dlg, kCustomer);
    p.Click(customer);
    p.Keys(dlg, {"ctrl+a", "ctrl+v"});
    pasted = WaitUntil([&] { return FieldText(dlg, kCustomer) == "Grid\tWest"; }, 20000);
    if (!pasted) return;
    p.Click(GetDlgItem(dlg, IDOK));
    HWND box = p.WaitForWindow("Error");
    if (!box) return;
    HWND line = automation::FindByText(box, "A header or footer value can not hold a tab or line break.");
    boxText = line ? automation::ReadText(line) : automation::DescribeTree(box);
    p.Keys(box, {"Return"});
    if (!WaitUntil([&] { return !IsWindow(box); }, 20000)) return;
    stayedOpen = IsWindow(dlg) && IsWindowVisible(dlg);
    keptText = FieldText(dlg, kCustomer);
    // The person mends the value where it was pasted and gives it again.
    if (GetFocus() != customer) p.Click(customer);
    p.Keys(dlg, {"ctrl+a"});
    p.Type(dlg, "Grid West 2");
    if (!WaitUntil([&] { return FieldText(dlg, kCustomer) == "Grid West 2"; }, 20000)) return;
    p.Click(GetDlgItem(dlg, IDOK));
    fixed = WaitUntil([&] { return !IsWindow(dlg); }, 20000);
  });
  dlg_.EditHeaderFooter(nullptr);
  person.Join();
  ASSERT_TRUE(pasted.load()) << "the pasted tab did not reach the field";
  EXPECT_EQ(boxText, "A header or footer value can not hold a tab or line break.");
  EXPECT_TRUE(stayedOpen.load());
  EXPECT_EQ(keptText, "Grid\tWest");
  EXPECT_TRUE(fixed.load());
  // Every value stays in its own field of the print header.
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "CUSTOMER"), "Grid West 2");
  EXPECT_EQ(PrintInfoField(8), "Grid West 2");
  EXPECT_EQ(PrintInfoField(9), "GW-17");
  EXPECT_EQ(PrintInfoField(11), "en");
}

// The environment file cannot be written (its folder is gone): the person
// is told where, and the dialog comes back with what was typed; once the
// folder is there again, OK stores it.
TEST_F(HeaderDisplayTest, ValuesThatCannotBeWrittenAreSaidAndOfferedAgain) {
  const std::string folder = "C:\\Program Files\\Tqv\\Qmt\\Gone";
  const std::string environment = folder + "\\QmtEnv.ini";
  CReg base;
  ASSERT_EQ(base.Open(kQmtBaseKey), 0);
  ASSERT_EQ(base.SetString(environment, "EnvironmentPath"), 0);
  dlg_.m_headerChanged = 0;
  std::atomic<bool> typed{false}, offeredAgain{false}, closed{false};
  std::string boxText;
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow(kCaption);
    if (!dlg) return;
    p.Click(GetDlgItem(dlg, kCompany));
    p.Type(dlg, "ACME Grid");
    typed = WaitUntil([&] { return FieldText(dlg, kCompany) == "ACME Grid"; }, 20000);
    if (!typed) return;
    p.Click(GetDlgItem(dlg, IDOK));
    HWND box = p.WaitForWindow("Inkwell");
    if (!box) return;
    const std::string said = "The header and footer values could not be written to " + environment + ".";
    HWND line = automation::FindByText(box, said);
    boxText = line ? automation::ReadText(line) : automation::DescribeTree(box);
    p.Keys(box, {"Return"});
    HWND again = p.WaitForWindow(kCaption, dlg);
    if (!again) return;
    offeredAgain = WaitUntil([&] { return FieldText(again, kCompany) == "ACME Grid"; }, 20000);
    // The folder is made again (by whoever looks after the machine); the
    // person gives OK once more without typing.
    std::filesystem::create_directories(Native(folder));
    p.Click(GetDlgItem(again, IDOK));
    closed = WaitUntil([&] { return !IsWindow(again); }, 20000);
  });
  dlg_.EditHeaderFooter(nullptr);
  person.Join();
  ASSERT_TRUE(typed.load()) << "the typed name did not reach the field";
  EXPECT_EQ(boxText, "The header and footer values could not be written to " + environment + ".");
  EXPECT_TRUE(offeredAgain.load());
  EXPECT_TRUE(closed.load());
  EXPECT_EQ(ReadEnvValue(environment, "COMP_NAME"), "ACME Grid");
  EXPECT_EQ(dlg_.m_headerChanged, 1);
}

}  // namespace
