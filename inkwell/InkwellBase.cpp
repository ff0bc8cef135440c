// The print object: interfaces, the data exchange and the text server
// connection. PreparePrinter and Print are in InkwellPrepare.cpp and
// InkwellPrint.cpp.
#include "inkwell/InkwellBase.h"

#include "common/ExchangeFormat.h"
#include "common/Reg.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/PrintErrors.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/ui/ui.h"

namespace inkwell {
namespace {

// A QmtBase string value; a failure shows its box and gives "".
std::string BaseValue(CReg& base, bool open, const char* name, const char* failure) {
  std::string value;
  // When the key did not open, no query is made. The caller's key box is then followed by one box
  // per value, so a closed key shows three boxes on the first connection.
  if (!open || base.QueryString(value, name) != 0) {
    MessageBoxA(nullptr, failure, "", MB_OK | MB_ICONSTOP);
    return std::string();
  }
  return value;
}

}  // namespace

// IDispatch is answered with the IPrintObject pointer, because the dispatch implementation is
// built over IPrintObject.
void* CInkwellBase::FindInterface(REFIID iid) {
  // IUnknown, IPrintObject, IDispatch, ISupportErrorInfo, IDataObject.
  if (iid == IID_IPrintObject || iid == IID_IDispatch) return static_cast<IPrintObject*>(this);
  if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
  if (iid == IID_IDataObject) return static_cast<IDataObject*>(this);
  return nullptr;
}

// Only IPrintObject reports COM error information. Every other interface gets S_FALSE.
HRESULT CInkwellBase::InterfaceSupportsErrorInfo(REFIID iid) { return iid == IID_IPrintObject ? S_OK : S_FALSE; }

void CInkwellBase::FinalRelease() {
  // m_bTextServerReady is set even when the connection failed, so the pointer is checked as well
  // before closing the database.
  if (m_bTextServerReady && m_pTextServer) m_pTextServer->CloseTextDatabase();
  m_pHeaderStorage = nullptr;
  m_pTextServer = nullptr;
  m_pKeptStorage = nullptr;
}

HRESULT CInkwellBase::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) {
  // The storage is cleared first, so any failed SetData leaves none. PreparePrinter and Print then
  // stop in RequireKeptStorage with E_UNEXPECTED. The release flag is not used.
  m_pKeptStorage = nullptr;
  if (HRESULT hr = CheckExchangeFormat(format, false); hr != S_OK) return hr;
  if (!medium) return E_POINTER;
  if (medium->tymed != TYMED_ISTORAGE) return DV_E_TYMED;
  if (!medium->pstg) return E_POINTER;
  m_pKeptStorage = medium->pstg;
  return S_OK;
}

HRESULT CInkwellBase::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (HRESULT hr = CheckExchangeFormat(format, true); hr != S_OK) return hr;
  if (!medium) return E_POINTER;
  medium->pUnkForRelease = nullptr;
  // An unchanged header still gives S_OK, but with TYMED_NULL and no storage, so callers must
  // check tymed.
  if (!m_bHeaderChanged) {
    medium->tymed = TYMED_NULL;
    medium->pstg = nullptr;
    return S_OK;
  }
  // Every call replaces m_pHeaderStorage with a fresh storage built from the environment file as
  // it stands now. The caller gets its own reference through the AddRef below.
  if (HRESULT hr = CreateHeaderStorage(m_pHeaderStorage, IID_IPrintObject); FAILED(hr)) return hr;
  if (HRESULT hr = BuildPrintInfo(m_pHeaderStorage.Get(), m_strEnvironmentPath); FAILED(hr)) return hr;
  medium->tymed = TYMED_ISTORAGE;
  medium->pstg = m_pHeaderStorage.Get();
  medium->pstg->AddRef();
  return S_OK;
}

HRESULT CInkwellBase::RequireKeptStorage(const char* method) {
  if (m_pKeptStorage) return S_OK;
  // The method name ends the message, for example "No parameter data was handed over by SetData
  // before Print."
  return ReportError(E_UNEXPECTED,
                     std::string("No parameter data was handed over by SetData before ") + method + ".",
                     IID_IPrintObject);
}

void CInkwellBase::ConnectTextServer() {
  // m_bTextServerReady is set at the end whether or not creation succeeded, so a failed connection
  // is never retried. Later calls only set the language, and only when a pointer exists.
  if (!m_bTextServerReady) {
    HRESULT hr = CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                                  m_pTextServer.PutVoid());
    if (FAILED(hr) || !m_pTextServer) {
      // The pointer is reset on failure so that later code sees null and uses no server.
      m_pTextServer = nullptr;
      MessageBoxA(nullptr, "Could not get resource component interface", "Error", MB_OK | MB_ICONSTOP);
    } else {
      CReg base;
      const bool open = base.Open(kQmtBaseKey) == 0;
      if (!open) MessageBoxA(nullptr, "Error opening key", kQmtBaseKey, MB_OK | MB_ICONSTOP);
      const std::string language = BaseValue(base, open, "Language", "Could not read current language from registry");
      const std::string database = BaseValue(base, open, "ResourceDbPath", "Could not get database path from registry");
      // The database is opened before the language is set. When the open fails, no language is
      // set. An empty path from a failed registry read is still tried.
      if (FAILED(m_pTextServer->OpenTextDatabase(tqv::com::Bstr::FromAnsi(database)))) {
        MessageBoxA(nullptr, "Could not open database", "Error", MB_OK | MB_ICONSTOP);
      } else if (FAILED(m_pTextServer->SetLanguage(tqv::com::Bstr::FromAnsi(language)))) {
        MessageBoxA(nullptr, "Could not set current language", "Error", MB_OK | MB_ICONSTOP);
      }
    }
  } else if (m_pTextServer) {
    CReg base;
    const bool open = base.Open(kQmtBaseKey) == 0;
    if (!open) MessageBoxA(nullptr, "Error opening key", kQmtBaseKey, MB_OK | MB_ICONSTOP);
    const std::string language = BaseValue(base, open, "Language", "Could not read current language from registry");
    if (FAILED(m_pTextServer->SetLanguage(tqv::com::Bstr::FromAnsi(language))))
      MessageBoxA(nullptr, "Could not set current language", "Error", MB_OK | MB_ICONSTOP);
  }
  // Both tables are refilled on every call, with or without a text server.
  FillPrintDialogTexts(m_printDialogTexts);
  FillHeaderDialogTexts(m_headerDialogTexts);
  m_bTextServerReady = 1;
}

}  // namespace inkwell
