/*
 * Each interface method hands its arguments straight to the session or, for Open, Print and the
 * Language property, to the window object, and returns that object's result as it is.
 * FinalConstruct makes the session first and then the window around a reference to it.
 * FinalRelease destroys them in the opposite order, so the window never outlives the session it
 * borrows. Both pointers are used without a null check, so every method expects FinalConstruct to
 * have run. ServerName is a second name for ServerAddress, and NewClientFactory makes the class
 * object through the platform's class-factory template.
 */
#include "Qmtclient/qmtclientobj.h"

namespace qmt {

HRESULT CQmtClientObj::FinalConstruct() {
  m_pSession = std::make_unique<ClientSession>();
  // The window object takes the session by reference, which is why the session has to be made
  // first.
  m_pDialog = std::make_unique<CQmtDialog>(*m_pSession);
  return S_OK;
}

void CQmtClientObj::FinalRelease() {
  // The window is reset before the session because it holds a reference to it; in the other order
  // the window's destructor would run against a destroyed session.
  m_pDialog.reset();
  m_pSession.reset();
}

HRESULT CQmtClientObj::GetListOfModules(BSTR pwcsServerAddress, VARIANT* pvtModules) {
  return m_pSession->GetListOfModules(pwcsServerAddress, pvtModules);
}

// The fourth argument is not passed on. The language used is the session's, which put_Language on
// the window object sets.
HRESULT CQmtClientObj::CreateInstance(BSTR pwcsID, BSTR pwcsName, BSTR pwcsModule, BSTR) {
  // The instance gets the client's current language.
  return m_pSession->CreateInstance(pwcsID, pwcsName, pwcsModule);
}

HRESULT CQmtClientObj::DeleteInstance(BSTR pwcsID, BSTR pwcsModule) {
  return m_pSession->DeleteInstance(pwcsID, pwcsModule);
}

HRESULT CQmtClientObj::CheckInstanceExistence(BSTR pwcsID, BSTR pwcsModule, LONG* pRes) {
  return m_pSession->CheckInstanceExistence(pwcsID, pwcsModule, pRes);
}

// ServerName and ServerAddress are one value: both the getter and the setter go through the
// ServerAddress methods, so the two properties can never differ.
HRESULT CQmtClientObj::get_ServerName(BSTR* pVal) { return get_ServerAddress(pVal); }

HRESULT CQmtClientObj::put_ServerName(BSTR newVal) { return put_ServerAddress(newVal); }

HRESULT CQmtClientObj::ElementHasParameters(BSTR pwcsInstID, BSTR pwcsElemID, BSTR pwcsModule, LONG* pRes) {
  return m_pSession->ElementHasParameters(pwcsInstID, pwcsElemID, pwcsModule, pRes);
}

HRESULT CQmtClientObj::Open(BSTR pwcsInstID, BSTR pwcsElemID, BSTR pwcsModule, BSTR pwcsExtPath, BSTR pwcsUser,
                            LONG lAccessLevel) {
  // Open goes to the window object because it shows the parameter window, and it returns only when
  // that window closes.
  return m_pDialog->Open(pwcsInstID, pwcsElemID, pwcsModule, pwcsExtPath, pwcsUser, lAccessLevel);
}

HRESULT CQmtClientObj::WriteToTerminal(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsUser, LONG lAccessLevel) {
  return m_pSession->WriteToTerminal(pwcsInstID, pwcsModule, pwcsUser, lAccessLevel);
}

HRESULT CQmtClientObj::Print(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsExtPath, LONG lAccessLevel) {
  // Print also goes through the window object, not the session.
  return m_pDialog->Print(pwcsInstID, pwcsModule, pwcsExtPath, lAccessLevel);
}

HRESULT CQmtClientObj::Cut(BSTR pwcsInstID, BSTR pwcsModule) {
  return m_pSession->Cut(pwcsInstID, pwcsModule);
}

HRESULT CQmtClientObj::Copy(BSTR pwcsInstID, BSTR pwcsModule) {
  return m_pSession->Copy(pwcsInstID, pwcsModule);
}

HRESULT CQmtClientObj::Paste(BSTR pwcsInstID, BSTR pwcsModule) {
  return m_pSession->Paste(pwcsInstID, pwcsModule);
}

// The language property lives on the window object, which passes what it is set to on to the
// session.
HRESULT CQmtClientObj::get_Language(BSTR* pVal) { return m_pDialog->get_Language(pVal); }

HRESULT CQmtClientObj::put_Language(BSTR newVal) {
  return m_pDialog->put_Language(newVal);
}

HRESULT CQmtClientObj::get_ServerAddress(BSTR* pVal) { return m_pSession->get_ServerAddress(pVal); }

HRESULT CQmtClientObj::put_ServerAddress(BSTR newVal) {
  return m_pSession->put_ServerAddress(newVal);
}

HRESULT CQmtClientObj::get_CommSetup(LONG* pVal) { return m_pSession->get_CommSetup(pVal); }

HRESULT CQmtClientObj::put_CommSetup(LONG newVal) {
  return m_pSession->put_CommSetup(newVal);
}

HRESULT CQmtClientObj::Compress(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsPath, LONG bCompress) {
  return m_pSession->Compress(pwcsInstID, pwcsModule, pwcsPath, bCompress);
}

HRESULT CQmtClientObj::Template(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsName, BSTR pwcsDescr, LONG bOpen) {
  return m_pSession->Template(pwcsInstID, pwcsModule, pwcsName, pwcsDescr, bOpen);
}

HRESULT CQmtClientObj::GetListOfFBs(BSTR pwcsID, BSTR pwcsModule, VARIANT* pvtFunctionBlocks) {
  return m_pSession->GetListOfFBs(pwcsID, pwcsModule, pvtFunctionBlocks);
}

HRESULT CQmtClientObj::get_NavigationEnvironment(BSTR* pVal) { return m_pSession->get_NavigationEnvironment(pVal); }

HRESULT CQmtClientObj::put_NavigationEnvironment(BSTR newVal) {
  return m_pSession->put_NavigationEnvironment(newVal);
}

HRESULT CQmtClientObj::ReadFromTerminal(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsUser, LONG lAccessLevel) {
  return m_pSession->ReadFromTerminal(pwcsInstID, pwcsModule, pwcsUser, lAccessLevel);
}

HRESULT CQmtClientObj::get_OPCPath(BSTR* pVal) { return m_pSession->get_OPCPath(pVal); }

HRESULT CQmtClientObj::put_OPCPath(BSTR newVal) {
  return m_pSession->put_OPCPath(newVal);
}

IClassFactory* NewClientFactory() { return tqv::com::MakeClassFactory<CQmtClientObj, false>(); }

}  // namespace qmt
