#pragma once
// CQmtClientObj: the class behind QmtClient.QmtClientObj (one apartment,
// class object for multiple use). It answers IQmtModules (also as its
// IDispatch), IQmtConfig and IQmtRun and forwards every method, arguments
// unchanged, to an operation of its session (ClientSession) or, for the
// methods that need the parameter window (Open, Print, the language), of
// its window object, which borrows the session. It makes both when it is
// constructed and destroys them when it is released. It sets no error
// information: the operations show their failures in message boxes and
// return the codes.
//
// While the object's window is open (inside Open), calls arrive from within
// its modal loop and are forwarded all the same: the operations keep the
// window's state and refuse only what would remove or replace the window's
// instance (ClientSession::RefuseWhileWindowOpen).
#include <memory>

#include "Qmtclient/ClientSession.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/qmtclient.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"

namespace qmt {

class CQmtClientObj : public tqv::com::Object<tqv::com::DispatchImpl<IQmtModules>, tqv::com::DispatchImpl<IQmtConfig>,
                                              tqv::com::DispatchImpl<IQmtRun>> {
 public:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  // IQmtModules
  HRESULT GetListOfModules(BSTR pwcsServerAddress, VARIANT* pvtModules) override;
  // IQmtConfig
  HRESULT CreateInstance(BSTR pwcsID, BSTR pwcsName, BSTR pwcsModule, BSTR pwcsLanguage) override;
  HRESULT DeleteInstance(BSTR pwcsID, BSTR pwcsModule) override;
  HRESULT CheckInstanceExistence(BSTR pwcsID, BSTR pwcsModule, LONG* pRes) override;
  HRESULT get_ServerName(BSTR* pVal) override;
  HRESULT put_ServerName(BSTR newVal) override;
  // IQmtRun
  HRESULT ElementHasParameters(BSTR pwcsInstID, BSTR pwcsElemID, BSTR pwcsModule, LONG* pRes) override;
  HRESULT Open(BSTR pwcsInstID, BSTR pwcsElemID, BSTR pwcsModule, BSTR pwcsExtPath, BSTR pwcsUser,
               LONG lAccessLevel) override;
  HRESULT WriteToTerminal(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsUser, LONG lAccessLevel) override;
  HRESULT Print(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsExtPath, LONG lAccessLevel) override;
  HRESULT Cut(BSTR pwcsInstID, BSTR pwcsModule) override;
  HRESULT Copy(BSTR pwcsInstID, BSTR pwcsModule) override;
  HRESULT Paste(BSTR pwcsInstID, BSTR pwcsModule) override;
  HRESULT get_Language(BSTR* pVal) override;
  HRESULT put_Language(BSTR newVal) override;
  HRESULT get_ServerAddress(BSTR* pVal) override;
  HRESULT put_ServerAddress(BSTR newVal) override;
  HRESULT get_CommSetup(LONG* pVal) override;
  HRESULT put_CommSetup(LONG newVal) override;
  HRESULT Compress(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsPath, LONG bCompress) override;
  HRESULT Template(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsName, BSTR pwcsDescr, LONG bOpen) override;
  HRESULT GetListOfFBs(BSTR pwcsID, BSTR pwcsModule, VARIANT* pvtFunctionBlocks) override;
  HRESULT get_NavigationEnvironment(BSTR* pVal) override;
  HRESULT put_NavigationEnvironment(BSTR newVal) override;
  HRESULT ReadFromTerminal(BSTR pwcsInstID, BSTR pwcsModule, BSTR pwcsUser, LONG lAccessLevel) override;
  HRESULT get_OPCPath(BSTR* pVal) override;
  HRESULT put_OPCPath(BSTR newVal) override;

  // The object's session and window (tests look at their state).
  ClientSession* Session() const { return m_pSession.get(); }
  CQmtDialog* Dialog() const { return m_pDialog.get(); }

 private:
  std::unique_ptr<ClientSession> m_pSession;
  std::unique_ptr<CQmtDialog> m_pDialog;
};

// A new class factory of the class (one reference for the caller).
IClassFactory* NewClientFactory();

}  // namespace qmt
