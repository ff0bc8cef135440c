/*
 * Converts call arguments to and from Message bytes, keeps the process-wide proxy/stub table, and
 * carries a call across a channel. On the client side, Call::Send sends the request and parses the
 * reply head: a LONG result, an error flag and, when set, the error details. Out values follow the
 * head only when the result succeeded. ServeCall builds that reply on the server side from the
 * registered stub. LoopbackChannel serves the same exchange inside one process by keeping exported
 * objects in a table keyed by id.
 */
#include "platform/com/rpc.h"

#include <map>
#include <mutex>

#include "platform/com/error_info.h"
#include "platform/com/proxy_identity.h"
#include "platform/storage/value_form.h"

namespace tqv::com::rpc {

namespace {
using tqv::com::detail::Process;

// The proxy/stub table, with IUnknown and IDispatch built in.
std::map<GUID, tqv::com::detail::ProxyStub>& Interfaces() {
  // The table is filled on first use, so the built-in IUnknown and IDispatch entries are always
  // present before any RegisterInterface emplace. Callers hold the process mutex.
  auto& m = Process().interfaces;
  if (m.empty()) {
    m[IID_IUnknown] = {"IUnknown", &CreateUnknownProxy, &UnknownStubFunction};
    m[IID_IDispatch] = {"IDispatch", &CreateDispatchProxy, &DispatchStubFunction};
  }
  return m;
}

// The layout is a presence byte of 1, a ULONG length, then the raw bytes. ReadByValue reads back
// exactly this shape.
void WriteBlock(Message& m, const std::vector<BYTE>& b) {
  m.Put<BYTE>(1);
  m.Put<ULONG>(ULONG(b.size()));
  m.PutRaw(b.data(), b.size());
}

void WriteElement(Message& m, VARTYPE vt, const void* p);
void ReadElement(Message& m, VARTYPE vt, void* p);

// From this size on, a block that ends a message is not copied out of it.
constexpr ULONG kBlockKeptWhereItArrived = 64u * 1024u;
}  // namespace

// Calls made while an in-process server library is being loaded on this thread are ignored, so the
// program's own hooks stay.
void SetValueHooks(const ValueHooks& hooks) {
  if (tqv::com::detail::Thread().loadingServerLibrary) return;
  std::lock_guard lock(Process().mutex);
  Process().valueHooks = hooks;
}
// The hooks are copied under the lock; the storage facility defaults are filled in afterwards,
// outside it.
ValueHooks GetValueHooks() {
  ValueHooks hooks;
  {
    std::lock_guard lock(Process().mutex);
    hooks = Process().valueHooks;
  }
  // The storage facility's block form unless a program installed others.
  if (!hooks.storageToBytes) hooks.storageToBytes = &tqv::storage::StorageToBytes;
  if (!hooks.bytesToStorage) hooks.bytesToStorage = &tqv::storage::BytesToStorage;
  if (!hooks.streamToBytes) hooks.streamToBytes = &tqv::storage::StreamToBytes;
  if (!hooks.bytesToStream) hooks.bytesToStream = &tqv::storage::BytesToStream;
  return hooks;
}

// A null BSTR travels as length 0xFFFFFFFF, so it stays distinct from an empty string of length 0.
// The length is in bytes, so odd byte counts survive the trip.
void Write(Message& m, const BSTR& v) {
  if (!v) {
    m.Put<ULONG>(0xFFFFFFFFu);
    return;
  }
  ULONG n = SysStringByteLen(v);
  m.Put<ULONG>(n);
  m.PutRaw(v, n);
}
void Read(Message& m, BSTR& v) {
  v = nullptr;
  ULONG n = m.Get<ULONG>();
  if (!m.Ok() || n == 0xFFFFFFFFu) return;
  // The length is capped at 1 << 30 before anything is allocated for it.
  if (n > (1u << 30)) return m.Fail();
  std::vector<char> buf(n);
  if (!m.GetRaw(buf.data(), n)) return;
  v = SysAllocStringByteLen(buf.data(), n);
}
void Free(BSTR& v) {
  SysFreeString(v);
  v = nullptr;
}

// A VT_BYREF variant is first dereferenced into the local copy, so the value travels rather than
// the pointer. VariantClear at the end releases that copy; for a variant that is not VT_BYREF, it
// clears an empty one.
void Write(Message& m, const VARIANT& in) {
  VARIANT v;
  VariantInit(&v);
  const VARIANT* src = &in;
  if (in.vt & VT_BYREF) {
    if (FAILED(VariantCopyInd(&v, &in))) {
      m.Fail(DISP_E_BADVARTYPE);
      return;
    }
    src = &v;
  }
  m.Put<USHORT>(src->vt);
  if (src->vt & VT_ARRAY) {
    Write(m, src->parray);
  } else {
    switch (src->vt) {
      case VT_EMPTY: case VT_NULL: break;
      case VT_BSTR: Write(m, src->bstrVal); break;
      case VT_UNKNOWN: WriteInterface(m, src->punkVal, IID_IUnknown); break;
      case VT_DISPATCH: WriteInterface(m, src->punkVal, IID_IDispatch); break;
      // A bare VT_VARIANT has no value of its own to send.
      case VT_VARIANT: m.Fail(DISP_E_BADVARTYPE); break;
      // Any other type is treated as a scalar starting at the union's first byte; WriteElement
      // chooses the byte count.
      default: WriteElement(m, src->vt, &src->llVal); break;
    }
  }
  VariantClear(&v);
}
void Read(Message& m, VARIANT& v) {
  VariantInit(&v);
  VARTYPE vt = m.Get<USHORT>();
  if (!m.Ok()) return;
  // The writer never sends a VT_BYREF type, so one arriving is malformed.
  if (vt & VT_BYREF) return m.Fail();
  if (vt & VT_ARRAY) {
    SAFEARRAY* a = nullptr;
    Read(m, a);
    v.vt = vt;
    v.parray = a;
    return;
  }
  switch (vt) {
    case VT_EMPTY: case VT_NULL: v.vt = vt; return;
    case VT_BSTR: Read(m, v.bstrVal); v.vt = vt; return;
    case VT_UNKNOWN: case VT_DISPATCH: {
      void* p = nullptr;
      ReadInterface(m, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      v.vt = vt;
      v.punkVal = static_cast<IUnknown*>(p);
      return;
    }
    default: {
      // The value is read into a temporary, so v stays VT_EMPTY if the read fails.
      VARIANT tmp;
      VariantInit(&tmp);
      ReadElement(m, vt, &tmp.llVal);
      if (m.Ok()) {
        tmp.vt = vt;
        v = tmp;
      }
      return;
    }
  }
}
void Free(VARIANT& v) { VariantClear(&v); }

namespace {
// This element dispatch is shared by safe arrays and plain variant scalars. A type with no known
// scalar size fails the message with DISP_E_BADVARTYPE.
void WriteElement(Message& m, VARTYPE vt, const void* p) {
  switch (vt) {
    case VT_BSTR: Write(m, *static_cast<const BSTR*>(p)); return;
    case VT_VARIANT: Write(m, *static_cast<const VARIANT*>(p)); return;
    case VT_UNKNOWN: WriteInterface(m, *static_cast<IUnknown* const*>(p), IID_IUnknown); return;
    case VT_DISPATCH: WriteInterface(m, *static_cast<IUnknown* const*>(p), IID_IDispatch); return;
    default: {
      ULONG n = ScalarSize(vt);
      if (!n) return m.Fail(DISP_E_BADVARTYPE);
      m.PutRaw(p, n);
    }
  }
}
void ReadElement(Message& m, VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR: Read(m, *static_cast<BSTR*>(p)); return;
    case VT_VARIANT: Read(m, *static_cast<VARIANT*>(p)); return;
    case VT_UNKNOWN: ReadInterface(m, IID_IUnknown, static_cast<void**>(p)); return;
    case VT_DISPATCH: ReadInterface(m, IID_IDispatch, static_cast<void**>(p)); return;
    default: {
      ULONG n = ScalarSize(vt);
      if (!n) return m.Fail();
      m.GetRaw(p, n);
    }
  }
}
}  // namespace

// The layout is a presence byte, the element vartype, the dimension count, a count and lower bound
// for each dimension, then every element in memory order.
void Write(Message& m, SAFEARRAY* const& a) {
  if (!a) {
    m.Put<BYTE>(0);
    return;
  }
  VARTYPE vt = 0;
  SafeArrayGetVartype(a, &vt);
  m.Put<BYTE>(1);
  m.Put<USHORT>(vt);
  m.Put<USHORT>(a->cDims);
  for (UINT d = 1; d <= a->cDims; ++d) {
    // rgsabound is walked from its last entry, so on read the bounds arrive in the order
    // SafeArrayCreate takes them.
    const SAFEARRAYBOUND& b = a->rgsabound[a->cDims - d];
    m.Put<ULONG>(b.cElements);
    m.Put<LONG>(b.lLbound);
  }
  ULONG n = SafeArrayElementCount(a);
  for (ULONG i = 0; i < n; ++i) WriteElement(m, vt, static_cast<const BYTE*>(a->pvData) + std::size_t(i) * a->cbElements);
}
void Read(Message& m, SAFEARRAY*& a) {
  a = nullptr;
  if (m.Get<BYTE>() == 0) return;
  VARTYPE vt = m.Get<USHORT>();
  USHORT dims = m.Get<USHORT>();
  // Between 1 and 64 dimensions are accepted.
  if (!m.Ok() || dims == 0 || dims > 64) return m.Fail();
  std::vector<SAFEARRAYBOUND> bounds(dims);
  unsigned long long total = 1;
  for (auto& b : bounds) {
    b.cElements = m.Get<ULONG>();
    b.lLbound = m.Get<LONG>();
    total *= b.cElements;
    // The check runs after every multiply, so the running product stays at most 2^28 × 2^32 before
    // it is caught. That never overflows 64 bits.
    if (total > (1u << 28)) return m.Fail();
  }
  if (!m.Ok()) return;
  SAFEARRAY* out = SafeArrayCreate(vt, dims, bounds.data());
  if (!out) return m.Fail();
  ULONG n = SafeArrayElementCount(out);
  // Reading stops at the first failed element; a still receives the partly filled array.
  for (ULONG i = 0; i < n && m.Ok(); ++i)
    ReadElement(m, vt, static_cast<BYTE*>(out->pvData) + std::size_t(i) * out->cbElements);
  a = out;
}
void Free(SAFEARRAY*& a) {
  SafeArrayDestroy(a);
  a = nullptr;
}

// The layout is a presence byte, a ULONG size, then the block's bytes. The size must survive a
// ULONG cast.
void Write(Message& m, const HGLOBAL& h) {
  if (!h) {
    m.Put<BYTE>(0);
    return;
  }
  // The block's bytes go straight into the message (a block that cannot be
  // locked travels as zeros of its size).
  const std::size_t size = GlobalSize(h);
  m.Put<BYTE>(1);
  m.Put<ULONG>(ULONG(size));
  const void* p = GlobalLock(h);
  if (p) m.PutRaw(p, size);
  else m.Bytes().resize(m.Bytes().size() + size);
  GlobalUnlock(h);
}
void Read(Message& m, HGLOBAL& h) {
  // A large block that ends the message keeps the bytes where they arrived;
  // others are read straight into the new block (one cut short is freed).
  h = nullptr;
  if (m.Get<BYTE>() == 0) return;
  const ULONG n = m.Get<ULONG>();
  if (!m.Ok() || n > (1u << 30)) return m.Fail();
  std::string buffer;
  std::size_t start = 0;
  // Take a block of 65536 bytes or more that is also the last thing in the message. TakeLast hands
  // over the whole message buffer with its start offset, and the block is built on it without a
  // copy.
  if (n >= kBlockKeptWhereItArrived && m.TakeLast(n, &buffer, &start)) {
    h = tqv::memory::GlobalFromBytes(std::move(buffer), start);
    if (!h) m.Fail(E_OUTOFMEMORY);
    return;
  }
  h = GlobalAlloc(GMEM_MOVEABLE, n);
  if (!h) return m.Fail(E_OUTOFMEMORY);
  void* p = GlobalLock(h);
  const bool whole = m.GetRaw(p, n);
  GlobalUnlock(h);
  // A short read frees the new block and leaves h null.
  if (!whole) {
    GlobalFree(h);
    h = nullptr;
  }
}
void Free(HGLOBAL& h) {
  if (h) GlobalFree(h);
  h = nullptr;
}

namespace {

// Storages and streams travel by value: their bytes, made and read back by
// the hooks the storage library installs (none installed: E_NOTIMPL).
template <class T>
void WriteByValue(Message& m, T* s, HRESULT (*toBytes)(T*, std::vector<BYTE>*)) {
  if (!s) {
    m.Put<BYTE>(0);
    return;
  }
  std::vector<BYTE> bytes;
  // A null pointer only writes the absent marker, so it succeeds even when no hook is installed.
  if (!toBytes) return m.Fail(E_NOTIMPL);
  HRESULT hr = toBytes(s, &bytes);
  if (FAILED(hr)) return m.Fail(hr);
  WriteBlock(m, bytes);
}
// The value is made from its bytes where they lie in the message. The
// storage facility's own form of a large storage that ends the message
// takes the message's buffer over instead (global memory on those bytes).
template <class T>
void ReadByValue(Message& m, T*& s, HRESULT (*fromBytes)(const BYTE*, std::size_t, T**),
                 HRESULT (*fromBlock)(HGLOBAL, T**) = nullptr) {
  s = nullptr;
  if (m.Get<BYTE>() == 0) return;
  const ULONG n = m.Get<ULONG>();
  if (!m.Ok() || n > (1u << 30)) return m.Fail();
  if (!fromBytes) return m.Fail(E_NOTIMPL);
  std::string buffer;
  std::size_t start = 0;
  HRESULT hr;
  // fromBlock is given only for the storage facility's own form; every other case goes through
  // fromBytes on a view into the message.
  if (fromBlock && n >= kBlockKeptWhereItArrived && m.TakeLast(n, &buffer, &start)) {
    HGLOBAL block = tqv::memory::GlobalFromBytes(std::move(buffer), start);
    hr = block ? fromBlock(block, &s) : E_OUTOFMEMORY;
  } else {
    const BYTE* bytes = m.View(n);
    if (!bytes) return;
    hr = fromBytes(bytes, n, &s);
  }
  if (FAILED(hr)) m.Fail(hr);
}

}  // namespace

void Write(Message& m, IStorage* const& s) { WriteByValue(m, s, GetValueHooks().storageToBytes); }
void Read(Message& m, IStorage*& s) {
  const ValueHooks hooks = GetValueHooks();
  // The block shortcut applies only when the installed reader is the facility's BytesToStorage,
  // because only then are the bytes in the form BlockToStorage expects.
  const bool ownForm = hooks.bytesToStorage == &tqv::storage::BytesToStorage;
  ReadByValue(m, s, hooks.bytesToStorage, ownForm ? &tqv::storage::BlockToStorage : nullptr);
}
void Write(Message& m, IStream* const& s) { WriteByValue(m, s, GetValueHooks().streamToBytes); }
// Streams have no block path; they are always rebuilt from a view of their bytes.
void Read(Message& m, IStream*& s) { ReadByValue(m, s, GetValueHooks().bytesToStream); }

// Only four fields travel; ptd does not.
void Write(Message& m, const FORMATETC& f) {
  m.Put<USHORT>(f.cfFormat);
  m.Put<ULONG>(f.dwAspect);
  m.Put<LONG>(f.lindex);
  m.Put<ULONG>(f.tymed);
}
void Read(Message& m, FORMATETC& f) {
  // Resetting first leaves ptd null on the receiving side.
  f = FORMATETC{};
  f.cfFormat = m.Get<USHORT>();
  f.dwAspect = m.Get<ULONG>();
  f.lindex = m.Get<LONG>();
  f.tymed = m.Get<ULONG>();
}
void Free(FORMATETC& f) { f = FORMATETC{}; }

// The layout is the tymed, then the medium in that kind's own layout. pUnkForRelease does not
// travel.
void Write(Message& m, const STGMEDIUM& s) {
  m.Put<ULONG>(s.tymed);
  switch (s.tymed) {
    case TYMED_NULL: break;
    case TYMED_HGLOBAL: Write(m, s.hGlobal); break;
    case TYMED_ISTORAGE: Write(m, s.pstg); break;
    case TYMED_ISTREAM: Write(m, s.pstm); break;
    case TYMED_FILE: {
      // The file name is wrapped in a BSTR so it reuses the BSTR layout, with null kept distinct
      // from empty.
      BSTR name = s.lpszFileName ? SysAllocString(s.lpszFileName) : nullptr;
      Write(m, name);
      SysFreeString(name);
      break;
    }
    default: m.Fail(DV_E_TYMED); break;
  }
}
void Read(Message& m, STGMEDIUM& s) {
  s = STGMEDIUM{};
  DWORD tymed = m.Get<ULONG>();
  if (!m.Ok()) return;
  switch (tymed) {
    case TYMED_NULL: break;
    case TYMED_HGLOBAL: Read(m, s.hGlobal); break;
    case TYMED_ISTORAGE: Read(m, s.pstg); break;
    case TYMED_ISTREAM: Read(m, s.pstm); break;
    case TYMED_FILE: {
      BSTR name = nullptr;
      Read(m, name);
      if (name) {
        UINT n = SysStringLen(name);
        // The name is turned back into a CoTaskMem string. If that allocation fails, lpszFileName
        // is null while tymed still reads TYMED_FILE.
        auto* p = static_cast<OLECHAR*>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
        if (p) {
          std::memcpy(p, name, n * sizeof(OLECHAR));
          p[n] = 0;
        }
        s.lpszFileName = p;
        SysFreeString(name);
      }
      break;
    }
    // An unknown medium kind fails the read and leaves s all zero.
    default: return m.Fail();
  }
  s.tymed = tymed;
}
void Free(STGMEDIUM& s) { ReleaseStgMedium(&s); }

void Write(Message& m, const CONNECTDATA& c) {
  WriteInterface(m, c.pUnk, IID_IUnknown);
  m.Put<ULONG>(c.dwCookie);
}
void Read(Message& m, CONNECTDATA& c) {
  void* p = nullptr;
  ReadInterface(m, IID_IUnknown, &p);
  c.pUnk = static_cast<IUnknown*>(p);
  c.dwCookie = m.Get<ULONG>();
}
// This releases the interface that Read obtained and resets the cookie.
void Free(CONNECTDATA& c) {
  if (c.pUnk) c.pUnk->Release();
  c = CONNECTDATA{};
}

// The layout is a presence byte, then the 64-bit id that the message's marshal context gives for
// p. A message without a context fails with E_UNEXPECTED.
void WriteInterface(Message& m, IUnknown* p, REFIID iid) {
  if (!p) {
    m.Put<BYTE>(0);
    return;
  }
  std::uint64_t id = 0;
  HRESULT hr = m.Context() ? m.Context()->ExportInterface(p, iid, &id) : E_UNEXPECTED;
  if (FAILED(hr)) return m.Fail(hr);
  m.Put<BYTE>(1);
  m.Put<std::uint64_t>(id);
}
void ReadInterface(Message& m, REFIID iid, void** out) {
  *out = nullptr;
  if (m.Get<BYTE>() == 0) return;
  auto id = m.Get<std::uint64_t>();
  if (!m.Ok()) return;
  // The context turns the id back into an interface pointer for iid; failures are recorded on the
  // message.
  HRESULT hr = m.Context() ? m.Context()->ImportInterface(id, iid, out) : E_UNEXPECTED;
  if (FAILED(hr)) m.Fail(hr);
}

// emplace keeps an existing entry, so a later registration of the same IID is dropped silently and
// the call still returns true.
bool RegisterInterface(REFIID iid, const char* name, ProxyFactory proxy, StubFunction stub) {
  std::lock_guard lock(Process().mutex);
  // The first registration stays (the program's own, when it has one).
  Interfaces().emplace(iid, tqv::com::detail::ProxyStub{name, proxy, stub});
  return true;
}

// Any of the three out pointers may be null when the caller does not need that part.
bool FindInterface(REFIID iid, ProxyFactory* proxy, StubFunction* stub, const char** name) {
  std::lock_guard lock(Process().mutex);
  auto it = Interfaces().find(iid);
  if (it == Interfaces().end()) return false;
  if (proxy) *proxy = it->second.proxy;
  if (stub) *stub = it->second.stub;
  if (name) *name = it->second.name;
  return true;
}

HRESULT CreateProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ProxyFactory factory = nullptr;
  // An entry without a proxy factory counts as not found.
  if (!FindInterface(iid, &factory, nullptr) || !factory) return E_NOINTERFACE;
  return factory(std::move(channel), id, out);
}

bool ProxyObjectId(IUnknown* p, std::uint64_t* id) {
  // Any interface of a proxy reaches its ProxyCore through dynamic_cast; objects of this process
  // are not proxies and give false.
  const auto* proxy = p ? dynamic_cast<const ProxyCore*>(p) : nullptr;
  if (!proxy) return false;
  if (id) *id = proxy->ObjectId();
  return true;
}

HRESULT Call::Send() {
  succeeded_ = false;
  // A request that already failed while its arguments were written is never sent; its recorded
  // failure is returned.
  if (!request_.Ok()) return request_.Failure();
  ReplyBytes reply;
  HRESULT hr = proxy_.Channel().Call(proxy_.ObjectId(), iid_, method_, request_.Bytes(), reply);
  if (FAILED(hr)) return hr;
  // The reply message starts at reply.start inside the received bytes and uses the channel for
  // interface ids.
  reply_ = Message(&proxy_.Channel(), std::move(reply.bytes), reply.start);
  HRESULT result = reply_.Get<LONG>();
  BYTE hasError = reply_.Get<BYTE>();
  if (!reply_.Ok()) return RPC_E_INVALID_DATA;
  if (hasError) {
    ErrorDetails d;
    // The reading order must match ServeCall's writes: iid, source, description, help file, help
    // context.
    Read(reply_, d.iid);
    BSTR s = nullptr;
    Read(reply_, s);
    d.source = std::u16string(BstrView(s));
    Free(s);
    Read(reply_, s);
    d.description = std::u16string(BstrView(s));
    Free(s);
    Read(reply_, s);
    d.helpFile = std::u16string(BstrView(s));
    Free(s);
    d.helpContext = reply_.Get<ULONG>();
    if (!reply_.Ok()) return RPC_E_INVALID_DATA;
    SetErrorDetails(d);
  } else {
    // With no error in the reply, the thread's error information is cleared, so stale details from
    // an earlier call never show.
    SetErrorInfo(0, nullptr);
  }
  // succeeded_ follows the remote result rather than the transport result, since the out values
  // are present only then.
  succeeded_ = SUCCEEDED(result);
  return result;
}

HRESULT ServeCall(IUnknown* target, REFIID iid, ULONG method, std::string request, std::string& reply,
                  IMarshalContext& ctx) {
  StubFunction stub = nullptr;
  if (!FindInterface(iid, nullptr, &stub) || !stub) return E_NOINTERFACE;
  Message in(&ctx, std::move(request));
  Message out(&ctx);
  HRESULT result = S_OK;
  // The error information is cleared before the stub runs, so only details set during this call
  // travel back.
  SetErrorInfo(0, nullptr);
  HRESULT hr = stub(target, method, in, out, &result);
  // A failure of the stub itself, such as an unknown method, goes back to the channel with no
  // reply.
  if (FAILED(hr)) return hr;
  if (!out.Ok()) return out.Failure();
  Message head(&ctx);
  head.Put<LONG>(result);
  ErrorDetails d;
  if (TakeErrorDetails(&d)) {
    head.Put<BYTE>(1);
    Write(head, d.iid);
    Bstr s(d.source), desc(d.description), help(d.helpFile);
    Write(head, s.Get());
    Write(head, desc.Get());
    Write(head, help.Get());
    head.Put<ULONG>(d.helpContext);
  } else {
    head.Put<BYTE>(0);
  }
  reply = std::move(head.Bytes());
  // Out values follow the head only for a successful result; Call::Send reads them only in that
  // case.
  if (SUCCEEDED(result)) reply += out.Bytes();
  return S_OK;
}

// Loopback -------------------------------------------------------------------

std::shared_ptr<LoopbackChannel> LoopbackChannel::Create() {
  // Every channel is owned by a shared_ptr, which ImportInterface's shared_from_this requires.
  return std::shared_ptr<LoopbackChannel>(new LoopbackChannel());
}

// The search is linear over the table; the first entry with a matching id wins.
LoopbackChannel::Entry* LoopbackChannel::Find(std::uint64_t id) {
  for (auto& [k, e] : objects_)
    if (k == id) return &e;
  return nullptr;
}

// Exporting and then importing gives a proxy whose calls go through this channel's stubs back to
// object.
HRESULT LoopbackChannel::Wrap(IUnknown* object, REFIID iid, void** proxy) {
  std::uint64_t id = 0;
  HRESULT hr = ExportInterface(object, iid, &id);
  if (FAILED(hr)) return hr;
  return ImportInterface(id, iid, proxy);
}

HRESULT LoopbackChannel::ExportInterface(IUnknown* p, REFIID iid, std::uint64_t* id) {
  if (!p || !id) return E_POINTER;
  ComPtr<IUnknown> object;
  HRESULT hr = p->QueryInterface(iid, object.PutVoid());
  if (FAILED(hr)) return hr;
  *id = nextId_++;
  // The entry starts with no proxies; ImportInterface counts each proxy made for it.
  objects_.push_back({*id, Entry{object, 0}});
  return S_OK;
}

HRESULT LoopbackChannel::ImportInterface(std::uint64_t id, REFIID iid, void** out) {
  Entry* e = Find(id);
  if (!e) return RPC_E_INVALID_DATA;
  HRESULT hr = CreateProxy(shared_from_this(), id, iid, out);
  if (SUCCEEDED(hr)) ++e->proxies;
  return hr;
}

HRESULT LoopbackChannel::Call(std::uint64_t objectId, REFIID iid, ULONG method, const std::string& request,
                              ReplyBytes& reply) {
  ++calls_;
  Entry* e = Find(objectId);
  if (!e) return RPC_E_DISCONNECTED;
  // The local reference keeps the object alive for the call even if the entry is released during
  // it.
  ComPtr<IUnknown> target = e->object;
  reply.start = 0;
  return ServeCall(target.Get(), iid, method, request, reply.bytes, *this);
}

HRESULT LoopbackChannel::QueryObject(std::uint64_t objectId, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Entry* e = Find(objectId);
  if (!e) return RPC_E_DISCONNECTED;
  ComPtr<IUnknown> target = e->object;
  ComPtr<IUnknown> asked;
  HRESULT hr = target->QueryInterface(iid, asked.PutVoid());
  if (FAILED(hr)) return hr;
  // Each query exports a fresh entry with its own id, even for an object already in the table.
  return Wrap(asked.Get(), iid, out);
}

void LoopbackChannel::ReleaseObject(std::uint64_t objectId) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (it->first != objectId) continue;
    // With 2 proxies, a release leaves 1 and the entry stays; a release from 1 removes the entry.
    // An entry that was exported but never imported, with 0 proxies, is removed on its first
    // release.
    if (it->second.proxies > 0 && --it->second.proxies > 0) return;
    ComPtr<IUnknown> last = std::move(it->second.object);
    objects_.erase(it);
    return;  // last released after the table is consistent
  }
}

// Counts table entries, including duplicates made by repeated exports of one object.
std::size_t LoopbackChannel::LiveObjects() const { return objects_.size(); }

}  // namespace tqv::com::rpc
