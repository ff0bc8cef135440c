#include "qmdvkx700config/ServerTexts.h"

#include "platform/com/dispatch_client.h"
#include "platform/text/codepage.h"

namespace qmd {

bool ServerText(IDispatch* server, long number, std::string& text) {
  if (!server) return false;
  VARIANT arg;
  arg.vt = VT_I4;
  arg.lVal = number;
  auto r = tqv::com::InvokeByName(server, u"GetText", DISPATCH_METHOD, {arg});
  if (FAILED(r.hr) || r.value.vt != VT_BSTR) return false;
  const std::string raw = tqv::text::WideToAnsi(tqv::com::BstrView(r.value.bstrVal));
  text.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += raw[i];
    }
  }
  return true;
}

}  // namespace qmd
