/*
 * Carries out the bridge's COM methods: two kept line connections, tcp_ and iec_, to the
 * configured device, plus an FTP fetch. Each request reads the device configuration again,
 * connects when the line is not already connected, exchanges the request, and returns the answer
 * with its line ends removed. Transport failures are not COM failures: the methods answer S_OK and
 * report through *result, where 1 means failed and 0 means done. FindInterface also answers
 * kIidEarlierBridge with the current dispatch interface.
 */
#include "outside/iec61850bridge/bridge.h"

#include "outside/iec61850bridge/bridge_device.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/fs/path.h"
#include "platform/net/ftp_fetch.h"

namespace tqv::iec61850bridge {
namespace {

constexpr int kConnectTimeoutMs = 5000;

// A null pointer gives an empty string.
std::string Ansi(const BSTR* text) { return text ? com::Bstr::Copy(*text).Ansi() : std::string(); }

// Frees the string already in *reply before storing the new one, so on entry *reply must be null
// or a BSTR the caller owns.
void SetReply(BSTR* reply, const std::string& text) {
  if (!reply) return;
  SysFreeString(*reply);
  *reply = com::Bstr::FromAnsi(text).Detach();
}

// The reply line without its line end.
std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace

void* Bridge::FindInterface(REFIID iid) {
  if (iid == kIidEarlierBridge) return As<IIec61850Bridge, com::DispatchImpl<IIec61850Bridge>>();
  return Object::FindInterface(iid);
}

HRESULT Bridge::Exchange(net::TcpLine& line, const std::string& request, BSTR* reply, LONG* result) {
  if (!result) return E_POINTER;
  *result = 1;
  // Failure and an empty reply are set first, so every early S_OK return below reports failure.
  SetReply(reply, "");
  const auto device = ReadConfiguredDevice();
  if (!device) return S_OK;
  // Recorded before connecting, so a retry happens only when an existing connection was used.
  const bool reused = line.connected();
  if (!reused && !line.Connect(device->host, device->port, kConnectTimeoutMs)) return S_OK;
  std::string answer;
  net::LineStatus status = line.Exchange(request, answer, device->timeoutMs);
  // A kept connection the device has closed meanwhile is made again once.
  if (status == net::LineStatus::kClosed && reused && line.Connect(device->host, device->port, kConnectTimeoutMs))
    status = line.Exchange(request, answer, device->timeoutMs);
  if (status != net::LineStatus::kOk) return S_OK;
  SetReply(reply, WithoutLineEnd(answer));
  *result = 0;
  return S_OK;
}

// The unnamed LONG* parameter is ignored.
HRESULT Bridge::TcpRequest(BSTR* request, LONG*, BSTR* reply, LONG* result) {
  if (!request) return E_POINTER;
  return Exchange(tcp_, Ansi(request), reply, result);
}

HRESULT Bridge::IecRequest(BSTR* request, LONG*, BSTR* reply, LONG* result) {
  if (!request) return E_POINTER;
  // The short form travels as one line.
  return Exchange(iec_, Ansi(request) + "\r", reply, result);
}

HRESULT Bridge::TcpDisconnect(LONG*) {
  tcp_.Close();
  return S_OK;
}

HRESULT Bridge::IecDisconnect(LONG*) {
  iec_.Close();
  return S_OK;
}

// Holds no FTP connection, so this only zeroes the handle.
HRESULT Bridge::FtpDisconnect(LONG* handle) {
  if (handle) *handle = 0;
  return S_OK;
}

HRESULT Bridge::FtpRequest(BSTR* server, BSTR* user, BSTR* password, BSTR* localPath, LONG* result) {
  if (!server || !user || !password || !localPath || !result) return E_POINTER;
  *result = 1;
  // A fetch that fails says why in the thread's error information (its
  // result stays the request's); one that succeeds leaves none.
  SetErrorInfo(0, nullptr);
  // Sets error information but returns S_OK, so *result stays 1.
  const auto failed = [](const std::string& why) {
    com::RaiseErrorAnsi(S_OK, "Iec61850Bridge", why);
    return S_OK;
  };
  const std::string local = Ansi(localPath);
  const auto native = fs::ToNative(local);
  if (!native) return failed("no such local path: " + local);
  net::FtpRequest r;
  r.server = Ansi(server);
  r.user = Ansi(user);
  r.password = Ansi(password);
  // The remote file has the same name as the local path's file name.
  r.remoteFile = fs::FileNameOf(local);
  r.localPath = *native;
  std::string error;
  if (!net::FtpFetch(r, &error)) return failed(error);
  *result = 0;
  return S_OK;
}

IClassFactory* NewBridgeFactory() { return com::MakeClassFactory<Bridge>(); }

}  // namespace tqv::iec61850bridge
