/*
 * Sets up and tears down the module object. FinalConstruct makes a private temporary folder with
 * its log, aggregates the configuration object and points that object's read/write folder into the
 * private folder. It then creates the parameter database and the compare engine, and starts the
 * object closed. FinalRelease closes any open instance, gives up a live relay connection, then
 * drops the engine and finally the log. FindInterface answers the object's own interfaces and
 * hands IQmdConfig on to the aggregated inner object.
 */
#include "qmdvkx700/server/QmdVkx700Obj.h"

#include "outside/langserver/language_server.h"
#include "outside/linkhub/linkhub.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/fs/file_api.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/InstanceData.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/VirtualFlags.h"
#include "qmdvkx700/server/LogEntries.h"

namespace qmd {

namespace {
// Built-in texts of the module's string table.
constexpr char kLogFileName[] = "qmdserver.log";  // entry 104
// Joined to the temporary folder this gives the read/write folder, e.g. "C:\Temp\QMT\qmtcopy"; the
// temporary folder already ends in a backslash.
constexpr char kCopyFolderName[] = "qmtcopy";     // entry 105
}  // namespace

CQmdVkx700Obj::CQmdVkx700Obj() = default;

// The inner configuration object is held as a raw IUnknown carrying the one reference from
// CoCreateInstance, so it is released by hand here.
CQmdVkx700Obj::~CQmdVkx700Obj() {
  m_pLanguageServer = nullptr;
  m_pCommObj = nullptr;
  m_pRootStorage = nullptr;
  m_pTerminalSnapshot = nullptr;
  m_pCompareStorage = nullptr;
  m_pOptionFilesStorage = nullptr;
  m_pDatabase = nullptr;
  if (m_pInnerConfig) m_pInnerConfig->Release();
  m_pInnerConfig = nullptr;
}

HRESULT CQmdVkx700Obj::FinalConstruct() {
  char temp[MAX_PATH + 1] = {};
  // GetTempPathA answers 0 on failure and the needed size when the buffer is too small; both fall
  // back to "c:\". Example: "C:\Temp\" (n = 8) gives "C:\Temp\QMT\".
  DWORD n = GetTempPathA(sizeof temp, temp);
  m_tempFolder = (n == 0 || n >= sizeof temp) ? std::string("c:\\") : std::string(temp, n);
  m_tempFolder += "QMT\\";
  CreateDirectoryA(m_tempFolder.c_str(), nullptr);

  // The log is created before any step that can fail, because LogFailure writes through it.
  m_pLog = std::make_unique<CDebug>(m_tempFolder + kLogFileName);

  // Passing the controlling unknown makes the new object an aggregated inner object, and COM then
  // allows only IID_IUnknown to be asked for.
  HRESULT hr = CoCreateInstance(CLSID_QmdVkx700ConfigObj, ControllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&m_pInnerConfig));
  if (FAILED(hr)) {
    m_pInnerConfig = nullptr;
    LogFailure("FinalConstruct", "Failed to create inner configuration object.");
    return ReportError("Failed to create inner configuration object.", GUID_NULL, hr);
  }

  m_readWriteDir = m_tempFolder + kCopyFolderName;
  IQmdConfig* config = nullptr;
  hr = m_pInnerConfig->QueryInterface(IID_IQmdConfig, reinterpret_cast<void**>(&config));
  if (SUCCEEDED(hr)) {
    hr = config->put_ReadWriteDir(tqv::com::Bstr::FromAnsi(m_readWriteDir));
    config->Release();
  }
  if (FAILED(hr)) {
    LogFailure("FinalConstruct", "Failed to put read/write directory in configuration object.");
    return ReportError("Failed to put read/write directory in configuration object.", GUID_NULL, hr);
  }

  hr = CoCreateInstance(CLSID_ParamDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IParamDatabase, m_pDatabase.PutVoid());
  if (FAILED(hr)) {
    LogFailure("FinalConstruct", "Failed to create database object.");
    return ReportError("Failed to create database object.", IID_IQmdRun, hr);
  }

  // The engine gets raw pointers to the database and log, which is why FinalRelease resets it
  // before the log. Its errors are reported with IID_IQmdRun.
  m_pCompareEngine = std::make_unique<CCompareEngine>(
      m_pDatabase.Get(), m_pLog.get(),
      [this](HRESULT code, const std::string& text) { return ReportError(text, IID_IQmdRun, code); });

  m_accessLevel = -1;
  m_bOpen = false;
  m_transferMode = 0;
  return S_OK;
}

void CQmdVkx700Obj::FinalRelease() {
  // Close runs first, while the log and relay still exist for it to use.
  if (m_bOpen) Close();
  if (m_pRelay) {
    // The reporter is bound again so that failures during the release still set this object's
    // error information.
    m_pRelay->Comm().SetReporter([this](const std::string& text, REFIID iid, HRESULT code) {
      return ReportError(text, iid, code);
    });
    // A failed unadvise is logged and reported by the release; the
    // connection is given up all the same, and that is logged.
    if (m_pRelay->Comm().IsConnected()) {
      m_pRelay->Comm().ReleaseConnection();
      m_pLog->LogText(kConnectionReleasedEntry);
    }
    m_pRelay.reset();
  }
  m_pCommObj = nullptr;
  m_pCompareEngine.reset();
  // The log goes last, after everything that writes to it.
  m_pLog.reset();
}

void* CQmdVkx700Obj::FindInterface(REFIID iid) {
  if (iid == IID_ISupportErrorInfo) return As<ISupportErrorInfo>();
  if (iid == IID_IDataObject) return As<IDataObject>();
  if (iid == IID_ICommunicationSetup) return As<ICommunicationSetup, tqv::com::DispatchImpl<ICommunicationSetup>>();
  if (iid == IID_IQmdDebug) return As<IQmdDebug, tqv::com::DispatchImpl<IQmdDebug>>();
  if (iid == IID_IQmdRun || iid == IID_IDispatch) return As<IQmdRun, tqv::com::DispatchImpl<IQmdRun>>();
  // IQmdConfig is only answered while the inner object exists; a failed creation leaves it null.
  if (iid == IID_IQmdConfig && m_pInnerConfig) {
    void* p = nullptr;
    if (FAILED(m_pInnerConfig->QueryInterface(iid, &p))) return nullptr;
    // The inner object counted a reference on this object; the caller adds its own.
    static_cast<IUnknown*>(p)->Release();
    return p;
  }
  return nullptr;
}

HRESULT CQmdVkx700Obj::InterfaceSupportsErrorInfo(REFIID iid) {
  if (iid == IID_IQmdRun || iid == IID_IQmdConfig || iid == IID_IDataObject || iid == IID_ICommunicationSetup)
    return S_OK;
  return S_FALSE;
}

IClassFactory* NewModuleFactory() { return tqv::com::MakeClassFactory<CQmdVkx700Obj, false>(); }

}  // namespace qmd
