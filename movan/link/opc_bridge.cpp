// The bridge calls: one interface pointer for the process, the reply
// buffer, and the translation of QRB lines into the bridge's requests.
#include "movan/link/opc_bridge.h"

#include <vector>

#include "movan/logs/status_logs.h"
#include "movan/state/registry_value.h"
#include "movan/state/run_state.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"

namespace {

constexpr size_t kReplyBuffer = 255;
constexpr char kTmlKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\Tml";

struct Bridge {
  tqv::com::ComPtr<IIec61850Bridge> bridge;
  bool comStarted = false;
  std::string reply;
  std::string failure;
};

Bridge& State() {
  static Bridge b;
  return b;
}

// The interface this build asks for.
const IID& BridgeInterface() {
  return MVInit_IsEarlierBuild() ? tqv::iec61850bridge::kIidEarlierBridge : IID_IIec61850Bridge;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(at, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// What COMPORT.LOG shows of a line: an FTP line's password field as "***".
std::string Logged(const std::string& line, const std::string& protocol) {
  if (protocol != "FTP") return line;
  std::vector<std::string> fields = Split(line, ';');
  if (fields.size() < 3) return line;
  fields[2] = "***";
  std::string text = fields[0];
  for (size_t i = 1; i < fields.size(); ++i) text += ";" + fields[i];
  return text;
}

void KeepReply(const tqv::com::Bstr& reply) {
  std::string text = reply.Ansi();
  if (text.size() > kReplyBuffer) text.resize(kReplyBuffer);
  State().reply = text;
}

}  // namespace

std::string MVOpc_IecRequestText(const std::string& line) {
  const size_t at = line.find_first_of("RW", 1);
  if (at == std::string::npos) return {};
  const size_t colon = line.find(':', at);
  if (colon == std::string::npos) return {};
  std::string text = line.substr(at, colon - at + 1);
  if (line[at] == 'W') {
    const size_t next = line.find(':', colon + 1);
    if (next == std::string::npos) return {};
    text += line.substr(colon + 1, next - colon);
  }
  return text;
}

void MVOpc_Initialise() {
  if (State().comStarted) return;
  const HRESULT hr = CoInitialize(nullptr);
  State().comStarted = hr == S_OK || hr == S_FALSE;
}

int MVOpc_CreateBridge() {
  Bridge& b = State();
  if (b.bridge) return 1;
  MVOpc_Initialise();
  const HRESULT hr = CoCreateInstance(CLSID_Iec61850Bridge, nullptr, CLSCTX_INPROC_SERVER, BridgeInterface(),
                                      b.bridge.PutVoid());
  return hr >= 0 && b.bridge ? 1 : 0;
}

int MVOpc_Initiate() {
  const std::string source = tqv::fs::Join(MVRun().currentPath, "System.xml");
  if (!tqv::fs::Exists(source)) return 0;
  std::string folder;
  if (!MVReg_ReadValue(HKEY_LOCAL_MACHINE, kTmlKey, "OPCServerPath", folder)) return 0;
  return CopyFileA(source.c_str(), tqv::fs::Join(folder, "System.xml").c_str(), FALSE) ? 1 : 0;
}

int MVOpc_Request(const std::string& line, int logFlag, const std::string& protocol) {
  Bridge& b = State();
  b.reply.clear();
  b.failure.clear();
  if (logFlag == 1) MVLog_ComPort("Send:      " + Logged(line, protocol));
  if (line.find(':') == std::string::npos || !b.bridge) return 0;
  LONG handle = 0;
  LONG result = 1;
  HRESULT hr = E_FAIL;
  if (protocol == "IEC 61850" || protocol == "TCP") {
    const std::string text = protocol == "TCP" ? line : MVOpc_IecRequestText(line);
    if (text.empty()) return 0;
    BSTR request = tqv::com::Bstr::FromAnsi(text).Detach();
    BSTR reply = nullptr;
    hr = protocol == "TCP" ? b.bridge->TcpRequest(&request, &handle, &reply, &result)
                           : b.bridge->IecRequest(&request, &handle, &reply, &result);
    SysFreeString(request);
    const tqv::com::Bstr owned = tqv::com::Bstr::Adopt(reply);
    if (hr >= 0) KeepReply(owned);
    if (logFlag == 1) MVLog_ComPort("Receive:   " + b.reply);
  } else if (protocol == "FTP") {
    const std::vector<std::string> fields = Split(line, ';');
    if (fields.size() < 4) return 0;
    BSTR f[4];
    for (int i = 0; i < 4; ++i) f[i] = tqv::com::Bstr::FromAnsi(fields[static_cast<size_t>(i)]).Detach();
    SetErrorInfo(0, nullptr);
    hr = b.bridge->FtpRequest(&f[0], &f[1], &f[2], &f[3], &result);
    for (BSTR field : f) SysFreeString(field);
    tqv::com::ErrorDetails why;
    if (tqv::com::TakeErrorDetails(&why)) b.failure = tqv::text::WideToAnsi(why.description);
    if (!MVInit_IsEarlierBuild()) {
      LONG unused = 0;
      b.bridge->FtpDisconnect(&unused);  // its value is not used
    }
  } else {
    return 0;
  }
  // A failed call (negative HRESULT) is a refused request.
  return hr >= 0 && result == 0 ? 1 : 0;
}

const std::string& MVOpc_GetReplyBuffer() { return State().reply; }

const std::string& MVOpc_GetFailure() { return State().failure; }

int MVOpc_Disconnect(const std::string& protocol) {
  Bridge& b = State();
  LONG unused = 0;
  if (b.bridge && protocol == "IEC 61850") b.bridge->IecDisconnect(&unused);
  if (b.bridge && protocol == "TCP") b.bridge->TcpDisconnect(&unused);
  return 1;
}

void MVOpc_Release() {
  Bridge& b = State();
  b.bridge = nullptr;
  b.reply.clear();
  if (b.comStarted) CoUninitialize();
  b.comStarted = false;
}
