/*
 * Wraps a TextServer in a COM object. Each method converts its BSTR arguments to narrow strings,
 * calls the server, and turns failures into COM error info with a readable message through Fail.
 * Success codes from the server, including ones other than S_OK, pass back unchanged. Output
 * pointers are set to null before any failure can return.
 */
#include "outside/langserver/language_server_object.h"

#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::langserver {

HRESULT LanguageServerObject::Fail(HRESULT hr, const std::string& message) {
  return com::RaiseErrorAnsi(hr, "LanguageServer.LanguageServer.1", message, IID_ILanguageServer);
}

HRESULT LanguageServerObject::InterfaceSupportsErrorInfo(REFIID iid) {
  // Only ILanguageServer reports rich error info; asked about any other interface, the answer is
  // S_FALSE.
  return iid == IID_ILanguageServer ? S_OK : S_FALSE;
}

HRESULT LanguageServerObject::OpenTextDatabase(BSTR path) {
  std::string message;
  HRESULT hr = server_.Open(com::Bstr::Copy(path).Ansi(), &message);
  return FAILED(hr) ? Fail(hr, message) : hr;
}

HRESULT LanguageServerObject::CloseTextDatabase() {
  server_.Close();
  return S_OK;
}

HRESULT LanguageServerObject::GetText(LONG number, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  std::string utf8;
  HRESULT hr = server_.GetText(number, &utf8);
  // The message tells a missing number from a missing database: with a database open, 99999 gives
  // "There is no text 99999."
  if (FAILED(hr))
    return Fail(hr, server_.IsOpen() ? text::Format("There is no text %ld.", long(number)) : "No text database is open.");
  *text = com::Bstr(text::Utf8ToWide(utf8)).Detach();
  // A null BSTR is success only for an empty text; for a non-empty one it means the allocation
  // failed.
  return *text || utf8.empty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT LanguageServerObject::SetLanguage(BSTR code) {
  HRESULT hr = server_.SetLanguage(com::Bstr::Copy(code).Ansi());
  return FAILED(hr) ? Fail(hr, "No text database is open.") : hr;
}

HRESULT LanguageServerObject::GetLanguage(BSTR* code) {
  if (!code) return E_POINTER;
  *code = nullptr;
  std::string c;
  HRESULT hr = server_.GetLanguage(&c);
  if (FAILED(hr)) return Fail(hr, "No text database is open.");
  *code = com::Bstr::FromAnsi(c).Detach();
  return S_OK;
}

IClassFactory* NewLanguageServerFactory() { return com::MakeClassFactory<LanguageServerObject>(); }

}  // namespace tqv::langserver
