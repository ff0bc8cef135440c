/*
 * Keeps per-thread error information, which a method uses to describe a failure to its caller.
 * ErrorObject stores an ErrorDetails value behind both IErrorInfo for reading and ICreateErrorInfo
 * for writing. SetErrorInfo and GetErrorInfo hold at most one reference in the calling thread's
 * state, and GetErrorInfo hands it over and clears it, so details are taken once. SetErrorDetails
 * and RaiseError build an object and set it; TakeErrorDetails reads it back and releases it.
 */
#include "platform/com/error_info.h"

#include "platform/com/process_state.h"
#include "platform/text/codepage.h"

namespace {

class ErrorObject : public tqv::com::Object<IErrorInfo, ICreateErrorInfo> {
 public:
  ErrorObject() : Object(NoModuleLock{}) {}
  HRESULT GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = d_.iid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* s) override { return Out(d_.source, s); }
  HRESULT GetDescription(BSTR* s) override { return Out(d_.description, s); }
  HRESULT GetHelpFile(BSTR* s) override { return Out(d_.helpFile, s); }
  HRESULT GetHelpContext(DWORD* c) override {
    if (!c) return E_INVALIDARG;
    *c = d_.helpContext;
    return S_OK;
  }
  HRESULT SetGUID(REFGUID guid) override {
    d_.iid = guid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return In(s, d_.source); }
  HRESULT SetDescription(LPOLESTR s) override { return In(s, d_.description); }
  HRESULT SetHelpFile(LPOLESTR s) override { return In(s, d_.helpFile); }
  HRESULT SetHelpContext(DWORD c) override {
    d_.helpContext = c;
    return S_OK;
  }

 private:
  // Hands out a new BSTR copy, which the caller frees.
  static HRESULT Out(const std::u16string& v, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = SysAllocStringLen(v.data(), UINT(v.size()));
    return S_OK;
  }
  static HRESULT In(LPOLESTR s, std::u16string& v) {
    // A null text is stored as an empty string.
    v = s ? std::u16string(s) : std::u16string();
    return S_OK;
  }
  tqv::com::ErrorDetails d_;
};


}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  // The caller gets the ICreateErrorInfo reference and reaches IErrorInfo by QueryInterface on it.
  return tqv::com::Object<IErrorInfo, ICreateErrorInfo>::Create<ErrorObject>(nullptr, IID_ICreateErrorInfo,
                                                                              reinterpret_cast<void**>(out));
}

HRESULT SetErrorInfo(DWORD, IErrorInfo* info) {
  // AddRef comes before releasing the old object, so setting the object already held does not free
  // it.
  if (info) info->AddRef();
  IErrorInfo* old = tqv::com::detail::Thread().errorInfo;
  tqv::com::detail::Thread().errorInfo = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(DWORD, IErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = tqv::com::detail::Thread().errorInfo;
  tqv::com::detail::Thread().errorInfo = nullptr;
  return *out ? S_OK : S_FALSE;
}

namespace tqv::com {

HRESULT SetErrorDetails(const ErrorDetails& d) {
  ComPtr<ICreateErrorInfo> create;
  HRESULT hr = CreateErrorInfo(create.Put());
  if (FAILED(hr)) return hr;
  create->SetGUID(d.iid);
  // Copies are made because the setters take non-const pointers; an empty string still yields a
  // null-terminated pointer.
  std::u16string s = d.source, desc = d.description, help = d.helpFile;
  create->SetSource(s.data());
  create->SetDescription(desc.data());
  create->SetHelpFile(help.data());
  create->SetHelpContext(d.helpContext);
  ComPtr<IErrorInfo> info;
  // The thread keeps its own reference through SetErrorInfo, and the local ComPtr releases its
  // reference.
  hr = create.As(IID_IErrorInfo, info);
  if (FAILED(hr)) return hr;
  return SetErrorInfo(0, info.Get());
}

ErrorDetails ReadErrorDetails(IErrorInfo* info) {
  ErrorDetails d;
  if (!info) return d;
  info->GetGUID(&d.iid);
  Bstr b;
  // A getter that fails leaves its field empty.
  if (SUCCEEDED(info->GetSource(b.Put()))) d.source = b.Wide();
  if (SUCCEEDED(info->GetDescription(b.Put()))) d.description = b.Wide();
  if (SUCCEEDED(info->GetHelpFile(b.Put()))) d.helpFile = b.Wide();
  info->GetHelpContext(&d.helpContext);
  return d;
}

bool TakeErrorDetails(ErrorDetails* details) {
  IErrorInfo* info = nullptr;
  // GetErrorInfo has already cleared the thread's state. details may be null, which just discards
  // the information.
  if (GetErrorInfo(0, &info) != S_OK || !info) return false;
  if (details) *details = ReadErrorDetails(info);
  info->Release();
  return true;
}

HRESULT RaiseError(HRESULT hr, std::u16string_view source, std::u16string_view description, REFIID iid) {
  ErrorDetails d;
  d.iid = iid;
  d.source = source;
  d.description = description;
  SetErrorDetails(d);
  // S_OK becomes DISP_E_EXCEPTION, so a raised error always fails: RaiseError(S_OK, ...) returns
  // DISP_E_EXCEPTION, while RaiseError(E_FAIL, ...) returns E_FAIL. A failure to set the
  // information is ignored.
  return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

HRESULT RaiseErrorAnsi(HRESULT hr, std::string_view source, std::string_view description, REFIID iid) {
  // The Windows-1252 texts are converted to UTF-16 first.
  return RaiseError(hr, text::AnsiToWide(source), text::AnsiToWide(description), iid);
}

}  // namespace tqv::com
