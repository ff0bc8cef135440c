#pragma once
// The dispatch description of an interface (written by the interface
// compiler): its members with DISPIDs, kinds and parameters, and for each a
// call function that converts the VARIANT arguments and calls the C++
// method. InvokeByTable and NamesToIds implement IDispatch from it.
#include <cstddef>

#include "platform/com/dispatch.h"

namespace tqv::com {

enum class InvokeKind : WORD { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };
enum class ParamDir : BYTE { In = 1, Out = 2, InOut = 3, Retval = 6 };

struct DispatchParam {
  const char* name;
  VARTYPE vt;  // the value type (VT_ARRAY|VT_BSTR for SAFEARRAY(BSTR)); by-reference is given by dir
  ParamDir dir;
};

// args: the member's parameters without the retval, in declaration order
// (never null: a missing argument is VT_ERROR/DISP_E_PARAMNOTFOUND).
// result may be null. On a conversion failure *badArg is the parameter index.
using DispatchCall = HRESULT (*)(void* self, VARIANT** args, VARIANT* result, UINT* badArg);

struct DispatchMember {
  const char* name;
  DISPID id;
  InvokeKind kind;
  const DispatchParam* params;  // all parameters including a retval
  UINT paramCount;               // parameters without the retval
  bool hasRetval;
  const char* helpString;
  DispatchCall call;
};

struct DispatchTable {
  const char* interfaceName;
  const IID* iid;
  const DispatchMember* members;
  std::size_t memberCount;
};

// IDispatch::GetIDsOfNames over a table (names without regard to case; the
// further names are parameter names, answered by their position).
HRESULT NamesToIds(const DispatchTable& table, LPOLESTR* names, UINT count, DISPID* ids);
// IDispatch::Invoke over a table; self is the interface pointer the call
// functions expect. A failing method's error information is put into
// pExcepInfo and DISP_E_EXCEPTION is answered (the HRESULT in scode).
HRESULT InvokeByTable(const DispatchTable& table, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// The member for a name and kind, or null.
const DispatchMember* FindMember(const DispatchTable& table, DISPID id, WORD flags);

// Written by the interface compiler for each interface that has a dispatch
// description: static const DispatchTable& Table();
template <class I>
struct DispatchTraits;

}  // namespace tqv::com
