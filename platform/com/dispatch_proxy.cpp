// Proxies and stubs of IUnknown and IDispatch (late-bound calls, event sinks).
#include "platform/com/rpc.h"

namespace tqv::com::rpc {

namespace {

// Proxy for plain IUnknown; it adds nothing to the Proxy base.
class UnknownProxy : public Proxy<IUnknown> {
 public:
  using Proxy::Proxy;
};

HRESULT UnknownStub(IUnknown*, ULONG, Message&, Message&, HRESULT*) { return RPC_E_INVALIDMETHOD; }

// Slots of IDispatch.
constexpr ULONG kGetIDsOfNames = 5;
// Vtable positions follow IUnknown's three methods, GetTypeInfoCount and GetTypeInfo. The proxy
// answers those last two locally and never sends them.
constexpr ULONG kInvoke = 6;

// Moves value (of type vt) into the by-reference target of arg.
void StoreByRef(VARIANT& arg, VARIANT& value) {
  // arg is VT_BYREF, and the type it points to decides how value is stored.
  VARTYPE vt = VARTYPE(arg.vt & ~VT_BYREF);
  if (vt == VT_VARIANT) {
    // A VARIANT target takes value whole. value is then re-initialised so the caller's
    // VariantClear does not free what was moved.
    VariantClear(arg.pvarVal);
    *arg.pvarVal = value;
    VariantInit(&value);
    return;
  }
  VARIANT converted;
  VariantInit(&converted);
  // A value of another type is converted first. If conversion fails, the target keeps its old
  // contents and the caller still clears value.
  if (value.vt != vt && FAILED(VariantChangeType(&converted, &value, 0, vt))) return;
  VARIANT& v = value.vt == vt ? value : converted;
  // Arrays, strings and interfaces free the target's old contents and adopt the new ones.
  if (vt & VT_ARRAY) {
    SafeArrayDestroy(*arg.pparray);
    *arg.pparray = v.parray;
  } else if (vt == VT_BSTR) {
    SysFreeString(*arg.pbstrVal);
    *arg.pbstrVal = v.bstrVal;
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (*arg.ppunkVal) (*arg.ppunkVal)->Release();
    *arg.ppunkVal = v.punkVal;
  } else if (ULONG n = ScalarSize(vt)) {
    std::memcpy(arg.byref, &v.llVal, n);
    VariantClear(&v);
    return;
  }
  // Ownership has passed to the target, so the caller's later VariantClear must not free v again.
  VariantInit(&v);
}

class DispatchProxy : public Proxy<IDispatch> {
 public:
  using Proxy::Proxy;
  HRESULT GetTypeInfoCount(UINT* count) override { return NoTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return NoTypeInfo(out); }
  // The request carries the count, then each name as a BSTR. The reply carries GetIDsOfNames' own
  // result, then count ids, in the order DispatchStub writes them.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_INVALIDARG;
    rpc::Call c(*this, IID_IDispatch, kGetIDsOfNames);
    c.In(ULONG(count));
    for (UINT i = 0; i < count; ++i) {
      Bstr b(names[i]);
      c.In(b.Get());
    }
    HRESULT hr = c.Send();
    // A transport failure returns before anything is read from the reply.
    if (!c.Succeeded()) return hr;
    HRESULT namesHr = c.Reply().Get<LONG>();
    for (UINT i = 0; i < count; ++i) c.Out(&ids[i]);
    // Reads are checked once, after all ids; a short reply gives RPC_E_INVALID_DATA even if some
    // ids were already written.
    if (!c.Reply().Ok()) return RPC_E_INVALID_DATA;
    return namesHr;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                 UINT* argErr) override {
    DISPPARAMS none;
    if (!params) params = &none;
    rpc::Call c(*this, IID_IDispatch, kInvoke);
    c.In(LONG(id));
    c.In(USHORT(flags));
    c.In(ULONG(params->cArgs));
    // Each argument is sent in rgvarg order with a type tag, and the stub rebuilds a by-reference
    // argument from that tag.
    for (UINT i = 0; i < params->cArgs; ++i) {
      // 0 for a value, else the by-reference target's type.
      const VARIANT& a = params->rgvarg[i];
      c.In(USHORT((a.vt & VT_BYREF) ? (a.vt & ~VT_BYREF) : 0));
      c.In(params->rgvarg[i]);
    }
    c.In(ULONG(params->cNamedArgs));
    for (UINT i = 0; i < params->cNamedArgs; ++i) c.In(LONG(params->rgdispidNamedArgs[i]));
    // Tells the stub whether to pass a result VARIANT to the callee.
    c.In(BYTE(result ? 1 : 0));
    HRESULT hr = c.Send();
    if (!c.Succeeded()) return hr;
    Message& r = c.Reply();
    // The reply order must match DispatchStub: Invoke's HRESULT, argErr, the result, one value per
    // by-reference argument in rgvarg order, then an exception flag and the EXCEPINFO fields.
    HRESULT invokeHr = r.Get<LONG>();
    ULONG err = r.Get<ULONG>();
    VARIANT res;
    Read(r, res);
    // The result is moved to the caller, or freed when none was asked for.
    if (result)
      *result = res;
    else
      VariantClear(&res);
    for (UINT i = 0; i < params->cArgs; ++i) {
      // Only by-reference arguments have a value in the reply, so value arguments are skipped to
      // keep reads in step.
      if (!(params->rgvarg[i].vt & VT_BYREF)) continue;
      VARIANT v;
      Read(r, v);
      if (r.Ok()) StoreByRef(params->rgvarg[i], v);
      VariantClear(&v);
    }
    BYTE hasExcep = r.Get<BYTE>();
    if (hasExcep) {
      EXCEPINFO e;
      e.wCode = r.Get<USHORT>();
      Read(r, e.bstrSource);
      Read(r, e.bstrDescription);
      Read(r, e.bstrHelpFile);
      e.dwHelpContext = r.Get<ULONG>();
      e.scode = r.Get<LONG>();
      // The caller takes ownership of the EXCEPINFO texts; without excepInfo they are freed.
      if (excepInfo)
        *excepInfo = e;
      else
        ClearExcepInfo(&e);
    }
    // argErr is passed on only for these two failures.
    if (argErr && (invokeHr == DISP_E_TYPEMISMATCH || invokeHr == DISP_E_PARAMNOTFOUND)) *argErr = err;
    // A damaged reply is reported only after any outputs already read have been stored.
    if (!r.Ok()) return RPC_E_INVALID_DATA;
    return invokeHr;
  }
};

HRESULT DispatchStub(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result) {
  ComPtr<IDispatch> self;
  // The stub serves any object that answers QueryInterface for IDispatch.
  HRESULT hr = target->QueryInterface(IID_IDispatch, self.PutVoid());
  if (FAILED(hr)) return hr;
  if (method == kGetIDsOfNames) {
    ULONG count = in.Get<ULONG>();
    // Counts above 4096 are refused before anything is allocated.
    if (!in.Ok() || count > 4096) return RPC_E_INVALID_DATA;
    std::vector<Bstr> names(count);
    std::vector<LPOLESTR> ptrs(count);
    for (ULONG i = 0; i < count; ++i) {
      BSTR b = nullptr;
      Read(in, b);
      names[i] = Bstr::Adopt(b);
      // A null name is passed as an empty string, so the callee never gets a null name pointer.
      ptrs[i] = names[i].Get() ? names[i].Get() : const_cast<LPOLESTR>(u"");
    }
    if (!in.Ok()) return RPC_E_INVALID_DATA;
    std::vector<DISPID> ids(count, DISPID_UNKNOWN);
    // The reply carries out values only for successes: the call succeeds
    // and carries GetIDsOfNames' own result with the ids.
    HRESULT namesHr = self->GetIDsOfNames(GUID_NULL, ptrs.data(), count, LOCALE_USER_DEFAULT, ids.data());
    *result = S_OK;
    Write(out, LONG(namesHr));
    for (DISPID d : ids) Write(out, LONG(d));
    return S_OK;
  }
  if (method != kInvoke) return RPC_E_INVALIDMETHOD;
  DISPID id = in.Get<LONG>();
  WORD flags = in.Get<USHORT>();
  ULONG cArgs = in.Get<ULONG>();
  if (!in.Ok() || cArgs > 4096) return RPC_E_INVALID_DATA;
  // holders own the decoded values for the whole call. args are the views Invoke receives, and
  // they point into holders for by-reference arguments.
  std::vector<Local<VARIANT>> holders(cArgs);
  std::vector<VARIANT> args(cArgs);
  std::vector<USHORT> byRef(cArgs);
  for (ULONG i = 0; i < cArgs; ++i) {
    byRef[i] = in.Get<USHORT>();
    Read(in, holders[i].v);
    VariantInit(&args[i]);
    if (byRef[i]) {
      VARTYPE vt = holders[i].v.vt;
      // A tag of VT_VARIANT, or a value that arrived empty or null, becomes VT_BYREF|VT_VARIANT on
      // the holder. Otherwise a VT_BYREF of the received value's type points at the holder's value
      // storage, so the callee's writes land in the holder.
      if (byRef[i] == VT_VARIANT || vt == VT_EMPTY || vt == VT_NULL) {
        args[i].vt = VT_BYREF | VT_VARIANT;
        args[i].pvarVal = &holders[i].v;
      } else {
        args[i].vt = VARTYPE(VT_BYREF | vt);
        args[i].byref = &holders[i].v.llVal;
      }
    } else {
      args[i] = holders[i].v;  // borrowed: the holder frees it
    }
  }
  ULONG cNamed = in.Get<ULONG>();
  // Named arguments cannot outnumber all arguments.
  if (!in.Ok() || cNamed > cArgs) return RPC_E_INVALID_DATA;
  std::vector<DISPID> named(cNamed);
  for (auto& n : named) n = in.Get<LONG>();
  bool wantResult = in.Get<BYTE>() != 0;
  if (!in.Ok()) return RPC_E_INVALID_DATA;
  DISPPARAMS params{args.data(), named.data(), UINT(cArgs), UINT(cNamed)};
  Local<VARIANT> res;
  EXCEPINFO e;
  UINT argErr = 0;
  // The callee is offered a result VARIANT only when the caller asked for one.
  HRESULT invokeHr = self->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, wantResult ? &res.v : nullptr,
                                  &e, &argErr);
  *result = S_OK;
  Write(out, LONG(invokeHr));
  Write(out, ULONG(argErr));
  // The result is written whatever wantResult was, because the proxy always reads one.
  Write(out, res.v);
  // By-reference values go back in rgvarg order and carry what the callee wrote.
  for (ULONG i = 0; i < cArgs; ++i)
    if (byRef[i]) Write(out, holders[i].v);
  bool hasExcep = invokeHr == DISP_E_EXCEPTION;
  Write(out, BYTE(hasExcep ? 1 : 0));
  if (hasExcep) {
    // Deferred texts are filled in before they are sent.
    if (e.pfnDeferredFillIn) e.pfnDeferredFillIn(&e);
    Write(out, USHORT(e.wCode));
    Write(out, e.bstrSource);
    Write(out, e.bstrDescription);
    Write(out, e.bstrHelpFile);
    Write(out, ULONG(e.dwHelpContext));
    Write(out, LONG(e.scode));
  }
  // Frees whatever texts e holds, whether or not they were sent.
  ClearExcepInfo(&e);
  return S_OK;
}

}  // namespace

HRESULT CreateUnknownProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out) {
  return MakeProxy<UnknownProxy>(std::move(channel), id, out);
}
HRESULT UnknownStubFunction(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result) {
  return UnknownStub(target, method, in, out, result);
}
// These factories and stub functions expose the file-local proxy and stub code.
HRESULT CreateDispatchProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out) {
  return MakeProxy<DispatchProxy>(std::move(channel), id, out);
}
HRESULT DispatchStubFunction(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result) {
  return DispatchStub(target, method, in, out, result);
}

}  // namespace tqv::com::rpc
