#pragma once
// The resource text server for benchmarks that must not start its process:
// every number gives the same text. Registered as this process's class
// object for the local server, one object for every creation.
#include <string>

#include "outside/langserver/language_server.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"

namespace tqv::bench {

class QuietTextServer : public com::Object<com::DispatchImpl<ILanguageServer>> {
 public:
  std::u16string text;
  HRESULT OpenTextDatabase(BSTR) override { return S_OK; }
  HRESULT CloseTextDatabase() override { return S_OK; }
  HRESULT GetText(LONG, BSTR* out) override {
    *out = com::Bstr(text).Detach();
    return S_OK;
  }
  HRESULT SetLanguage(BSTR) override { return S_OK; }
  HRESULT GetLanguage(BSTR* code) override {
    *code = com::Bstr(u"en").Detach();
    return S_OK;
  }
};

// Registers one QuietTextServer with the given text for CLSID_LanguageServer
// while it lives.
class QuietTextServerRegistration {
 public:
  explicit QuietTextServerRegistration(std::u16string text) {
    QuietTextServer::Create<QuietTextServer>(nullptr, IID_IUnknown, server_.PutVoid());
    server_->text = std::move(text);
    Factory::Create<Factory>(nullptr, IID_IUnknown, factory_.PutVoid());
    factory_->object = server_.Get();
    CoRegisterClassObject(CLSID_LanguageServer, factory_.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  ~QuietTextServerRegistration() {
    if (cookie_) CoRevokeClassObject(cookie_);
  }
  QuietTextServerRegistration(const QuietTextServerRegistration&) = delete;
  QuietTextServerRegistration& operator=(const QuietTextServerRegistration&) = delete;
  ILanguageServer* server() const { return server_.Get(); }

 private:
  class Factory : public com::Object<IClassFactory> {
   public:
    Factory() : Object(NoModuleLock{}) {}
    IUnknown* object = nullptr;
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override { return object->QueryInterface(iid, out); }
    HRESULT LockServer(BOOL) override { return S_OK; }
  };
  com::ComPtr<QuietTextServer> server_;
  com::ComPtr<Factory> factory_;
  DWORD cookie_ = 0;
};

}  // namespace tqv::bench
