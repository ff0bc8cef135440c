// Operations called while the object's window is open: they run inside the
// window's modal loop, on module objects, a root storage and records of
// their own; the window's are kept aside and put back. A call that would
// remove or replace the instance the window shows is refused.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"

namespace qmt {

// What an operation would replace: the window's connections to the module,
// the root storage with the note of what it holds, the records and the
// latest read.
struct CQmtDialog::WindowStateKeeper::Kept {
  tqv::com::ComPtr<IQmdDebug> debug;
  tqv::com::ComPtr<IDataObject> data;
  tqv::com::ComPtr<IQmdRun> run;
  tqv::com::ComPtr<IQmdConfig> config;
  tqv::com::ComPtr<IDataObject> localData;
  tqv::com::ComPtr<IQmdRun> localRun;
  tqv::com::ComPtr<IQmdConfig> localConfig;
  tqv::com::ComPtr<IStorage> root;
  DWORD rootType = 0;
  std::u16string rootElement;
  CInstanceInfo instance;
  CElementInfo element;
  std::u16string lastReadId;
  long lastReadAmount = 0;
};

CQmtDialog::WindowStateKeeper::WindowStateKeeper(CQmtDialog& dialog) : m_dialog(dialog) {
  if (!dialog.IsWindowOpen()) return;
  CQmtDialog& d = dialog;
  m_kept = std::make_unique<Kept>(Kept{d.m_pQmdDebug, d.m_pDataObject, d.m_pQmdRun, d.m_pQmdConfig,
                                       d.m_pLocalDataObject, d.m_pLocalQmdRun, d.m_pLocalQmdConfig,
                                       d.m_pRootStorage, d.m_RootType, d.m_RootElement, d.m_InstanceInfo,
                                       d.m_ElementInfo, d.m_LastReadId, d.m_LastReadAmount});
  ++d.m_besideWindow;
}

CQmtDialog::WindowStateKeeper::~WindowStateKeeper() {
  if (!m_kept) return;
  CQmtDialog& d = m_dialog;
  Kept& k = *m_kept;
  // The operation's module objects end here (nothing else holds them).
  d.m_pQmdDebug = std::move(k.debug);
  d.m_pDataObject = std::move(k.data);
  d.m_pQmdRun = std::move(k.run);
  d.m_pQmdConfig = std::move(k.config);
  d.m_pLocalDataObject = std::move(k.localData);
  d.m_pLocalQmdRun = std::move(k.localRun);
  d.m_pLocalQmdConfig = std::move(k.localConfig);
  d.m_pRootStorage = std::move(k.root);
  d.m_RootType = k.rootType;
  d.m_RootElement = std::move(k.rootElement);
  d.m_InstanceInfo = k.instance;
  d.m_ElementInfo = k.element;
  d.m_LastReadId = std::move(k.lastReadId);
  d.m_LastReadAmount = k.lastReadAmount;
  --d.m_besideWindow;
}

HRESULT CQmtDialog::RefuseWhileWindowOpen(const char* method, BSTR instanceId) {
  if (!IsWindowOpen()) return S_OK;
  std::string message;
  if (!instanceId) {
    message = "The parameter window of this object is already open.";
  } else if (tqv::text::EqualsNoCase(tqv::com::BstrView(instanceId), std::u16string_view(m_WindowInstance))) {
    message = tqv::log::FormatChecked("Instance %s is open in the parameter window.", Ansi(instanceId));
  } else {
    return S_OK;
  }
  m_pDebug->Log("%s:\tRefused: %s", std::string(method), message);
  return ShowError(message, GUID_NULL, kInstanceInUse);
}

}  // namespace qmt
