/*
 * Implements connection points and the enumerators they give out. A ConnectionPoint keeps its
 * sinks as pairs of a cookie and the connection interface got by QueryInterface. ConnectionPoints
 * holds one reference to each point and detaches them from the container when it is destroyed.
 * Both enumerations copy their items into a SnapshotEnum, each with its own reference, so a later
 * Advise or Unadvise does not change an enumeration already made.
 */
#include "platform/com/connection_points.h"

namespace tqv::com {

namespace {

// Enumerates a snapshot of items; Item is CONNECTDATA or an interface pointer.
template <class Enum, class Item>
class SnapshotEnum : public Object<Enum> {
 public:
  SnapshotEnum() : Object<Enum>(typename Object<Enum>::NoModuleLock{}) {}
  void Init(std::vector<Item> items) { items_ = std::move(items); }
  ~SnapshotEnum() override {
    for (auto& i : items_) ReleaseItem(i);
  }
  // fetched may be null only when count is at most 1. Each item handed out carries a new reference
  // for the caller. With 3 items at position 2 and count 2, one item is given, fetched is 1, and
  // the result is S_FALSE.
  HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count && pos_ < items_.size()) {
      out[n] = items_[pos_++];
      AddRefItem(out[n]);
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // The position stops at the end, e.g. with 3 items at position 2, Skip(5) leaves it at 3 and
    // returns S_FALSE.
    pos_ += count;
    if (pos_ > items_.size()) {
      pos_ = items_.size();
      return S_FALSE;
    }
    return S_OK;
  }
  HRESULT Reset() override {
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(Enum** out) override {
    if (!out) return E_POINTER;
    // The clone holds its own references and goes on from the same position.
    std::vector<Item> copy = items_;
    for (auto& i : copy) AddRefItem(i);
    HRESULT hr = Make(std::move(copy), out);
    if (SUCCEEDED(hr)) static_cast<SnapshotEnum*>(*out)->pos_ = pos_;
    return hr;
  }
  // Takes over the references in items.
  static HRESULT Make(std::vector<Item> items, Enum** out) {
    // On failure the references in items are released here, so the caller must not release them
    // again.
    SnapshotEnum* e = nullptr;
    HRESULT hr = Object<Enum>::template Create<SnapshotEnum>(nullptr, InterfaceTraits<Enum>::Iid(),
                                                              reinterpret_cast<void**>(&e));
    if (FAILED(hr)) {
      for (auto& i : items) ReleaseItem(i);
      return hr;
    }
    e->Init(std::move(items));
    *out = e;
    return S_OK;
  }

 private:
  static void AddRefItem(CONNECTDATA& c) {
    if (c.pUnk) c.pUnk->AddRef();
  }
  static void ReleaseItem(CONNECTDATA& c) {
    if (c.pUnk) c.pUnk->Release();
  }
  template <class P>
  static void AddRefItem(P* p) {
    if (p) p->AddRef();
  }
  template <class P>
  static void ReleaseItem(P* p) {
    if (p) p->Release();
  }
  std::vector<Item> items_;
  std::size_t pos_ = 0;
};

}  // namespace

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = container_;
  // After Detach, container_ is null, so *out is null along with the error.
  if (!container_) return E_UNEXPECTED;
  container_->AddRef();
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  ComPtr<IUnknown> asked;
  // The reference stored is the one QueryInterface returns for the connection interface, not sink
  // itself.
  if (FAILED(sink->QueryInterface(iid_, asked.PutVoid()))) return CONNECT_E_CANNOTCONNECT;
  *cookie = nextCookie_++;
  sinks_.emplace_back(*cookie, asked);
  return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->first == cookie) {
      // Moving the sink out first means it is released only after it has left the list, when gone
      // ends.
      ComPtr<IUnknown> gone = std::move(it->second);
      sinks_.erase(it);
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<CONNECTDATA> items;
  for (auto& [cookie, sink] : sinks_) {
    CONNECTDATA c;
    c.pUnk = sink.Get();
    // Each entry's reference is taken over by the enumerator through Make.
    c.pUnk->AddRef();
    c.dwCookie = cookie;
    items.push_back(c);
  }
  return SnapshotEnum<IEnumConnections, CONNECTDATA>::Make(std::move(items), out);
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
  std::vector<ComPtr<IUnknown>> out;
  // Each copy adds a reference, so sinks stay alive while events fire even if one unadvises
  // meanwhile.
  for (auto& s : sinks_) out.push_back(s.second);
  return out;
}

ConnectionPoints::~ConnectionPoints() {
  // Clients may still hold points after the container goes; Detach stops them handing out the
  // container.
  for (auto& p : points_) p->Detach();
}

ConnectionPoint* ConnectionPoints::Add(IConnectionPointContainer* owner, REFIID iid) {
  ConnectionPoint* cp = nullptr;
  // Create's single reference is adopted by points_, and the returned raw pointer is only
  // borrowed.
  if (FAILED(Object<IConnectionPoint>::Create<ConnectionPoint>(nullptr, IID_IConnectionPoint,
                                                               reinterpret_cast<void**>(&cp))))
    return nullptr;
  cp->Init(owner, iid);
  points_.push_back(ComPtr<ConnectionPoint>::Adopt(cp));
  return cp;
}

ConnectionPoint* ConnectionPoints::Get(REFIID iid) const {
  for (auto& p : points_)
    if (p->Iid() == iid) return p.Get();
  return nullptr;
}

HRESULT ConnectionPoints::Find(REFIID iid, IConnectionPoint** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  ConnectionPoint* cp = Get(iid);
  if (!cp) return CONNECT_E_NOCONNECTION;
  cp->AddRef();
  *out = cp;
  return S_OK;
}

HRESULT ConnectionPoints::Enum(IEnumConnectionPoints** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<IConnectionPoint*> items;
  for (auto& p : points_) {
    // This reference is taken over by the enumerator.
    p->AddRef();
    items.push_back(p.Get());
  }
  return SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*>::Make(std::move(items), out);
}

}  // namespace tqv::com
