#pragma once
// Late-bound calls from C++: a member by name with arguments in their
// natural order (the helper reverses them for DISPPARAMS).
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace tqv::com {

struct InvokeResult {
  HRESULT hr = S_OK;          // Invoke's own result (DISP_E_EXCEPTION when the method failed)
  Variant value;              // the result (VT_EMPTY when none)
  DISPID id = DISPID_UNKNOWN;
  UINT argErr = 0;            // index of a bad argument (natural order) for DISP_E_TYPEMISMATCH ...
  // For DISP_E_EXCEPTION: the method's HRESULT and error texts.
  HRESULT scode = S_OK;
  std::u16string source;
  std::u16string description;
};

// Looks up name with GetIDsOfNames and invokes it. flags: DISPATCH_METHOD,
// DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT (the last argument is then
// passed named DISPID_PROPERTYPUT). Arguments may be VT_BYREF variants.
InvokeResult InvokeByName(IDispatch* target, std::u16string_view name, WORD flags, std::vector<VARIANT> args);
// The same with a known DISPID.
InvokeResult InvokeById(IDispatch* target, DISPID id, WORD flags, std::vector<VARIANT> args);

}  // namespace tqv::com
