#include "qmdvkx700/RelayComm.h"

#include "common/Debug.h"
#include "common/ExchangeFormat.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch_client.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/storage/storage_interfaces.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/LanguageText.h"
#include "qmdvkx700/RelayErrors.h"

namespace qmd {

namespace {

// The manager's process or object is no longer there.
bool IsGone(HRESULT hr) {
  return hr == RPC_E_DISCONNECTED || hr == CO_E_OBJNOTCONNECTED || hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) ||
         hr == CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace

FORMATETC RelayStorageFormat() { return ExchangeFormat(TYMED_ISTORAGE); }

DWORD RelayWaitTimeoutSetting() {
  constexpr DWORD kDefault = 120000;
  CReg key;
  if (key.Open(kQmtBaseKey) != ERROR_SUCCESS) return kDefault;
  DWORD value = 0;
  if (key.QueryDWORD(value, "CommReadyTimeout") != ERROR_SUCCESS || value == 0) return kDefault;
  return value;
}

CRelayComm::CRelayComm(CDebug* log) : m_log(log), m_waitTimeoutMs(RelayWaitTimeoutSetting()) {}

CRelayComm::~CRelayComm() { ReleaseConnection(); }

void CRelayComm::SetLog(CDebug* log) {
  m_log = log;
  if (m_pSink) m_pSink->SetLog(log);
}

void CRelayComm::SetWaitTimeout(DWORD ms) {
  m_waitTimeoutMs = ms;
  if (m_pSink) m_pSink->SetWaitTimeout(ms);
}

void CRelayComm::Trace(const char* text) {
  if (m_log) m_log->LogText(text);
}

HRESULT CRelayComm::Fail(const char* method, const std::string& message, HRESULT hr) {
  if (m_log) m_log->Log("FAILED -->\n Method:\t%s\n Message:\t%s", std::string(method), message);
  if (m_report) return m_report(message, GUID_NULL, hr);
  return hr;
}

HRESULT CRelayComm::ConnectToCommComp(const RelayConnectSettings& settings) {
  Trace("CQmdVkx700Obj::ConnectToCommComp:\tStart");
  if (m_pCommObj) {
    // One question tells whether the manager is still there.
    HRESULT outcome = S_OK;
    if (!(m_pSink && m_pSink->ServerGone()) && !IsGone(m_pCommObj->get_Hresult(&outcome))) {
      SetErrorInfo(0, nullptr);
      Trace("CQmdVkx700Obj::ConnectToCommComp:\tEOF, returning S_OK");
      return S_OK;
    }
    Trace("CQmdVkx700Obj::ConnectToCommComp:\tWARNING --> the communication object has gone; a new one is made");
    DropConnection();
  }
  tqv::com::ComPtr<ILinkhub> hub;
  tqv::com::ComPtr<IDataObject> data;
  MULTI_QI mqi{&IID_ILinkhub, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(CLSID_Linkhub, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, nullptr, 1, &mqi);
  if (SUCCEEDED(hr)) hr = mqi.hr;
  if (m_log) m_log->Log("CQmdVkx700Obj::ConnectToCommComp:\tCoCreateInstanceEx , HR =%i", static_cast<int>(hr));
  if (SUCCEEDED(hr)) {
    hub = tqv::com::ComPtr<ILinkhub>::Adopt(static_cast<ILinkhub*>(mqi.pItf));
    hr = hub.As(IID_IDataObject, data);
  } else if (mqi.pItf) {
    mqi.pItf->Release();
  }
  if (FAILED(hr)) return Fail("ConnectToCommComp", "Failed to get interface on communication object.", hr);

  struct Put {
    const char* name;
    const char* logMessage;
    const char* message;
    std::function<HRESULT()> call;
  };
  tqv::com::Bstr caller(settings.callerAddress);
  tqv::com::Bstr server(u"");
  tqv::com::Bstr environment(settings.navigationEnvironment);
  tqv::com::Bstr opc(settings.opcPath);
  const Put puts[] = {
      {"put_ClientAddress", "Failed to put client address on communication object.",
       "Failed to put client address on communication object.", [&] { return hub->put_ClientAddress(caller); }},
      {"put_ServerAddress", "Failed to put this(server) address on communication object.",
       "Failed to put this (server) address on communication object.", [&] { return hub->put_ServerAddress(server); }},
      {"put_NavigationEnvironment", "Failed to put this(NavigationEnvironment) address on communication object.",
       "Failed to put this (NavigationEnvironment) address on communication object.",
       [&] { return hub->put_NavigationEnvironment(environment); }},
      {"put_OPCPath", "Failed to put put OPC Path on communication object.",
       "Failed to put put OPC Path on communication object.", [&] { return hub->put_OPCPath(opc); }},
  };
  for (const Put& put : puts) {
    if (m_log) m_log->Log("CQmdVkx700Obj::ConnectToCommComp:\tbefore m_pCommObj->%s", std::string(put.name));
    if (std::string_view(put.name) == "put_NavigationEnvironment" && m_log)
      m_log->Log("CQmdVkx700Obj::ConnectToCommComp:\tm_pwcsNavigationEnvironment =%s", environment.Ansi());
    if (std::string_view(put.name) == "put_OPCPath" && m_log) {
      m_log->Log("CQmdVkx700Obj::ConnectToCommComp:\tm_pwcsOPCPath =%s", opc.Ansi());
      if (!settings.opcPath.empty()) m_log->LogText("CQmdVkx700Obj::ConnectToCommComp:\tm_pwcsOPCPath.Length() > 0");
    }
    hr = put.call();
    if (FAILED(hr)) {
      if (m_log) m_log->Log("FAILED -->\n Method:\tConnectToCommComp\n Message:\t%s", std::string(put.logMessage));
      if (m_report) return m_report(put.message, GUID_NULL, hr);
      return hr;
    }
  }

  Trace("CQmdVkx700Obj::ConnectToCommComp:\tbefore Create sink object");
  tqv::com::ComPtr<CSink> sink;
  DWORD cookie = 0;
  hr = CSink::CreateSink(sink.Put());
  if (SUCCEEDED(hr)) {
    sink->SetLog(m_log);
    sink->SetWaitTimeout(m_waitTimeoutMs);
    tqv::com::ComPtr<IConnectionPointContainer> container;
    tqv::com::ComPtr<IConnectionPoint> point;
    hr = hub.As(IID_IConnectionPointContainer, container);
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_ILinkhubEvents, point.Put());
    if (SUCCEEDED(hr)) hr = point->Advise(static_cast<ILinkhubEvents*>(sink.Get()), &cookie);
  }
  if (FAILED(hr)) return Fail("ConnectToCommComp", "Failed to set up connection point.", hr);
  // A manager whose process ends sends no CommReady any more: the session
  // tells the sink, so that a wait for it ends at once.
  sink->WatchServer(hub.Get());

  m_pCommObj = hub;
  m_pCommData = data;
  m_pSink = sink;
  m_adviseCookie = cookie;
  Trace("CQmdVkx700Obj::ConnectToCommComp:\tEOF, returning S_OK");
  return S_OK;
}

HRESULT CRelayComm::ReleaseConnection() {
  HRESULT hr = S_OK;
  if (m_pCommObj && m_adviseCookie) {
    tqv::com::ComPtr<IConnectionPointContainer> container;
    tqv::com::ComPtr<IConnectionPoint> point;
    hr = m_pCommObj.As(IID_IConnectionPointContainer, container);
    if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_ILinkhubEvents, point.Put());
    if (SUCCEEDED(hr)) hr = point->Unadvise(m_adviseCookie);
    if (FAILED(hr)) hr = Fail("FinalRelease", "Failed to release connection points.", hr);
  }
  m_adviseCookie = 0;
  m_pCommData.Reset();
  m_pCommObj.Reset();
  m_pSink.Reset();
  return hr;
}

void CRelayComm::DropConnection() {
  if (m_pCommObj && m_adviseCookie) {
    tqv::com::ComPtr<IConnectionPointContainer> container;
    tqv::com::ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(m_pCommObj.As(IID_IConnectionPointContainer, container)) &&
        SUCCEEDED(container->FindConnectionPoint(IID_ILinkhubEvents, point.Put())))
      point->Unadvise(m_adviseCookie);
    SetErrorInfo(0, nullptr);
  }
  m_adviseCookie = 0;
  m_waitGaveUp = false;
  m_pCommData.Reset();
  m_pCommObj.Reset();
  m_pSink.Reset();
}

HRESULT CRelayComm::StartOperation(const std::function<HRESULT(ILinkhub*)>& op) {
  if (!m_pCommObj || !m_pSink) return E_UNEXPECTED;
  m_pSink->MarkBusy();
  m_waitGaveUp = false;
  HRESULT hr = op(m_pCommObj.Get());
  if (FAILED(hr)) m_pSink->MarkReady();
  return hr;
}

HRESULT CRelayComm::WaitForCommReady() {
  if (!m_pSink) return S_OK;
  HRESULT hr = m_pSink->WaitForCommReady();
  m_waitGaveUp = FAILED(hr);
  if (FAILED(hr)) {
    if (m_log)
      m_log->LogText(hr == CSink::kWaitExpired   ? "WaitForCommReady:\tWARNING --> no answer from the communication object in time."
                     : hr == CSink::kServerGone ? "WaitForCommReady:\tWARNING --> the communication object has gone."
                                                : "WaitForCommReady:\tWARNING --> the thread is ending.");
    if (m_report) return m_report(relay::kAbortedText, GUID_NULL, relay::kAborted);
    return relay::kAborted;
  }
  return S_OK;
}

HRESULT CRelayComm::LastOutcome() {
  if (!m_pCommObj) return E_UNEXPECTED;
  HRESULT outcome = S_OK;
  HRESULT hr = m_pCommObj->get_Hresult(&outcome);
  if (FAILED(hr)) return hr;
  return outcome;
}

HRESULT CRelayComm::SendCommData(IStorage* storage, bool read) {
  if (!m_pCommObj) return E_UNEXPECTED;
  Trace("Method:\tSendCommData\n Message: m_pSink->WaitForCommReady");
  HRESULT hr = WaitForCommReady();
  if (FAILED(hr)) return hr;
  Trace("Method:\tSendCommData\n Message: After m_pSink->WaitForCommReady");
  HRESULT outcome = S_OK;
  hr = m_pCommObj->get_Hresult(&outcome);
  if (FAILED(hr)) return hr;
  if (FAILED(outcome)) {
    Trace("Method:\tSendCommData\n Message: m_pCommObj->get_Hresult failed");
    return outcome;
  }
  Trace("Method:\tSendCommData\n Message: Setting m_pSink->m_fCommStatus = COMM_BUSY");
  FORMATETC format = RelayStorageFormat();
  STGMEDIUM medium{};
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = storage;
  medium.pUnkForRelease = nullptr;
  Trace("Method:\tSendCommData\n Message: Calling m_pCommObj->Read() : m_pCommObj->Write()");
  return StartOperation([&](ILinkhub* hub) {
    HRESULT set = m_pCommData->SetData(&format, &medium, FALSE);
    if (FAILED(set)) return set;
    return read ? hub->Read() : hub->Write();
  });
}

HRESULT CRelayComm::RetrieveCommData(tqv::com::ComPtr<IStorage>& out) {
  out.Reset();
  if (!m_pCommObj) return E_UNEXPECTED;
  HRESULT hr = WaitForCommReady();
  if (FAILED(hr)) return hr;
  hr = LastOutcome();
  if (FAILED(hr)) return hr;
  FORMATETC format = RelayStorageFormat();
  STGMEDIUM medium{};
  hr = m_pCommData->GetData(&format, &medium);
  if (FAILED(hr)) return hr;
  tqv::com::ComPtr<IStorage> copy;
  tqv::com::ComPtr<ILockBytes> bytes;
  hr = medium.tymed == TYMED_ISTORAGE && medium.pstg ? S_OK : DV_E_TYMED;
  if (SUCCEEDED(hr)) hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (SUCCEEDED(hr))
    hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, copy.Put());
  if (SUCCEEDED(hr)) hr = medium.pstg->CopyTo(0, nullptr, nullptr, copy.Get());
  ReleaseStgMedium(&medium);
  if (FAILED(hr)) return Fail("RetrieveCommData", "Failed to copy communication data.", hr);
  out = copy;
  return S_OK;
}

HRESULT CRelayComm::CreateMessengerInstance(const std::u16string& callerAddress) {
  if (m_pBox && m_pProgress) return 0;
  COSERVERINFO server;
  std::u16string name = callerAddress;
  server.pwszName = name.data();
  MULTI_QI mqi[2] = {{&IID_IMessengerBox, nullptr, S_OK}, {&IID_IMessengerProgress, nullptr, S_OK}};
  HRESULT hr = CoCreateInstanceEx(CLSID_Messenger, nullptr, CLSCTX_ALL, name.empty() ? nullptr : &server, 2, mqi);
  if (FAILED(hr)) {
    for (auto& q : mqi)
      if (q.pItf) q.pItf->Release();
    return Fail("CreateMessengerInstance", "Could not create messenger instance.", hr);
  }
  if (SUCCEEDED(mqi[0].hr) && mqi[0].pItf) {
    if (!m_pBox) m_pBox = tqv::com::ComPtr<IMessengerBox>::Adopt(static_cast<IMessengerBox*>(mqi[0].pItf));
    else mqi[0].pItf->Release();
  }
  if (SUCCEEDED(mqi[1].hr) && mqi[1].pItf) {
    if (!m_pProgress)
      m_pProgress = tqv::com::ComPtr<IMessengerProgress>::Adopt(static_cast<IMessengerProgress*>(mqi[1].pItf));
    else mqi[1].pItf->Release();
  }
  return 0;
}

HRESULT CRelayComm::ShowMessage(const std::u16string& text, const std::u16string& caption, long type, long& button) {
  button = 0;
  if (!m_pBox) return E_POINTER;
  tqv::com::Bstr t(text), c(caption);
  LONG pressed = 0;
  HRESULT hr = m_pBox->ShowMessage(t, c, type, &pressed);
  if (SUCCEEDED(hr)) button = pressed;
  return hr;
}

CRelayProgress::CRelayProgress(CRelayComm& comm, const std::u16string& environment,
                               const std::u16string& callerAddress, long items, const std::u16string& text,
                               long range, long every)
    : m_every(every > 0 ? every : 1) {
  if (environment == u"TQV710" || environment == u"WEB" || items <= 1000) return;
  if (FAILED(comm.CreateMessengerInstance(callerAddress)) || !comm.MessengerProgress()) return;
  m_progress = comm.MessengerProgress();
  m_progress->AddRef();
  tqv::com::Bstr t(text);
  m_progress->ShowProgress(t);
  m_progress->SetProgressRange(range);
}

CRelayProgress::~CRelayProgress() { End(); }

void CRelayProgress::Item() {
  if (!m_progress) return;
  if (++m_count % m_every == 0) m_progress->StepProgress();
}

void CRelayProgress::End() {
  if (!m_progress) return;
  m_progress->EndProgress();
  m_progress->Release();
  m_progress = nullptr;
}

bool RelayLanguageText(IUnknown* languageServer, long number, std::u16string& text) {
  if (!languageServer) return false;
  tqv::com::ComPtr<IDispatch> dispatch;
  if (FAILED(languageServer->QueryInterface(IID_IDispatch, dispatch.PutVoid())) || !dispatch) return false;
  return LanguageText(dispatch.Get(), number, text);
}

}  // namespace qmd
