#pragma once
// A text server in the test's own process, put into the plotter's host for
// as long as the object lives: on the build's text database, or on one the
// test writes.
#include <gtest/gtest.h>

#include <string>

#include "hexmire/HexmireHost.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/testing/machine_folder.h"

namespace hexmire::testing {

// The text database the build makes (QmtTexts.db, English and German).
inline std::string BuiltTextDatabase() {
  return (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
}

class HostTextServer {
 public:
  HostTextServer() = default;
  HostTextServer(const HostTextServer&) = delete;
  HostTextServer& operator=(const HostTextServer&) = delete;
  // The host's server from before Open comes back.
  ~HostTextServer() {
    if (open_) Host().textServer = saved_;
  }

  // Starts the server on the text database at db and makes it the host's
  // (call under ASSERT_NO_FATAL_FAILURE).
  void Open(const std::string& db) {
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILanguageServer, server_.PutVoid()), S_OK);
    ASSERT_EQ(server_->OpenTextDatabase(tqv::com::Bstr::FromAnsi(db).Get()), S_OK);
    saved_ = Host().textServer;
    Host().textServer = server_.Get();
    open_ = true;
  }
  ILanguageServer* operator->() const { return server_.Get(); }

 private:
  tqv::com::ComPtr<ILanguageServer> server_;
  ILanguageServer* saved_ = nullptr;
  bool open_ = false;
};

}  // namespace hexmire::testing
