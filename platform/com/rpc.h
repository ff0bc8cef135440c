#pragma once
// The remote call layer. A call travels as a request message (the [in] and
// [in, out] arguments in declaration order) and comes back as a reply
// message (the method's HRESULT, its error information, then the [out] and
// [in, out] arguments when the HRESULT is a success). Proxies (written by the
// interface compiler, one per interface) pack calls and hand them to an
// IRpcChannel; stubs unpack them and call the real object. Interface
// pointers travel as object references whose ids the marshalling context
// (the channel's side of the connection) hands out; storages, streams and
// global memory travel by value.
//
// Encoding, little-endian: integers in their width; float/double as IEEE
// bits; BSTR as u32 byte count (0xFFFFFFFF = null) and the UTF-16 bytes;
// VARIANT as u16 vt then its value (by-reference values travel as their
// target's value); SAFEARRAY as u8 present, u16 element vt, u16 dims, per
// dimension (first first) u32 count and i32 lower bound, then the elements
// in memory order; GUID as its 16 bytes; interface pointer as u8 present and
// u64 object id; HGLOBAL as u8 present, u32 size, bytes; IStorage/IStream as
// u8 present, u32 size, the block the value hooks made; FORMATETC as u16
// cfFormat, u32 aspect, i32 lindex, u32 tymed (no target device);
// STGMEDIUM as u32 tymed and the value of its kind (pUnkForRelease stays home).
// Reply: i32 HRESULT, u8 has-error-info [GUID, 3 BSTR, u32 help context],
// then the out values.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/connection_types.h"
#include "platform/com/data_object_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/process_state.h"
#include "platform/com/safearray.h"

TQV_INTERFACE_TRAITS(IDispatch, IUnknown, IID_IDispatch);
TQV_INTERFACE_TRAITS(IStorage, IUnknown, IID_IStorage);
TQV_INTERFACE_TRAITS(IStream, IUnknown, IID_IStream);


namespace tqv::com::rpc {

// One side's table of object references.
class IMarshalContext {
 public:
  virtual ~IMarshalContext() = default;
  // Makes p (asked for as iid) reachable from the other side; *id names it.
  virtual HRESULT ExportInterface(IUnknown* p, REFIID iid, std::uint64_t* id) = 0;
  // A proxy (or the object itself, when it lives here) for a reference the
  // other side exported.
  virtual HRESULT ImportInterface(std::uint64_t id, REFIID iid, void** out) = 0;
};

// A reply message as the transport received it: the message is bytes from
// start on (what comes before is the transport's own), so that a large reply
// is not copied out of the buffer it arrived in.
struct ReplyBytes {
  std::string bytes;
  std::size_t start = 0;
};

// The transport a proxy talks through.
class IRpcChannel : public IMarshalContext {
 public:
  // Sends one call to the object objectId and waits for its reply message.
  // A failure here is a transport failure (RPC_E_DISCONNECTED ...).
  virtual HRESULT Call(std::uint64_t objectId, REFIID iid, ULONG method, const std::string& request,
                       ReplyBytes& reply) = 0;
  // QueryInterface on the remote object for an interface the proxy lacks.
  virtual HRESULT QueryObject(std::uint64_t objectId, REFIID iid, void** out) = 0;
  // The proxy's last reference went.
  virtual void ReleaseObject(std::uint64_t objectId) = 0;
};

// Installs the value hooks (ValueHooks in process_state.h); a null entry
// means the storage facility's own (platform/storage/value_form.h).
void SetValueHooks(const ValueHooks& hooks);
ValueHooks GetValueHooks();

// A message being written or read.
class Message {
 public:
  Message(IMarshalContext* ctx) : ctx_(ctx) {}
  // A message to read: bytes from start on.
  Message(IMarshalContext* ctx, std::string bytes, std::size_t start = 0)
      : bytes_(std::move(bytes)), pos_(std::min(start, bytes_.size())), ctx_(ctx) {}

  std::string& Bytes() { return bytes_; }
  IMarshalContext* Context() const { return ctx_; }
  // False once a read ran past the end or met a malformed value, or a value
  // could not be written.
  bool Ok() const { return ok_; }
  void Fail(HRESULT hr = RPC_E_INVALID_DATA) {
    if (ok_) failure_ = hr;
    ok_ = false;
  }
  HRESULT Failure() const { return failure_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }

  void PutRaw(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
  bool GetRaw(void* p, std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      Fail();
      if (p) std::memset(p, 0, n);
      return false;
    }
    if (p) std::memcpy(p, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  // The next n bytes where they lie in the message (valid while it is
  // unchanged); null, and the message failed, when fewer are left.
  const BYTE* View(std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) {
      Fail();
      return nullptr;
    }
    const auto* p = reinterpret_cast<const BYTE*>(bytes_.data() + pos_);
    pos_ += n;
    return p;
  }
  // When the next n bytes are the last of the message: its whole buffer,
  // those bytes starting at *start in it, nothing copied; the message is
  // then at its end. False (nothing taken) otherwise.
  bool TakeLast(std::size_t n, std::string* buffer, std::size_t* start) {
    if (!ok_ || bytes_.size() - pos_ != n) return false;
    *start = pos_;
    *buffer = std::move(bytes_);
    bytes_.clear();
    pos_ = 0;
    return true;
  }
  template <class T>
  void Put(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    PutRaw(&v, sizeof v);
  }
  template <class T>
  T Get() {
    T v{};
    GetRaw(&v, sizeof v);
    return v;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  IMarshalContext* ctx_;
  bool ok_ = true;
  HRESULT failure_ = S_OK;
};

// Write / Read / Free per type. Read produces a value the reader owns.
#define TQV_RPC_SCALAR(T)                                      \
  inline void Write(Message& m, const T& v) { m.Put<T>(v); }    \
  inline void Read(Message& m, T& v) { v = m.Get<T>(); }        \
  inline void Free(T&) {}
TQV_RPC_SCALAR(BYTE)
TQV_RPC_SCALAR(SHORT)
TQV_RPC_SCALAR(USHORT)
TQV_RPC_SCALAR(LONG)
TQV_RPC_SCALAR(ULONG)
TQV_RPC_SCALAR(LONGLONG)
TQV_RPC_SCALAR(ULONGLONG)
TQV_RPC_SCALAR(float)
TQV_RPC_SCALAR(double)
TQV_RPC_SCALAR(GUID)
#undef TQV_RPC_SCALAR

void Write(Message& m, const BSTR& v);
void Read(Message& m, BSTR& v);
void Free(BSTR& v);
void Write(Message& m, const VARIANT& v);
void Read(Message& m, VARIANT& v);
void Free(VARIANT& v);
void Write(Message& m, SAFEARRAY* const& v);
void Read(Message& m, SAFEARRAY*& v);
void Free(SAFEARRAY*& v);
void Write(Message& m, const HGLOBAL& v);
void Read(Message& m, HGLOBAL& v);
void Free(HGLOBAL& v);
void Write(Message& m, IStorage* const& v);
void Read(Message& m, IStorage*& v);
void Write(Message& m, IStream* const& v);
void Read(Message& m, IStream*& v);
void Write(Message& m, const FORMATETC& v);
void Read(Message& m, FORMATETC& v);
void Free(FORMATETC& v);
void Write(Message& m, const STGMEDIUM& v);
void Read(Message& m, STGMEDIUM& v);
void Free(STGMEDIUM& v);
void Write(Message& m, const CONNECTDATA& v);
void Read(Message& m, CONNECTDATA& v);
void Free(CONNECTDATA& v);

// Interface pointers as object references.
void WriteInterface(Message& m, IUnknown* p, REFIID iid);
void ReadInterface(Message& m, REFIID iid, void** out);

template <class I>
constexpr bool kIsInterface = std::conjunction_v<std::negation<std::is_same<I, HGLOBAL__>>, std::is_class<I>,
                                                 std::is_base_of<IUnknown, I>>;

template <class I, std::enable_if_t<kIsInterface<I>, int> = 0>
void Write(Message& m, I* const& p) {
  WriteInterface(m, p, InterfaceTraits<I>::Iid());
}
template <class I, std::enable_if_t<kIsInterface<I>, int> = 0>
void Read(Message& m, I*& p) {
  p = nullptr;
  ReadInterface(m, InterfaceTraits<I>::Iid(), reinterpret_cast<void**>(&p));
}
template <class I, std::enable_if_t<kIsInterface<I>, int> = 0>
void Free(I*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A stub's local copy of an argument, freed when the call is over.
template <class T>
struct Local {
  T v{};
  bool keep = false;  // ownership passed to the callee
  Local() {
    if constexpr (std::is_same_v<T, VARIANT>) VariantInit(&v);
  }
  ~Local() {
    if (!keep) Free(v);
  }
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;
};

// The proxy's side of one object reference.
class ProxyCore {
 public:
  ProxyCore(std::shared_ptr<IRpcChannel> channel, std::uint64_t id) : channel_(std::move(channel)), id_(id) {}
  IRpcChannel& Channel() const { return *channel_; }
  std::uint64_t ObjectId() const { return id_; }

 protected:
  std::shared_ptr<IRpcChannel> channel_;
  std::uint64_t id_;
};

// A proxy for interface I (Base is I or DispatchImpl<I>): answers I and its
// bases itself and asks the remote object for anything else.
template <class Base>
class Proxy : public Base, public ProxyCore {
 public:
  using ProxiedBase = Base;
  using ProxyCore::ProxyCore;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || IidIsOrBase<InterfaceOfT<Base>>(iid)) {
      AddRef();
      *out = static_cast<InterfaceOfT<Base>*>(this);
      return S_OK;
    }
    return channel_->QueryObject(id_, iid, out);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) {
      channel_->ReleaseObject(id_);
      delete this;
    }
    return n;
  }
  virtual ~Proxy() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

template <class P>
HRESULT MakeProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out) {
  auto* p = new (std::nothrow) P(std::move(channel), id);
  if (!p) return E_OUTOFMEMORY;
  *out = static_cast<InterfaceOfT<typename P::ProxiedBase>*>(p);
  return S_OK;
}

// The value behind an argument pointer, or an empty value for null.
template <class T>
T ValueOr(const T* p) {
  if (p) return *p;
  if constexpr (std::is_same_v<std::remove_cv_t<T>, VARIANT>) {
    VARIANT v;
    VariantInit(&v);
    return v;
  } else {
    return T{};
  }
}

// One outgoing call of a proxy.
class Call {
 public:
  Call(const ProxyCore& proxy, REFIID iid, ULONG method)
      : proxy_(proxy), iid_(iid), method_(method), request_(&proxy.Channel()), reply_(&proxy.Channel()) {}
  template <class T>
  void In(const T& v) {
    Write(request_, v);
  }
  // Sends the call; the method's HRESULT (its error information set on this
  // thread) or a transport failure.
  HRESULT Send();
  bool Succeeded() const { return succeeded_; }
  template <class T>
  void Out(T* p) {
    T v{};
    Read(reply_, v);
    if (p)
      *p = v;
    else
      Free(v);
  }
  template <class T>
  void InOut(T* p) {
    T v{};
    Read(reply_, v);
    if (p) {
      Free(*p);
      *p = v;
    } else {
      Free(v);
    }
  }
  Message& Request() { return request_; }
  Message& Reply() { return reply_; }

 private:
  const ProxyCore& proxy_;
  const IID& iid_;
  ULONG method_;
  Message request_;
  Message reply_;
  bool succeeded_ = false;
};

// Unpacks one call for the object and calls it: writes the out values into
// out and the method's HRESULT into *result. A failure return means the
// call could not be made (unknown method, malformed request).
using StubFunction = HRESULT (*)(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result);
using ProxyFactory = HRESULT (*)(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out);

// Registers the proxy and stub of an interface (the generated code does this
// for every interface it declares); the first registration of an IID stays.
bool RegisterInterface(REFIID iid, const char* name, ProxyFactory proxy, StubFunction stub);
bool FindInterface(REFIID iid, ProxyFactory* proxy, StubFunction* stub, const char** name = nullptr);

// The server side of one call: runs the stub of iid on target and returns
// the reply message (HRESULT, error information, out values).
HRESULT ServeCall(IUnknown* target, REFIID iid, ULONG method, std::string request, std::string& reply,
                  IMarshalContext& ctx);

// The proxies and stubs of IUnknown and IDispatch (a dispinterface's proxy
// is the IDispatch proxy: asking for a dispinterface id gives an IDispatch).
HRESULT CreateUnknownProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out);
HRESULT UnknownStubFunction(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result);
HRESULT CreateDispatchProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, void** out);
HRESULT DispatchStubFunction(IUnknown* target, ULONG method, Message& in, Message& out, HRESULT* result);

// A proxy for the object id of a channel.
HRESULT CreateProxy(std::shared_ptr<IRpcChannel> channel, std::uint64_t id, REFIID iid, void** out);

// A channel that serialises every call to bytes and serves it in the same
// process: proves that proxies, stubs and the encoding agree. Objects handed
// out through it are proxies even though they live here. One thread only.
class LoopbackChannel : public IRpcChannel, public std::enable_shared_from_this<LoopbackChannel> {
 public:
  static std::shared_ptr<LoopbackChannel> Create();
  // Makes a proxy for object (as iid) reached through this channel.
  HRESULT Wrap(IUnknown* object, REFIID iid, void** proxy);

  HRESULT ExportInterface(IUnknown* p, REFIID iid, std::uint64_t* id) override;
  HRESULT ImportInterface(std::uint64_t id, REFIID iid, void** out) override;
  HRESULT Call(std::uint64_t objectId, REFIID iid, ULONG method, const std::string& request,
               ReplyBytes& reply) override;
  HRESULT QueryObject(std::uint64_t objectId, REFIID iid, void** out) override;
  void ReleaseObject(std::uint64_t objectId) override;
  // Objects exported and not yet released by their proxies.
  std::size_t LiveObjects() const;
  std::size_t CallCount() const { return calls_; }

 private:
  LoopbackChannel() = default;
  struct Entry {
    ComPtr<IUnknown> object;
    ULONG proxies = 0;
  };
  std::vector<std::pair<std::uint64_t, Entry>> objects_;
  std::uint64_t nextId_ = 1;
  std::size_t calls_ = 0;
  Entry* Find(std::uint64_t id);
};

}  // namespace tqv::com::rpc
