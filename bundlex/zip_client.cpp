/*
 * Creates the zip control and drives it late bound. CreateZipControl resolves the ProgID to a
 * CLSID, creates the control in process as IDispatch and wraps it in DispatchZipClient. Put sets a
 * property and Call runs a method with no arguments; both go through one Invoke, which returns
 * "OK" on success or else a text built by Describe.
 */
#include "bundlex/zip_client.h"

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace bundlex {
namespace {

// A failure's text: the control's own description when it raised an exception that carries one,
// else the HRESULT as eight hex digits; the strings left in e are then freed.
std::string Describe(HRESULT hr, EXCEPINFO& e) {
  std::string text;
  if (hr == DISP_E_EXCEPTION && e.bstrDescription) text = tqv::com::Bstr::Copy(e.bstrDescription).Ansi();
  if (text.empty()) text = tqv::text::Format("Automation error 0x%08X", static_cast<unsigned>(hr));
  ClearExcepInfo(&e);
  return text;
}

class DispatchZipClient : public ZipClient {
 public:
  explicit DispatchZipClient(tqv::com::ComPtr<IDispatch> d) : d_(std::move(d)) {}

  std::string Put(LONG dispId, const tqv::com::Variant& value) override {
    VARIANTARG arg = value;
    // IDispatch accepts a property put's value only as the argument named DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    params.rgvarg = &arg;
    params.rgdispidNamedArgs = &named;
    params.cArgs = 1;
    params.cNamedArgs = 1;
    return Invoke(dispId, DISPATCH_PROPERTYPUT, params);
  }

  std::string Call(LONG dispId) override {
    DISPPARAMS params;
    return Invoke(dispId, DISPATCH_METHOD, params);
  }

 private:
  std::string Invoke(LONG dispId, WORD flags, DISPPARAMS& params) {
    EXCEPINFO e;
    UINT argErr = 0;
    tqv::com::Variant result;
    // Only a method call gets a result slot; a property put passes null.
    HRESULT hr = d_->Invoke(dispId, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                            flags == DISPATCH_METHOD ? static_cast<VARIANT*>(&result) : nullptr, &e, &argErr);
    if (SUCCEEDED(hr)) return "OK";
    return Describe(hr, e);
  }

  tqv::com::ComPtr<IDispatch> d_;
};

}  // namespace

std::unique_ptr<ZipClient> CreateZipControl(std::string& failure) {
  CLSID clsid{};
  const std::u16string progId = tqv::text::AnsiToWide(kZipControlProgId);
  HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
  if (FAILED(hr)) {
    failure = std::string("ActiveX component can't create object: ") + kZipControlProgId;
    return nullptr;
  }
  tqv::com::ComPtr<IDispatch> d;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(d.Put()));
  // A success code that leaves no pointer also counts as failure.
  if (FAILED(hr) || !d) {
    failure = tqv::text::Format("ActiveX component can't create object: %s (0x%08X)", kZipControlProgId,
                                static_cast<unsigned>(hr));
    return nullptr;
  }
  return std::make_unique<DispatchZipClient>(std::move(d));
}

}  // namespace bundlex
