#pragma once
// CBlockseekDlgAutoProxy: the automation object "Blockseek.Application", an
// IDispatch without methods or properties. Creating it links it to the
// dialog (so closing the dialog only hides it); its final release unlinks
// it and lets the application end.
#include <string>

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/registration.h"

namespace blockseek {

// {B5DC3C91-3D29-11D4-994F-00508B79ED8B}
inline constexpr GUID CLSID_BlockseekApplication = {
    0xB5DC3C91, 0x3D29, 0x11D4, {0x99, 0x4F, 0x00, 0x50, 0x8B, 0x79, 0xED, 0x8B}};
inline constexpr char kProgId[] = "Blockseek.Application";

class CBlockseekDlgAutoProxy : public tqv::com::Object<IDispatch> {
 public:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
};

IClassFactory* NewProxyFactory();
tqv::com::ClassRegistration BlockseekRegistration(const std::string& serverPath);

}  // namespace blockseek
