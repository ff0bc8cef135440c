#pragma once
// CommObj: Linkpane's one class. The communication manager hands it the
// settings storage of a terminal (IDataObject::SetData), lets the user edit
// the settings in the setup dialog and takes them back (GetData); it also
// drives the progress window, message box and debug window around a
// transfer. The object holds one set of settings, its working copy of the
// storage (from one SetData to the next), the access right, the text server
// (may be missing: only the setup dialog needs it) and its two windows.
// Every call arrives on the server's single apartment thread.
#include "Linkpn/CommSettings.h"
#include "Linkpn/DebugDlg.h"
#include "Linkpn/ProgDlg.h"
#include "Linkpn/linkpane.h"
#include "outside/langserver/language_server.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/storage/storage_interfaces.h"

namespace linkpane {

using CommObjBase =
    tqv::com::Object<tqv::com::DispatchImpl<ILinkpaneSetup>, tqv::com::DispatchImpl<ICommunicationProgress>,
                     tqv::com::DispatchImpl<IMsgBox>, tqv::com::DispatchImpl<IDebugDlg>, IDataObject, ISupportErrorInfo>;

class CommObj : public CommObjBase {
 public:
  // The object model's maker, which the progress window's Create would hide.
  using CommObjBase::Create;

  HRESULT FinalConstruct() override;
  void FinalRelease() override;

  // ICommunicationSetup
  HRESULT ShowCommunicationSetupDialog(BSTR language) override;
  HRESULT put_AccessRight(LONG value) override;

  // ICommunicationProgress
  HRESULT StepIt() override;
  HRESULT SetRange(LONG lower, LONG upper) override;
  HRESULT SetStep(LONG step) override;
  HRESULT Create() override;
  HRESULT Close() override;
  HRESULT SetStatus(BSTR* status) override;
  HRESULT SetDlgTitle(BSTR* title) override;
  HRESULT SetPos(LONG amount) override;

  // IMsgBox: the result is the pressed button.
  HRESULT MsgBox(BSTR caption, BSTR text, UINT type, BSTR lang) override;

  // IDebugDlg
  HRESULT AddString(BSTR text) override;
  HRESULT CloseDebugDlg() override;
  HRESULT CreateDebugDlg() override;
  HRESULT ShowDebugDlg(LONG cmdShow) override;

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // For tests in the same process.
  CommSettings& Settings() { return settings_; }
  bool HasTextServer() const { return texts_.Get() != nullptr; }
  HWND ProgressHwnd() const { return progress_.hwnd(); }
  HWND DebugHwnd() const { return debug_.hwnd(); }

 private:
  void ConnectTextServer();

  CommSettings settings_;
  tqv::com::ComPtr<IStorage> workingCopy_;
  tqv::com::ComPtr<ILanguageServer> texts_;
  ProgressWindow progress_;
  DebugWindow debug_;
};

// A factory for CommObj (one reference for the caller).
IClassFactory* NewCommObjFactory();

}  // namespace linkpane
