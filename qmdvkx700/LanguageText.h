#pragma once
// A text of the resource text server by number, through its late-bound
// GetText, as the module and the configuration object ask for them.
#include <string>

#include "platform/com/dispatch_client.h"

namespace qmd {

// False when there is no server or it gives no text.
inline bool LanguageText(IDispatch* server, long number, std::u16string& text) {
  if (!server) return false;
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = number;
  auto r = tqv::com::InvokeByName(server, u"GetText", DISPATCH_METHOD, {arg});
  if (FAILED(r.hr) || r.value.vt != VT_BSTR) return false;
  text = std::u16string(tqv::com::BstrView(r.value.bstrVal));
  return true;
}

}  // namespace qmd
