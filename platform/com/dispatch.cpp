/*
 * Implements IDispatch over a DispatchTable written by the interface compiler, and also calls
 * IDispatch from C++. NamesToIds resolves a member name and its parameter names. InvokeByTable
 * finds the member through FindMember, puts the DISPPARAMS arguments in declaration order, runs
 * the member's call function and turns thread error information into EXCEPINFO. InvokeById and
 * InvokeByName go the other way: they take arguments in natural order, reverse them into
 * DISPPARAMS and map the callee's argErr back.
 */
#include <vector>

#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/text/codepage.h"

namespace tqv::com {

namespace {
// Converts the ANSI table name to UTF-16 before a case-insensitive compare; a null on either side
// never matches.
bool NameIs(const char* name, LPOLESTR wide) {
  if (!name || !wide) return false;
  return text::EqualsNoCase(text::AnsiToWide(name), std::u16string_view(wide));
}
}  // namespace

HRESULT NamesToIds(const DispatchTable& table, LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_INVALIDARG;
  if (count == 0) return S_OK;
  // Only names[0] is looked up among the members, and the first entry with that name supplies the
  // id.
  const DispatchMember* found = nullptr;
  for (std::size_t i = 0; i < table.memberCount && !found; ++i)
    if (NameIs(table.members[i].name, names[0])) found = &table.members[i];
  HRESULT hr = S_OK;
  if (!found) {
    // An unknown member name fills every id with DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = found->id;
  // Further names are parameter names, answered by position: for parameters a and b, the names
  // {"M", "b"} give {M's id, 1}. An unmatched name stays DISPID_UNKNOWN and makes the result
  // DISP_E_UNKNOWNNAME, while the other ids are still filled. With repeated parameter names the
  // last match wins.
  for (UINT n = 1; n < count; ++n) {
    ids[n] = DISPID_UNKNOWN;
    for (UINT p = 0; p < found->paramCount; ++p)
      if (NameIs(found->params[p].name, names[n])) ids[n] = DISPID(p);
    if (ids[n] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// Several entries may share an id with different kinds. A put or putref request matches only put
// kinds, and any other request matches only method or get kinds. For example, flags
// METHOD|PROPERTYGET (3) match an entry of kind PropertyGet (2).
const DispatchMember* FindMember(const DispatchTable& table, DISPID id, WORD flags) {
  for (std::size_t i = 0; i < table.memberCount; ++i) {
    const DispatchMember& m = table.members[i];
    if (m.id != id) continue;
    WORD kind = WORD(m.kind);
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (kind & flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return &m;
    } else if (kind & flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
      return &m;
    }
  }
  return nullptr;
}

HRESULT InvokeByTable(const DispatchTable& table, void* self, DISPID id, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  DISPPARAMS empty;
  if (!params) params = &empty;
  // Keeps the positional count computed below from wrapping as unsigned.
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
  const DispatchMember* m = FindMember(table, id, flags);
  if (!m) {
    return DISP_E_MEMBERNOTFOUND;
  }
  const UINT n = m->paramCount;
  std::vector<VARIANT*> args(n, nullptr);
  std::vector<UINT> source(n, 0);  // position in rgvarg, for argErr
  // Named arguments sit first in rgvarg. A DISPID_PROPERTYPUT value goes to the last parameter of
  // a put member, and any other named argument goes to the slot given by its id.
  for (UINT i = 0; i < params->cNamedArgs; ++i) {
    DISPID named = params->rgdispidNamedArgs[i];
    UINT pos;
    if (named == DISPID_PROPERTYPUT && (m->kind == InvokeKind::PropertyPut || m->kind == InvokeKind::PropertyPutRef) && n > 0) {
      pos = n - 1;
    } else if (named >= 0 && UINT(named) < n) {
      pos = UINT(named);
    } else {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    args[pos] = &params->rgvarg[i];
    source[pos] = i;
  }
  // Positional arguments are reversed in rgvarg. With cArgs 3 and one named put value (rgvarg[0]
  // into slot 2), slot 0 takes rgvarg[2] and slot 1 takes rgvarg[1]. A slot already filled by a
  // named argument counts as a count error.
  UINT positional = params->cArgs - params->cNamedArgs;
  if (positional > n) return DISP_E_BADPARAMCOUNT;
  for (UINT j = 0; j < positional; ++j) {
    if (args[j]) return DISP_E_BADPARAMCOUNT;
    args[j] = &params->rgvarg[params->cArgs - 1 - j];
    source[j] = params->cArgs - 1 - j;
  }
  // Every parameter must be supplied; none is given a default here.
  for (UINT j = 0; j < n; ++j)
    if (!args[j]) return DISP_E_BADPARAMCOUNT;

  if (result) VariantInit(result);
  UINT bad = UINT(-1);
  // Clears stale error information so that TakeErrorDetails below sees only what this call set.
  SetErrorInfo(0, nullptr);
  HRESULT hr = m->call(self, args.data(), result, &bad);
  // The call function reports a conversion failure by parameter index, and source maps that index
  // to the caller's rgvarg position.
  if (bad != UINT(-1)) {
    if (argErr && bad < n) *argErr = source[bad];
    return hr;
  }
  // Without excepInfo, the method's HRESULT is returned as is. With it, the HRESULT goes to scode,
  // the texts are filled only if the method set error information, and DISP_E_EXCEPTION is
  // returned.
  if (FAILED(hr) && excepInfo) {
    *excepInfo = EXCEPINFO{};
    ErrorDetails d;
    if (TakeErrorDetails(&d)) {
      excepInfo->bstrSource = SysAllocStringLen(d.source.data(), UINT(d.source.size()));
      excepInfo->bstrDescription = SysAllocStringLen(d.description.data(), UINT(d.description.size()));
      if (!d.helpFile.empty()) excepInfo->bstrHelpFile = SysAllocStringLen(d.helpFile.data(), UINT(d.helpFile.size()));
      excepInfo->dwHelpContext = d.helpContext;
    }
    excepInfo->scode = hr;
    return DISP_E_EXCEPTION;
  }
  return hr;
}

}  // namespace tqv::com

#include "platform/com/dispatch_client.h"

namespace tqv::com {

InvokeResult InvokeById(IDispatch* target, DISPID id, WORD flags, std::vector<VARIANT> args) {
  InvokeResult r;
  r.id = id;
  if (!target) {
    r.hr = E_POINTER;
    return r;
  }
  // DISPPARAMS wants the last argument first; the reversed copy is a shallow copy of the same
  // VARIANT structs.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, UINT(reversed.size()), 0};
  // For a put, the last natural argument (now rgvarg[0]) is the one named DISPID_PROPERTYPUT, as
  // Invoke expects.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && !reversed.empty()) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  EXCEPINFO e;
  UINT argErr = 0;
  r.hr = target->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &r.value, &e, &argErr);
  if (r.hr == DISP_E_EXCEPTION) {
    // Lets the callee fill in its texts late, before they are copied; ClearExcepInfo then frees
    // them.
    if (e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
    r.scode = e.scode;
    r.source = std::u16string(BstrView(e.bstrSource));
    r.description = std::u16string(BstrView(e.bstrDescription));
    ClearExcepInfo(&e);
  }
  // argErr counts in rgvarg order, so with 3 arguments an argErr of 0 means natural index 2.
  if (!reversed.empty() && argErr < reversed.size()) r.argErr = UINT(reversed.size() - 1 - argErr);
  return r;
}

InvokeResult InvokeByName(IDispatch* target, std::u16string_view name, WORD flags, std::vector<VARIANT> args) {
  InvokeResult r;
  if (!target) {
    r.hr = E_POINTER;
    return r;
  }
  std::u16string n(name);
  LPOLESTR names[1] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  // Resolves only the member name; on failure r.id stays DISPID_UNKNOWN.
  r.hr = target->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(r.hr)) return r;
  return InvokeById(target, id, flags, std::move(args));
}

}  // namespace tqv::com
