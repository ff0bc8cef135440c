#pragma once
// A machine made by tqv-setup with a PDF printer, the sample module's
// instance opened in a started QmdVkx700, and the real text server: what a
// print of a whole terminal needs. The test plays the parameter tool client.
#include <cstdio>
#include <cstdlib>

#include "inkwell/demo/module_client.h"
#include "inkwell_fixture.h"
#include "outside/langserver/language_server.h"
#include "platform/com/activation.h"
#include "platform/print/print.h"
#include "platform/testing/command_output.h"
#include "platform/testing/pdf_info.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace inktest {

// The print header values the tests give the instance.
inline constexpr char16_t kPrintInfo[] =
    u"ACME Power\tDOC-42\tRelay settings\tStation A Bay 3\tJ. Smith\tK. Jones\tProtection\tB\tGrid Co\tGC-7\t"
    u"Setting list\ten\t";

// Runs a command; its standard output.
using tqv::testing::CommandOutput;

using tqv::testing::PdfPages;

class TerminalTest : public InkwellTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    InkwellTest::SetUp();
    ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
    ASSERT_EQ(module_.Open("P1", "Bay P"), S_OK) << TakeError();
    ASSERT_EQ(module_.StorePrintInfo(kPrintInfo), S_OK) << TakeError();
  }
  void TearDown() override {
    module_.Close();
    texts_ = nullptr;
    InkwellTest::TearDown();
  }
  static std::string QmtBase(const char* name) {
    CReg r;
    std::string v;
    if (r.Open(inkwell::kQmtBaseKey) == 0) r.QueryString(v, name);
    return v;
  }
  // The text server as the print server connects it.
  ILanguageServer* Texts(const char* language = "en") {
    if (!texts_) {
      EXPECT_EQ(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                 texts_.PutVoid()),
                S_OK);
      EXPECT_EQ(texts_->OpenTextDatabase(tqv::com::Bstr::FromAnsi(QmtBase("ResourceDbPath"))), S_OK);
    }
    texts_->SetLanguage(tqv::com::Bstr::FromAnsi(language));
    return texts_.Get();
  }

  inkwell::demo::ModuleClient module_;
  ComPtr<ILanguageServer> texts_;
};

}  // namespace inktest
