#include "kelcom/LinkhubTransfer.h"

#include "kelcom/Boxes.h"
#include "kelcom/TransferStorage.h"
#include "platform/com/error_info.h"

namespace kelcom {

namespace {

FORMATETC StorageFormat() { return FORMATETC{1, nullptr, 0, -1, TYMED_ISTORAGE}; }

}  // namespace

CLinkhubTransfer::CLinkhubTransfer(CCommandBase& command, const TransferTexts& texts)
    : m_command(command), m_texts(texts) {}

CLinkhubTransfer::~CLinkhubTransfer() {
  // Every path of a run unadvises; this only guards against a path that forgot.
  if (m_point) m_point->Unadvise(m_cookie);
}

void CLinkhubTransfer::DebugBox(const char* text, HRESULT hr) {
  if (text && m_command.Debug()) ShowBox(text, SignedDecimal(hr));
}

bool CLinkhubTransfer::Start(HWND frame) {
  m_sink = new (std::nothrow) CKelcomSink;
  if (!m_sink) {
    ShowBox("Unable to create Sink object", m_command.Title());
    m_command.SetError();
    return false;
  }
  std::string message;
  if (!m_command.ConnectLinkhub(&message)) {
    if (m_texts.showLinkhubFailure) ShowBox(message, m_command.Title(), MB_ICONERROR);
    return false;
  }
  m_sink->SetWindow(frame);
  m_sink->SetBusy();
  tqv::com::ComPtr<IConnectionPointContainer> container;
  tqv::com::ComPtr<IConnectionPoint> point;
  HRESULT hr = m_command.Linkhub()->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_ILinkhubEvents, point.Put());
  if (SUCCEEDED(hr)) hr = point->Advise(static_cast<ILinkhubEvents*>(m_sink.Get()), &m_cookie);
  if (FAILED(hr)) {
    ShowBox(m_texts.adviseFailed, m_command.Title());
    m_command.SetError();
    return false;
  }
  m_point = point;
  hr = m_command.Linkhub()->Connect(m_command.InstanceId());
  if (hr < 0) {
    m_command.SetError();
    if (!m_texts.connectReportOnlyWhenDebugging || m_command.Debug()) ReportComError(m_command.Linkhub(), hr);
    if (m_command.Debug())
      ShowBox(m_texts.connectDebug + (m_texts.connectDebugWithResult ? SignedDecimal(hr) : std::string()),
              m_command.Title());
    Unadvise();
    return false;
  }
  return true;
}

HRESULT CLinkhubTransfer::Wait() { return m_sink->WaitForCommReady(m_command.CommReadyTimeoutMs()); }

HRESULT CLinkhubTransfer::LinkhubResult() {
  HRESULT result = E_FAIL;
  HRESULT hr = m_command.Linkhub()->get_Hresult(&result);
  return FAILED(hr) ? hr : result;
}

HRESULT CLinkhubTransfer::WaitForResult() {
  HRESULT hr = Wait();
  return FAILED(hr) ? hr : LinkhubResult();
}

HRESULT CLinkhubTransfer::Send(IStorage* request, bool read) {
  FORMATETC format = StorageFormat();
  STGMEDIUM medium;
  medium.tymed = TYMED_ISTORAGE;
  medium.pstg = request;
  medium.pUnkForRelease = nullptr;
  auto refused = [&](IUnknown* failing, const char* text, HRESULT hr) {
    if (m_texts.sendTextsAlways) {
      if (text) ShowBox(text, m_command.Title());
    } else {
      ReportComError(failing, hr);
      DebugBox(text, hr);
    }
    return hr;
  };
  HRESULT hr = m_command.DataObject()->SetData(&format, &medium, FALSE);
  if (hr < 0) return refused(m_command.DataObject(), m_texts.setDataDebug, hr);
  hr = read ? m_command.Linkhub()->Read() : m_command.Linkhub()->Write();
  if (hr != S_OK) return refused(m_command.Linkhub(), read ? m_texts.readDebug : m_texts.writeDebug, hr);
  return S_OK;
}

HRESULT CLinkhubTransfer::SendWithWrite(IStorage* request) { return Send(request, false); }
HRESULT CLinkhubTransfer::SendWithRead(IStorage* request) { return Send(request, true); }

HRESULT CLinkhubTransfer::FetchAnswer(tqv::com::ComPtr<IStorage>* answer) {
  FORMATETC format = StorageFormat();
  STGMEDIUM medium{};
  HRESULT hr = m_command.DataObject()->GetData(&format, &medium);
  if (hr < 0) {
    ReportComError(m_command.DataObject(), hr);
    DebugBox(m_texts.getDataDebug, hr);
    return hr;
  }
  tqv::com::ComPtr<IStorage> copy;
  hr = CreateAnswerStorage(m_command.Debug(), &copy);
  if (FAILED(hr)) {
    if (m_command.Debug()) ShowBox("Root storage error", kStorageTitle);
    ShowBox("Root storage error.\nFailed to create docfile on server", kStorageTitle);
  } else if (medium.tymed != TYMED_ISTORAGE || !medium.pstg) {
    hr = DV_E_TYMED;
  } else {
    hr = medium.pstg->CopyTo(0, nullptr, nullptr, copy.Get());
  }
  ReleaseStgMedium(&medium);
  if (FAILED(hr)) {
    if (m_texts.copyFailed) {
      ShowBox(m_texts.copyFailed, m_command.Title());
      if (m_texts.copyFailedAgainWithResult) DebugBox(m_texts.copyFailed, hr);
    }
    return hr;
  }
  *answer = copy;
  return S_OK;
}

void CLinkhubTransfer::ReportComError(IUnknown* failing, HRESULT) {
  std::string text = "An unknown error has occured";
  // Taken first: the questions below are calls to Linkhub, whose replies
  // replace the thread's error information.
  tqv::com::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK) info.Reset();
  tqv::com::ComPtr<ISupportErrorInfo> support;
  if (info && failing && SUCCEEDED(failing->QueryInterface(IID_ISupportErrorInfo, support.PutVoid())) &&
      support->InterfaceSupportsErrorInfo(IID_ILinkhub) == S_OK) {
    tqv::com::Bstr description;
    text = SUCCEEDED(info->GetDescription(description.Put())) ? description.Ansi() : "<Error>";
  }
  if (m_texts.quietOnTimeout && text == "Timeout.") return;
  ShowBox(text, m_command.Title(), MB_ICONWARNING);
}

HRESULT CLinkhubTransfer::DisConnect() { return m_command.Linkhub()->DisConnect(m_command.InstanceId()); }

bool CLinkhubTransfer::Unadvise() {
  if (!m_point) return true;
  HRESULT hr = m_point->Unadvise(m_cookie);
  m_point.Reset();
  return SUCCEEDED(hr);
}

void CLinkhubTransfer::FailAtPlace(int place, HRESULT hr, bool reported) {
  m_command.SetError();
  if (!reported) ReportComError(m_command.Linkhub(), hr);
  DisConnect();
  if (m_texts.placeSuffix && m_command.Debug())
    ShowBox("ERROR in Wait from Linkhub place" + std::to_string(place) + m_texts.placeSuffix, SignedDecimal(hr));
  Unadvise();
}

void CLinkhubTransfer::FailPacketSetting(HRESULT hr, const char* debugText) {
  m_command.SetError();
  ReportComError(m_command.Linkhub(), hr);
  DisConnect();
  Wait();
  DebugBox(debugText, hr);
  Unadvise();
}

void CLinkhubTransfer::Abandon(const char* box) {
  DisConnect();
  Wait();
  if (box) ShowBox(box, m_command.Title());
  Unadvise();
}

}  // namespace kelcom
