// The two message boxes through which every failure reaches the user, and
// the developer log's failure entries.
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/Resource.h"
#include "platform/com/error_info.h"
#include "platform/log/checked_format.h"

namespace qmt {

namespace {

// The four-line text of the boxes while the developer log is on.
std::string DeveloperText(const std::string& source, const std::string& iid, HRESULT code,
                          const std::string& description) {
  return tqv::log::FormatChecked("Source Component: %s\nSource IID:       %s\nError Code:       %i\nDescription:      %s",
                                 source, iid, static_cast<int>(code), description);
}

// The module server's process has ended (killed, or crashed) under the
// call: it left no error information.
bool ServerGone(HRESULT code) {
  return code == static_cast<HRESULT>(0x800706BA) ||  // HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)
         code == static_cast<HRESULT>(0x80010108) ||  // RPC_E_DISCONNECTED
         code == static_cast<HRESULT>(0x800401FD);    // CO_E_OBJNOTCONNECTED
}

}  // namespace

void ClientSession::LogFailure(const char* method, std::string_view message) {
  m_pDebug->Log("FAILED -->\n Method:\t%s\n Message:\t%s", method, std::string(message));
}

HRESULT ClientSession::ShowError(const std::string& text, REFIID iid, HRESULT code) {
  if (m_pDebug->IsLogOn()) {
    const std::string message = DeveloperText(ClientString(IDS_SOURCE_COMPONENT), tqv::com::GuidToString(iid), code, text);
    MessageBoxA(BoxOwner(), message.c_str(), "QmtClient Error", MB_OK);
  } else {
    MessageBoxA(BoxOwner(), text.c_str(), "Error", MB_OK);
  }
  return code;
}

HRESULT ClientSession::ShowComponentError(REFIID iid, IUnknown* itf, HRESULT code) {
  tqv::com::ComPtr<IErrorInfo> info;
  std::string iidText = "<Empty>", description = "<Empty>", source = "<Empty>";
  bool has = HasErrorInfo(iid, itf, info.Put());
  if (!has && iid == IID_IQmdRun && ServerGone(code)) {
    // A module server that ends during a read or write aborts it as a
    // communication manager that ends does.
    m_pDebug->Log("ShowComponentError:\tThe module server has gone, HR=%i", static_cast<int>(code));
    description = kCommunicationAbortedText;
    has = true;
  } else if (has) {
    GUID guid{};
    iidText = SUCCEEDED(info->GetGUID(&guid)) ? tqv::com::GuidToString(guid) : "<Error>";
    BSTR text = nullptr;
    description = SUCCEEDED(info->GetDescription(&text)) ? Ansi(text) : "<Error>";
    SysFreeString(text);
    text = nullptr;
    source = SUCCEEDED(info->GetSource(&text)) ? Ansi(text) : "<Error>";
    SysFreeString(text);
  }
  if (m_pDebug->IsLogOn()) {
    const std::string message = DeveloperText(source, iidText, code, description);
    MessageBoxA(BoxOwner(), message.c_str(), "External Component Error", MB_OK | MB_ICONEXCLAMATION);
  } else {
    const std::string message = has ? description : "An unknown error has occured";
    MessageBoxA(BoxOwner(), message.c_str(), "Error", MB_OK | MB_ICONEXCLAMATION);
  }
  return code;
}

bool ClientSession::HasErrorInfo(REFIID iid, IUnknown* itf, IErrorInfo** errorInfo) {
  *errorInfo = nullptr;
  // The failed call left its error object on this thread. The checks below
  // are calls too, and a call that sets none clears the thread's error
  // object, so it is taken first and put back when it is not handed out.
  tqv::com::ComPtr<IErrorInfo> pending;
  GetErrorInfo(0, pending.Put());
  auto keep = [&] { SetErrorInfo(0, pending.Get()); };
  tqv::com::ComPtr<ISupportErrorInfo> support;
  HRESULT hr = itf ? itf->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()) : E_POINTER;
  if (FAILED(hr)) {
    m_pDebug->Log("HasErrorInfo:\tFailed to get ISupportErrorInfo, HR=%i", static_cast<int>(hr));
    keep();
    return false;
  }
  if (FAILED(support->InterfaceSupportsErrorInfo(iid))) {
    m_pDebug->Log("HasErrorInfo:\tInterface %s does not support error info", tqv::com::GuidToString(iid));
    keep();
    return false;
  }
  if (!pending) {
    m_pDebug->LogText("HasErrorInfo:\tError object is not set");
    return false;
  }
  *errorInfo = pending.Detach();
  return true;
}

}  // namespace qmt
