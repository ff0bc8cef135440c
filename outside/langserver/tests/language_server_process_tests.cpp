// The LanguageServer program as a local server, created by its class id.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "outside/langserver/class_registration.h"
#include "outside/langserver/text_client.h"
#include "outside/langserver/text_server.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/text/codepage.h"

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

// A client that names a pipe as its text database is refused at once, with
// why, and the server keeps answering its other clients meanwhile: the
// pipe is never waited on.
TEST_F(LanguageServerProcessTest, APipeNamedAsTheDatabaseIsRefusedAndOtherClientsAreAnswered) {
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::langserver::LanguageServerRegistration(
                (tqv::testing::BuildBin() / tqv::langserver::kServerProgramName).string())),
            S_OK);
  const std::string pipe = (machine_.driveC() / "texts.db").string();
  std::filesystem::create_directories(machine_.driveC());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string db = (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();

  // Each client on a thread (and apartment) of its own, so that a server
  // that waits fails the test instead of holding it.
  struct Outcome {
    HRESULT hr = E_UNEXPECTED;
    std::u16string said;
  };
  const auto client = [](std::function<Outcome(ILanguageServer*)> work) {
    return std::async(std::launch::async, [work] {
      Outcome o;
      if (CoInitialize(nullptr) != S_OK) return o;
      {
        tqv::com::ComPtr<ILanguageServer> server;
        o.hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                server.PutVoid());
        if (o.hr == S_OK) o = work(server.Get());
      }
      CoUninitialize();
      return o;
    });
  };
  auto other = client([&](ILanguageServer* server) {
    Outcome o;
    o.hr = server->OpenTextDatabase(Bstr::FromAnsi(db).Get());
    if (o.hr != S_OK) return o;
    // Asked again and again while the first client names the pipe.
    for (int i = 0; i < 20 && o.hr == S_OK; ++i) {
      BSTR text = nullptr;
      o.hr = server->GetText(2000, &text);
      o.said = Bstr::Adopt(text).Wide();
    }
    return o;
  });
  auto naming = client([&](ILanguageServer* server) {
    Outcome o;
    o.hr = server->OpenTextDatabase(Bstr::FromAnsi(pipe).Get());
    tqv::com::ErrorDetails e;
    if (tqv::com::TakeErrorDetails(&e)) o.said = e.description;
    return o;
  });
  const auto within = std::chrono::seconds(20);
  const bool ended = naming.wait_for(within) == std::future_status::ready && other.wait_for(within) == std::future_status::ready;
  if (!ended) {
    // The server waits on the pipe: its writer lets it go, so the test ends.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  ASSERT_TRUE(ended) << "the server waits on the pipe";
  const Outcome refused = naming.get();
  EXPECT_TRUE(FAILED(refused.hr)) << std::hex << refused.hr;
  EXPECT_NE(refused.said.find(u"is a pipe, not a file"), std::u16string::npos);
  const Outcome answered = other.get();
  EXPECT_EQ(answered.hr, S_OK) << std::hex << answered.hr;
  EXPECT_EQ(answered.said, u"&File");
}

// Two clients of the one server process at once, each on a thread (and
// apartment) of its own with its own object and language, ask for texts of
// alternating numbers: each gets its own number's text in its own language,
// never the other's. Then the server is killed while a call waits in it
// (stopped first): the call fails, and the callers' TextOr answers with the
// caller's own text, never with an empty or another one.
TEST_F(LanguageServerProcessTest, ClientsAtOnceGetTheirOwnTextsAndAKilledServerFailsTheCall) {
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::langserver::LanguageServerRegistration(
                (tqv::testing::BuildBin() / tqv::langserver::kServerProgramName).string())),
            S_OK);
  const std::string db = (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
  const auto client = [&](const char16_t* language, std::vector<std::u16string> wanted) {
    return std::async(std::launch::async, [=] {
      std::string wrong;
      if (CoInitialize(nullptr) != S_OK) return std::string("no apartment");
      {
        tqv::com::ComPtr<ILanguageServer> server;
        HRESULT hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                      server.PutVoid());
        if (hr == S_OK) hr = server->OpenTextDatabase(Bstr::FromAnsi(db).Get());
        if (hr == S_OK) hr = server->SetLanguage(Bstr(language).Get());
        if (hr != S_OK) wrong = "no server: " + std::to_string(hr);
        for (int i = 0; i < 400 && wrong.empty(); ++i) {
          const long number = 2000 + i % 2;
          BSTR text = nullptr;
          const HRESULT hr = server->GetText(number, &text);
          const std::u16string got = Bstr::Adopt(text).Wide();
          if (hr != S_OK || got != wanted[static_cast<size_t>(i % 2)])
            wrong = "call " + std::to_string(i) + ": " + tqv::text::WideToUtf8(got);
        }
      }
      CoUninitialize();
      return wrong;
    });
  };
  auto german = client(u"de", {u"&Datei", u"&Speichern\\tStrg+S"});
  auto english = client(u"en", {u"&File", u"&Save\\tCtrl+S"});
  EXPECT_EQ(german.get(), "");
  EXPECT_EQ(english.get(), "");

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    tqv::com::ComPtr<ILanguageServer> server;
    ASSERT_EQ(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer, server.PutVoid()),
              S_OK);
    ASSERT_EQ(server->OpenTextDatabase(Bstr::FromAnsi(db).Get()), S_OK);
    const std::vector<DWORD> servers =
        tqv::testing::MachineProcesses(machine_.root(), tqv::langserver::kServerProgramName);
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_EQ(::kill(static_cast<pid_t>(servers[0]), SIGSTOP), 0);
    // The kill comes while the call waits in the stopped server, or just
    // before it is made: either way the server ends under its caller.
    std::atomic<bool> calling{false};
    auto killer = std::async(std::launch::async, [&] {
      while (!calling) std::this_thread::yield();
      ::kill(static_cast<pid_t>(servers[0]), SIGKILL);
    });
    calling = true;
    const std::u16string got = tqv::langserver::TextOr(server.Get(), 2000, u"own text");
    killer.get();
    EXPECT_EQ(got, u"own text");
  }
  CoUninitialize();
}

}  // namespace
