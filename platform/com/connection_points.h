#pragma once
// Connection points (interfaces declared in
// platform/com/idl/connection_points.idl) and a reusable implementation: an
// object that has events owns a ConnectionPoints member, answers
// IConnectionPointContainer by forwarding to it, and fires events at the
// sinks of each point.
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/idl/connection_points.h"
#include "platform/com/object.h"

namespace tqv::com {

// One outgoing interface: its sinks by cookie. Sinks are kept as the
// connection interface (asked for with QueryInterface on Advise).
class ConnectionPoint : public Object<IConnectionPoint> {
 public:
  ConnectionPoint() : Object(NoModuleLock{}) {}
  void Init(IConnectionPointContainer* container, REFIID iid) {
    container_ = container;
    iid_ = iid;
  }
  // The container is going away.
  void Detach() { container_ = nullptr; }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** out) override;

  // A snapshot of the sinks (as the connection interface), for firing.
  std::vector<ComPtr<IUnknown>> Sinks() const;
  std::size_t Count() const { return sinks_.size(); }
  const IID& Iid() const { return iid_; }

 private:
  IConnectionPointContainer* container_ = nullptr;
  IID iid_{};
  DWORD nextCookie_ = 1;
  std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
};

// The connection points of one object.
class ConnectionPoints {
 public:
  ConnectionPoints() = default;
  ~ConnectionPoints();
  ConnectionPoints(const ConnectionPoints&) = delete;
  ConnectionPoints& operator=(const ConnectionPoints&) = delete;

  // Adds a point for iid; owner is the object's IConnectionPointContainer.
  ConnectionPoint* Add(IConnectionPointContainer* owner, REFIID iid);
  ConnectionPoint* Get(REFIID iid) const;
  // The bodies of IConnectionPointContainer.
  HRESULT Find(REFIID iid, IConnectionPoint** out) const;
  HRESULT Enum(IEnumConnectionPoints** out) const;

 private:
  std::vector<ComPtr<ConnectionPoint>> points_;
};

}  // namespace tqv::com
