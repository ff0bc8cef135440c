/*
 * Calls a control member with each argument passed by reference. Every string becomes a BSTR and
 * every long a LONG. Both are held in storage owned by this call, and each VARIANT points into
 * that storage. The BSTRs are freed once Invoke returns, whatever its result.
 */
#include "qmtview/ViewCalls.h"

#include <deque>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace qmtview {

HRESULT CallView(tqv::ui::HostedControl& control, DISPID member, const std::vector<ViewArg>& args, VARIANT* result,
                 WORD flags) {
  // The referenced values must stay where they are while the call runs.
  std::deque<BSTR> texts;
  // A deque keeps earlier elements in place as it grows, so pointers already placed in vars stay
  // valid. A growing vector could move them.
  std::deque<LONG> numbers;
  std::vector<VARIANT> vars;
  vars.reserve(args.size());
  for (const ViewArg& a : args) {
    VARIANT v;
    VariantInit(&v);
    if (const auto* s = std::get_if<std::string>(&a)) {
      texts.push_back(tqv::com::Bstr::FromAnsi(*s).Detach());
      v.vt = VT_BYREF | VT_BSTR;
      v.pbstrVal = &texts.back();
    } else {
      numbers.push_back(std::get<long>(a));
      v.vt = VT_BYREF | VT_I4;
      v.plVal = &numbers.back();
    }
    vars.push_back(v);
  }
  HRESULT hr = control.Invoke(member, flags, std::move(vars), result);
  // This frees what the deque holds after the call, so any text the control stored through its
  // reference is the one freed.
  for (BSTR b : texts) SysFreeString(b);
  return hr;
}

}  // namespace qmtview
