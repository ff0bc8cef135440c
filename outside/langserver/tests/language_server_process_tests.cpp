// The LanguageServer program as a local server, created by its class id.
#include <gtest/gtest.h>

#include "outside/langserver/class_registration.h"
#include "outside/langserver/text_server.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::com::Bstr;

class LanguageServerProcessTest : public tqv::testing::MachineTest {};

TEST_F(LanguageServerProcessTest, CallersUseTheServerAcrossProcesses) {
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::langserver::LanguageServerRegistration(
                (tqv::testing::BuildBin() / tqv::langserver::kServerProgramName).string())),
            S_OK);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    tqv::com::ComPtr<ILanguageServer> server;
    ASSERT_EQ(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer, server.PutVoid()),
              S_OK);
    std::string db = (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
    ASSERT_EQ(server->OpenTextDatabase(Bstr::FromAnsi(db).Get()), S_OK);
    EXPECT_EQ(server->SetLanguage(Bstr(u"de").Get()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(server->GetText(2000, &text), S_OK);
    EXPECT_EQ(Bstr::Adopt(text).Wide(), u"&Datei");
    EXPECT_EQ(server->SetLanguage(Bstr(u"xx").Get()), tqv::langserver::kLanguageNotOffered);
    ASSERT_EQ(server->GetText(2000, &text), S_OK);
    EXPECT_EQ(Bstr::Adopt(text).Wide(), u"&File");
    text = nullptr;
    EXPECT_EQ(server->GetText(99999, &text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    tqv::com::ErrorDetails e;
    ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
    EXPECT_EQ(e.description, u"There is no text 99999.");
    EXPECT_EQ(server->CloseTextDatabase(), S_OK);
  }
  CoUninitialize();
}

}  // namespace
