/*
 * Implements the automation object as an IDispatch that offers no type information, no names and
 * no members. Its construction and final release tell the dialog found through TheDialog that a
 * client is attached or gone. The file also supplies its class factory and its registration as an
 * unversioned, programmable local server.
 */
#include "blockseek/AutoProxy.h"

#include "blockseek/BlockseekDlg.h"

namespace blockseek {

HRESULT CBlockseekDlgAutoProxy::FinalConstruct() {
  // With no dialog at this point, the proxy stays unlinked, and S_OK is still returned.
  if (CBlockseekDlg* dialog = TheDialog()) dialog->SetProxy(this);
  return S_OK;
}

void CBlockseekDlgAutoProxy::FinalRelease() {
  if (CBlockseekDlg* dialog = TheDialog()) dialog->ProxyReleased();
}

HRESULT CBlockseekDlgAutoProxy::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CBlockseekDlgAutoProxy::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CBlockseekDlgAutoProxy::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  // Each requested name is marked unknown before failing; with a null ids array nothing is
  // written.
  for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT CBlockseekDlgAutoProxy::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

IClassFactory* NewProxyFactory() { return tqv::com::MakeClassFactory<CBlockseekDlgAutoProxy, false>(); }

tqv::com::ClassRegistration BlockseekRegistration(const std::string& serverPath) {
  return tqv::com::DescribeClass("Blockseek", "Application", CLSID_BlockseekApplication)
      .Unversioned()
      .LocalServer()
      .Programmable()
      .ServerPath(serverPath);
}

}  // namespace blockseek
