#pragma once
// The IEC 61850 bridge class: one object per unit of the upload program.
// It answers its interface and the earlier program's interface with the same
// table. TCP requests go whole to the configured device and its reply line
// comes back; IEC 61850 requests go there in their short form ("R0F:") and
// come back as QRB reply lines; FTP requests fetch a file into a local path.
// A result of 0 is success; a failure sets 1 and an empty reply.
#include <memory>

#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/net/tcp_line.h"

namespace tqv::iec61850bridge {

class Bridge : public com::Object<com::DispatchImpl<IIec61850Bridge>> {
 public:
  HRESULT TcpRequest(BSTR* request, LONG* handle, BSTR* reply, LONG* result) override;
  HRESULT TcpDisconnect(LONG* handle) override;
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT IecDisconnect(LONG* handle) override;
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT IecRequest(BSTR* request, LONG* handle, BSTR* reply, LONG* result) override;
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT FtpDisconnect(LONG* handle) override;
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT FtpRequest(BSTR* server, BSTR* user, BSTR* password, BSTR* localPath, LONG* result) override;

 protected:
  void* FindInterface(REFIID iid) override;

 private:
  // One exchange with the device over the given connection.
  HRESULT Exchange(net::TcpLine& line, const std::string& request, BSTR* reply, LONG* result);

  net::TcpLine tcp_;
  net::TcpLine iec_;
};

// A new class factory for Bridge (one reference for the caller).
IClassFactory* NewBridgeFactory();

}  // namespace tqv::iec61850bridge
