#pragma once
// LanguageServer: the COM object of the resource text server over TextServer.
#include "outside/langserver/language_server.h"
#include "outside/langserver/text_server.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"

namespace tqv::langserver {

class LanguageServerObject : public com::Object<com::DispatchImpl<ILanguageServer>, ISupportErrorInfo> {
 public:
  HRESULT OpenTextDatabase(BSTR path) override;
  HRESULT CloseTextDatabase() override;
  HRESULT GetText(LONG number, BSTR* text) override;
  HRESULT SetLanguage(BSTR code) override;
  HRESULT GetLanguage(BSTR* code) override;
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

 private:
  HRESULT Fail(HRESULT hr, const std::string& message);
  TextServer server_;
};

// A factory for LanguageServer (one reference for the caller).
IClassFactory* NewLanguageServerFactory();

}  // namespace tqv::langserver
