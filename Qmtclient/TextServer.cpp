// The resource text server: made at its first need, its database opened and
// the language set; texts by number for the window and the boxes.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "common/Reg.h"
#include "platform/com/activation.h"

namespace qmt {

HRESULT CQmtDialog::getLanguageAndDatabase(std::u16string* language, std::string* databasePath) {
  CReg reg;
  auto fail = [&](const char* message, LONG rc) {
    LogFailure("getLanguageAndDatabase", message);
    return ShowError(message, GUID_NULL, SystemCode(rc));
  };
  LONG rc = reg.Open(kBaseKey);
  if (rc != 0) return fail("Failed to open QMT base key.", rc);
  std::string value;
  if ((rc = reg.QueryString(value, "Language")) != 0) return fail("Could not read current language from registry.", rc);
  *language = Wide(value);
  if ((rc = reg.QueryString(*databasePath, "ResourceDbPath")) != 0)
    return fail("Could not get database path from registry.", rc);
  return S_OK;
}

void CQmtDialog::ReadLanguageSetting() {
  CReg reg;
  std::string value;
  if (reg.Open(kBaseKey) == 0 && reg.QueryString(value, "Language") == 0)
    m_session.SetLanguage(tqv::com::Bstr(Wide(value)));
}

void CQmtDialog::MakeTextServer() {
  if (m_textServerAsked) return;
  m_textServerAsked = true;
  // Reports its own failures; the object goes on without a text server.
  CreateLanguageInterface();
}

HRESULT CQmtDialog::CreateLanguageInterface() {
  HRESULT hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                m_pLanguage.PutVoid());
  if (FAILED(hr)) {
    m_pLanguage = nullptr;
    LogFailure("CreateLanguageInterface", "Could not get resource component interface.");
    return ShowError("Could not get resource component interface.", IID_ILanguageServer, hr);
  }
  std::u16string language;
  std::string database;
  if (FAILED(hr = getLanguageAndDatabase(&language, &database))) return hr;
  // The language read as the object was made, or put since, is the one it
  // gets.
  if (!m_session.Language().Get()) m_session.SetLanguage(tqv::com::Bstr(language));
  if (FAILED(hr = m_pLanguage->OpenTextDatabase(tqv::com::Bstr::FromAnsi(database).Get()))) {
    LogFailure("CreateLanguageInterface", "Could not open database.");
    return ShowError("Could not open database.", IID_ILanguageServer, hr);
  }
  tqv::com::Bstr code(m_session.Language().View());
  ApplyLanguage(code, "CreateLanguageInterface");
  // A language put meanwhile that the server does not offer is stored as
  // the put would have stored it.
  if (m_languagePut && code.View() != m_session.Language().View()) StoreLanguage(code);
  m_session.SetLanguage(std::move(code));
  return S_OK;
}

void CQmtDialog::ApplyLanguage(tqv::com::Bstr& code, const char* method) {
  if (!m_pLanguage) return;
  const HRESULT answer = m_pLanguage->SetLanguage(code.Get());
  if (answer == kLanguageNotOffered) {
    code = tqv::com::Bstr(u"en");
  } else if (FAILED(answer)) {
    LogFailure(method, "Could not set current language.");
    ShowError("Could not set current language.", GUID_NULL, SystemCode(answer));
  }
}

ILanguageServer* CQmtDialog::TextServer() {
  MakeTextServer();
  return m_pLanguage.Get();
}

bool CQmtDialog::GetText(long number, std::u16string* text) {
  if (!TextServer()) return false;
  BSTR got = nullptr;
  if (FAILED(m_pLanguage->GetText(number, &got))) {
    SysFreeString(got);
    return false;
  }
  *text = std::u16string(tqv::com::BstrView(got));
  SysFreeString(got);
  return true;
}

}  // namespace qmt
