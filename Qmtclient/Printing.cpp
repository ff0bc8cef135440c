// The printing hand-over to the print server: the station, bay and terminal
// words of the page headers (StationBayTerminal in the print server's key),
// the parameter storage with its print information handed to the print
// object, and the three print paths (File Print with the print server's
// dialog, the tool bar's Print, IQmtRun Print).
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/qmtclient.h"
#include "common/Reg.h"

namespace qmt {

namespace {

constexpr char kPrintKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint\\Print";
constexpr char kTitleSuffix[] = " - Qumetra";
// Icons of status pane 6 while a job is handed over and afterwards.
constexpr int kPrintingIcon = 260;
constexpr int kPrintedIcon = 262;
constexpr int kPrintPane = 6;


}  // namespace

std::string StationBayTerminal(std::string title) {
  // The window's title is the external path, " - " and the tool's name; the
  // path may hold blanks, so the whole path counts.
  const size_t suffix = sizeof kTitleSuffix - 1;
  if (title.size() >= suffix && title.compare(title.size() - suffix, suffix, kTitleSuffix) == 0)
    title.resize(title.size() - suffix);
  const char separator = title.find('/') != std::string::npos ? '/' : '\\';
  for (char& c : title)
    if (c == separator) c = ' ';
  return title;
}

void CQmtDialog::WriteStationBayTerminal() {
  std::string title;
  if (m_hWnd && !BesideWindow()) {
    char text[512] = {};
    GetWindowTextA(m_hWnd, text, sizeof text);
    title = text;
  } else {
    // Without a window (IQmtRun Print, also beside an open one) the title it would have.
    title = Ansi(InstanceInfo().ExternalPath()) + kTitleSuffix;
  }
  const std::string value = StationBayTerminal(title);
  // The print server reads the value on every print: a missing key is made,
  // so that it never prints a stale or empty station.
  CReg key;
  LONG rc = key.Create(kPrintKey);
  if (rc == 0) rc = key.SetString(value, "StationBayTerminal");
  if (rc != 0)
    Log().Log("WriteStationBayTerminal:\tWARNING --> Failed to write StationBayTerminal, lRes=%i",
              static_cast<int>(rc));
}

HRESULT CQmtDialog::PrintElement(long scope) {
  if (m_bInitialized && !BesideWindow()) m_wndStatusBar.SetPaneIcon(kPrintPane, kPrintingIcon);
  if (!m_pPrintObject || !m_pPrintDataObject)
    return ShowError("Could not get print server interface.", IID_IQmtRun, E_NOINTERFACE);
  const std::u16string id = scope == 1 ? InstanceInfo().InstanceID() : ElementInfo().ElementID();
  HRESULT hr = GetElement(kSelParameters, &id, InstanceInfo().GetPrintDepth());
  if (FAILED(hr)) return hr;
  const std::u16string info(InstanceInfo().GetPrintInfo().View());
  if (FAILED(hr = m_session.AddStream(m_session.RootStorage(), u"PrintInfo", &info))) return hr;
  m_session.RootStorageChanged();  // the root storage holds the print information as well
  hr = SetStorageData(m_pPrintDataObject.Get(), m_session.RootStorage());
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_pPrintDataObject.Get(), hr);
  hr = m_pPrintObject->Print();
  if (FAILED(hr)) return ShowComponentError(IID_IPrintObject, m_pPrintObject.Get(), hr);
  if (m_bInitialized && !BesideWindow()) m_wndStatusBar.SetPaneIcon(kPrintPane, kPrintedIcon);
  return 0;
}

void CQmtDialog::OnFilePrint() {
  WriteStationBayTerminal();
  if (!QuerySaveChanges()) return;
  if (!m_pPrintObject || !m_pPrintDataObject) {
    ShowError("Could not get print server interface.", IID_IQmtRun, E_NOINTERFACE);
    return;
  }
  HRESULT hr = m_session.CreateRootStorage();
  const std::u16string info(InstanceInfo().GetPrintInfo().View());
  if (FAILED(hr) || FAILED(m_session.AddStream(m_session.RootStorage(), u"PrintInfo", &info))) return;
  m_session.RootStorageChanged();
  hr = SetStorageData(m_pPrintDataObject.Get(), m_session.RootStorage());
  if (FAILED(hr)) {
    ShowComponentError(IID_IDataObject, m_pPrintDataObject.Get(), hr);
    return;
  }
  LONG selection = 0, button = 0;
  hr = m_pPrintObject->PreparePrinter(InstanceInfo().GetNumberOfSettingGroups(), &selection, &button);
  if (FAILED(hr)) {
    ShowComponentError(IID_IPrintObject, m_pPrintObject.Get(), hr);
    return;
  }
  // Print header information changed in the print dialog goes to both module objects.
  FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
  ReceivedMedium received;
  hr = m_pPrintDataObject->GetData(&format, &received.medium);
  if (SUCCEEDED(hr) && received.medium.tymed == TYMED_ISTORAGE && received.medium.pstg) {
    const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
    for (const ModuleObject* m : {&m_session.Remote(), &m_session.Local()}) {
      hr = m->run->SelectData(kSelPrintInfo, id.Get(), 0);
      if (FAILED(hr)) {
        ShowComponentError(IID_IQmdRun, m->run.Get(), hr);
        return;
      }
      hr = SetStorageData(m->data.Get(), received.medium.pstg);
      if (FAILED(hr)) {
        ShowComponentError(IID_IDataObject, m->data.Get(), hr);
        return;
      }
    }
    if (FAILED(m_session.GetInstanceInfo(InstanceInfo().InstanceID()))) return;
  } else if (FAILED(hr)) {
    ShowComponentError(IID_IDataObject, m_pPrintDataObject.Get(), hr);
    return;
  }
  if (button != 1) return;
  if (m_hWnd) UpdateWindow(m_hWnd);
  WaitCursor();
  PrintElement(selection);
}

void CQmtDialog::OnToolbarPrint() {
  if (!QuerySaveChanges()) return;
  WaitCursor();
  WriteStationBayTerminal();
  PrintElement(0);
}

HRESULT CQmtDialog::Print(BSTR instanceId, BSTR module, BSTR externalPath, LONG accessLevel) {
  const ClientSession::StateKeeper kept(m_session);
  HRESULT hr = m_session.PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  InstanceInfo().SetExternalPath(tqv::com::BstrView(externalPath));
  InstanceInfo().SetAccessLevel(accessLevel);
  if (FAILED(hr = m_session.GetInstanceInfo(tqv::com::BstrView(instanceId)))) return hr;
  WriteStationBayTerminal();
  hr = PrintElement(1);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace qmt
