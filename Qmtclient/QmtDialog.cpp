// Construction and destruction of the parameter window object, what the
// borrowed session asks of it, and the language property.
#include "Qmtclient/QmtDialog.h"

#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "inkwell/inkwell.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/qmtclient.h"
#include "common/Reg.h"
#include "platform/com/activation.h"
#include "platform/process/process.h"

namespace qmt {

CQmtDialog::CQmtDialog(ClientSession& session) : m_session(session), m_MenuTable(MainMenuTextTable()) {
  m_session.SetWindow(this);
  CreatePrintServer();
  ReadLanguageSetting();
  m_pCustomizeDlg = std::make_unique<CCustomizeDlg>();
}

CQmtDialog::~CQmtDialog() {
  m_pCustomizeDlg.reset();  // stores the customize flag
  if (m_pLanguage) m_pLanguage->CloseTextDatabase();
  m_session.SetWindow(nullptr);
}

void CQmtDialog::LatestReadStale() {
  // The open window's latest read is no longer what the relay holds.
  if (m_hWnd) EnableMenuItem(GetMenu(m_hWnd), ID_FILE_SAVELATESTREAD, MF_BYCOMMAND | MF_GRAYED);
}

void CQmtDialog::InstanceReplaced() {
  // The window shows what was read.
  if (m_pChangedValues) m_pChangedValues->clear();
  OnViewRefresh();
}

void CQmtDialog::CreatePrintServer() {
  HRESULT hr = CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject,
                                m_pPrintObject.PutVoid());
  if (SUCCEEDED(hr)) hr = m_pPrintObject->QueryInterface(IID_IDataObject, m_pPrintDataObject.PutVoid());
  if (FAILED(hr)) {
    m_pPrintObject = nullptr;
    m_pPrintDataObject = nullptr;
    LogFailure("CQmtDialog", "Could not get print server interface.");
    ShowError("Could not get print server interface.", IID_IQmtRun, hr);
  }
}

// --- Properties -------------------------------------------------------------

HRESULT CQmtDialog::get_Language(BSTR* value) {
  if (!value) return E_POINTER;
  // The language the text server offers.
  MakeTextServer();
  *value = m_session.Language().CopyOut();
  return S_OK;
}

HRESULT CQmtDialog::put_Language(BSTR value) {
  tqv::com::Bstr code = tqv::com::Bstr::Copy(value);
  // Before the text server is made the code is checked when it is made.
  if (m_pLanguage) ApplyLanguage(code, "putLanguage");
  else m_languagePut = true;
  StoreLanguage(code);
  m_session.SetLanguage(std::move(code));
  return S_OK;
}

void CQmtDialog::StoreLanguage(const tqv::com::Bstr& code) {
  CReg reg;
  LONG rc = reg.Open(kBaseKey);
  if (rc == 0) rc = reg.SetString(code.Ansi(), "Language");
  if (rc != 0) {
    LogFailure("putLanguage", "Registry entries for this application is corrupt.");
    ShowError("Registry entries for this application is corrupt.", GUID_NULL, SystemCode(rc));
  }
}

}  // namespace qmt
