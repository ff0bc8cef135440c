#pragma once
// CQmdVkx700Obj: the module object of the relay parameter module. A client
// opens one terminal instance in it, chooses data with a data selection and
// exchanges the instance's data as storage trees through IDataObject. The
// object aggregates the configuration object QmdVkx700ConfigObj, so it also
// answers IQmdConfig.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Debug.h"
#include "outside/paramdb/param_database.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "qmdvkx700/CompareEngine.h"
#include "qmdvkx700/RelayTransfer.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"

struct ILanguageServer;
struct ILinkhub;

namespace qmd {

class CInstanceData;
class CValueFile;
class CVirtualFlags;

// The module's own failure codes (N - 100000).
inline constexpr HRESULT kTemplateFolderFailed = -98998;
inline constexpr HRESULT kNotTransferable = -98997;
inline constexpr HRESULT kWrongAnswerForm = -98996;
inline constexpr HRESULT kOpenState = -98995;
inline constexpr HRESULT kNotSupported = -98994;
inline constexpr HRESULT kTerminalOccupied = -98992;

// Data selection types (a bit set).
inline constexpr DWORD kSelInstanceInfo = 1;
inline constexpr DWORD kSelElement = 4;
inline constexpr DWORD kSelParameters = 6;
inline constexpr DWORD kSelFlags = 8;
inline constexpr DWORD kSelInstanceCopy = 16;
inline constexpr DWORD kSelTemplates = 32;
inline constexpr DWORD kSelTemplateInsert = 96;
inline constexpr DWORD kSelTemplateStore = 160;
inline constexpr DWORD kSelElementLocation = 256;
inline constexpr DWORD kSelFunctionBlocks = 512;
inline constexpr DWORD kSelPrintInfo = 1024;
inline constexpr DWORD kSelOptionFiles = 0x8000;
inline constexpr DWORD kSelCompareResult = 0x10000;

// The amount that asks for the whole terminal.
inline constexpr long kWholeTerminal = 101;

// The current data selection.
class CDataSelection {
 public:
  virtual ~CDataSelection() = default;
  // True when every bit of mask is set in the type.
  bool IsType(DWORD mask) const { return (m_type & mask) == mask; }

  DWORD m_type = 0;
  tqv::com::Bstr m_id{u""};
  long m_amount = 0;
};

class CQmdVkx700Obj : public tqv::com::Object<ISupportErrorInfo, IDataObject, tqv::com::DispatchImpl<ICommunicationSetup>,
                                              tqv::com::DispatchImpl<IQmdRun>, tqv::com::DispatchImpl<IQmdDebug>> {
 public:
  static constexpr const char* kProgId = "QmdVkx700.QmdVkx700Obj.1";

  CQmdVkx700Obj();
  ~CQmdVkx700Obj() override;

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL fRelease) override;
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // ICommunicationSetup
  HRESULT ShowDialog(BSTR pwcsInstID) override;

  // IQmdRun
  HRESULT Open(BSTR pwcsInstID, BSTR pwcsCallerAddress) override;
  HRESULT Close() override;
  HRESULT SelectData(ULONG dwType, BSTR pwcsID, LONG lAmount) override;
  HRESULT get_ParameterSet(LONG* pVal) override;
  HRESULT put_ParameterSet(LONG newVal) override;
  HRESULT get_Language(BSTR* pVal) override;
  HRESULT put_Language(BSTR newVal) override;
  HRESULT get_AccessLevel(LONG* pVal) override;
  HRESULT put_AccessLevel(LONG newVal) override;
  HRESULT WriteData() override;
  HRESULT ReadData(LONG bUpdate) override;
  HRESULT Copy(LONG lSource, LONG lDest) override;
  HRESULT get_InstanceName(BSTR* pVal) override;
  HRESULT put_InstanceName(BSTR newVal) override;
  HRESULT get_NavigationEnvironment(BSTR* pVal) override;
  HRESULT put_NavigationEnvironment(BSTR newVal) override;
  HRESULT ProcessData(UINT iSelection, BSTR pwcsID) override;
  HRESULT get_OPCPath(BSTR* pVal) override;
  HRESULT put_OPCPath(BSTR newVal) override;
  HRESULT get_AmpereLevel(BSTR* pVal) override;
  HRESULT put_AmpereLevel(BSTR newVal) override;

  // IQmdDebug
  HRESULT put_DebugMode(LONG newVal) override;

  // Tree builders (element and parameter trees).
  HRESULT WriteElementData();
  // The tree of one element below the root storage (steps 3-6 of the build).
  HRESULT WriteElementTree(const std::u16string& elementId);
  HRESULT WriteElementInfo(IStorage* storage, const std::u16string& elementId);
  HRESULT AttachElements(IStorage* storage, const VARIANT& children, long depth);
  HRESULT AttachParameters(IStorage* storage, const VARIANT& list);
  // The Messenger's progress window while a large tree is built (not for
  // the "TQV710" and "WEB" environments); shown once, stepped, ended.
  HRESULT StartTreeProgress(long range);
  void StepTreeProgress();
  void EndTreeProgress();

  // The folders of this object.
  const std::string& TempFolder() const { return m_tempFolder; }
  const std::string& ReadWriteFolder() const { return m_readWriteDir; }
  // The storage handed out by the last GetData or taken by the last SetData.
  IStorage* RootStorage() const { return m_pRootStorage.Get(); }

 protected:
  HRESULT FinalConstruct() override;
  void FinalRelease() override;
  void* FindInterface(REFIID iid) override;

 private:
  // Error reporting: log entry, error information with the ProgID as
  // source, the code (DISP_E_EXCEPTION for 0).
  HRESULT ReportError(const std::string& text, REFIID iid, HRESULT code);
  // The failure entry "FAILED -->" with method and message.
  void LogFailure(const char* method, const std::string& message);
  // "Server is not open." unless an instance is open.
  HRESULT RequireOpen();
  // RequireOpen, and the instance's value and option files loaded again when
  // another object or program saved them since this object loaded them (not
  // while an exchange with the terminal runs): what this object hands out,
  // saves or sends to the terminal builds on what the files hold now.
  HRESULT RequireCurrentInstance();

  // Opening.
  HRESULT CreateLanguageInterface();
  HRESULT Initialize();
  void DestroyInstanceObjects();
  // A database call that answers E_POINTER opens the database and asks again.
  HRESULT DbGetInfo(long kind, tqv::com::Variant& out);
  HRESULT DbQuery(long kind, const std::u16string& id, tqv::com::Variant& out);
  HRESULT DbSetInfo(long kind, const std::u16string& value, tqv::com::Variant& out);
  HRESULT ReopenDatabase();

  // The relay transfers' view of this object for one call.
  RelayContext MakeRelayContext();
  // The terminal snapshot after a read: a copy of the root storage (failures
  // are reported but end nothing).
  void TakeTerminalSnapshot();
  // ProcessData 1 for one element: the values read into the tool values.
  HRESULT TakeReadElementValues();

  // Storages.
  HRESULT CreateRootStorage(tqv::com::ComPtr<IStorage>& storage);
  HRESULT AddStream(IStorage* storage, const std::u16string& name, const std::u16string& text);
  static std::u16string ReadStream(IStorage* storage, const std::u16string& name);
  static HGLOBAL FlattenStorage(IStorage* storage);

  // Trees of GetData and SetData.
  HRESULT WriteInstanceInfo();
  HRESULT WriteFunctionBlocks();
  HRESULT WriteElementLocation();
  HRESULT GetElementPath(const std::u16string& id, std::u16string& names, std::u16string& ids);
  HRESULT GetInstanceCopy(bool write);
  HRESULT GetExistingTemplates();
  HRESULT SaveTemplate();
  HRESULT ApplyTemplate();
  HRESULT SaveData();
  HRESULT SavePrintInfo();
  HRESULT GetOptionFiles();
  std::string TemplateFolder() const;
  // The ids listed in the library's "Contains" stream.
  std::vector<std::u16string> TemplateIds();

  // Per-parameter routines of the tree builders.
  HRESULT GetParameterInfo(const std::u16string& id, bool& shown, std::u16string& text);
  std::u16string GetParameterValues(const std::u16string& id);
  HRESULT GetSwitchGroupInfo(const std::u16string& group, std::u16string& text);
  std::u16string GetCurrentValue(const std::u16string& id);
  bool EvaluateRowCondition(const std::u16string& condition);
  HRESULT ChooseRowByFlag(SAFEARRAY* rows, LONG& row);
  std::u16string FormatString(const std::u16string& text);

  // Files.
  HRESULT CopyFile(const std::string& source, const std::string& destination);
  long SetSecurityAttributes(const std::string& path);

  // Members.
  tqv::com::Bstr m_optionFilePath;
  tqv::com::Bstr m_flatTransferList;
  IUnknown* m_pInnerConfig = nullptr;
  tqv::com::ComPtr<IParamDatabase> m_pDatabase;
  tqv::com::ComPtr<IStorage> m_pRootStorage;
  tqv::com::ComPtr<IStorage> m_pTerminalSnapshot;
  tqv::com::ComPtr<IStorage> m_pCompareStorage;
  tqv::com::ComPtr<IStorage> m_pOptionFilesStorage;
  tqv::com::ComPtr<ILinkhub> m_pCommObj;
  tqv::com::ComPtr<ILanguageServer> m_pLanguageServer;
  std::unique_ptr<CInstanceData> m_pInstanceData;
  std::unique_ptr<CVirtualFlags> m_pOptions;
  std::unique_ptr<CValueFile> m_pTerminalValues;
  std::unique_ptr<CValueFile> m_pToolValues;
  std::unique_ptr<CDataSelection> m_pDataSelection;
  std::unique_ptr<CDebug> m_pLog;
  // The connection to the communication manager and the relay transfers.
  std::unique_ptr<CRelayTransfer> m_pRelay;
  tqv::com::ComPtr<IMessengerProgress> m_pTreeProgress;
  // Compares what the last read brought with the tool values; keeps the
  // switch value table (loaded at the first compare) for the object's life.
  std::unique_ptr<CCompareEngine> m_pCompareEngine;
  bool m_bOpen = false;
  tqv::com::Bstr m_callerAddress{u""};
  long m_accessLevel = -1;
  std::string m_tempFolder;
  std::string m_readWriteDir;
  long m_transferMode = 0;
  DWORD m_adviseCookie = 0;
  long m_parameterCounter = 0;
  tqv::com::Bstr m_navigationEnvironment{u""};
  tqv::com::Bstr m_pwcsOPCPath{u""};
  long m_numberOfSets = 0;
};

// A factory for the class (one reference for the caller).
IClassFactory* NewModuleFactory();

}  // namespace qmd
