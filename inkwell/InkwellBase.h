#pragma once
// InkwellBase: the print object. The parameter tool client creates it in its
// own process, hands it a parameter storage tree by IDataObject::SetData,
// lets it run the print dialog (PreparePrinter), fetches the header
// information the user changed there (GetData), hands it the tree to print
// and calls Print. All work runs on the caller's thread; the dialogs are
// modal and printing is finished when Print returns.
//
// Failures return HRESULTs with COM error information (source the class's
// ProgID). Without a storage handed over, PreparePrinter and Print fail
// with E_UNEXPECTED and touch nothing.
#include <string>

#include "inkwell/DialogTexts.h"
#include "inkwell/PrintText.h"
#include "inkwell/PrinterSettings.h"
#include "inkwell/inkwell.h"
#include "outside/langserver/language_server.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"

namespace inkwell {

class CInkwellBase
    : public tqv::com::Object<ISupportErrorInfo, tqv::com::DispatchImpl<IPrintObject>, IDataObject> {
 public:
  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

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

  // IPrintObject
  HRESULT Print() override;
  HRESULT PrintSetup() override { return E_NOTIMPL; }
  HRESULT PreparePrinter(LONG groups, LONG* selection, LONG* buttonId) override;
  HRESULT SetEnvr() override { return E_NOTIMPL; }

 protected:
  void FinalRelease() override;
  void* FindInterface(REFIID iid) override;

 private:
  // Connects the text server the first time (boxes for what fails) and sets
  // its language every time; fills both text tables.
  void ConnectTextServer();
  HRESULT RequireKeptStorage(const char* method);
  HRESULT PrintOnPrinter(const std::string& layoutPath, const PrintOptions& options);
  HRESULT RunSetupDialog(LONG* selection, LONG* buttonId);

  DialogTextTable m_printDialogTexts{};
  DialogTextTable m_headerDialogTexts{};
  PrintChoices m_choices;  // m_setGroups, m_printQmtValues, m_printTerminalValues
  tqv::com::ComPtr<IStorage> m_pKeptStorage;
  tqv::com::ComPtr<ILanguageServer> m_pTextServer;
  tqv::com::ComPtr<IStorage> m_pHeaderStorage;
  std::string m_strEnvironmentPath;
  int m_bHeaderChanged = 0;
  int m_bTextServerReady = 0;
};

}  // namespace inkwell
