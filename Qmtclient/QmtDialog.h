#pragma once
// CQmtDialog: the parameter setting window of QmtClient and, at the same
// time, the holder of all state of one QmtClientObj: the two module objects
// of the current module (a "remote" one on the machine named by the server
// address and a "local" one on this machine), the root storage, the text
// server, the print server, the instance and element records and the
// settings the COM methods change. It is made with its COM object and goes
// with it; its window exists only while Open runs.
//
// The members are grouped by theme, one source file each:
//   QmtDialog.cpp         construction, destruction, the text properties
//   ToolOperations.cpp    the operations behind IQmtModules, IQmtConfig, IQmtRun
//   ModuleBinding.cpp     the module's server class and its two objects;
//                         opening the instance in both; the instance folder
//   ElementRetrieval.cpp  the root storage, instance information, element
//                         trees, the window and view titles, the first node
//   StorageFiles.cpp      compressed instances, string streams into storages,
//                         files replaced from streams, storage blocks
//   ErrorReports.cpp      the two message boxes and the developer log entries
//   TextServer.cpp        the resource text server and the language
//   WindowSetup.cpp       menu translation, the remembered window rectangle
//   DialogWindow.cpp      the modal window (built on this state)
//
// Every failure reaches the user in exactly one message box on this machine
// (ShowError or ShowComponentError) and is returned as a negative code;
// nothing is raised as error information to the COM caller.
//
// Threads: everything runs on the server's apartment thread. While the
// window runs (inside Open) calls for the same object arrive from within
// its modal loop; the COM object refuses them (IsWindowOpen).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Qmtclient/ElementInfo.h"
#include "Qmtclient/InstanceInfo.h"
#include "Qmtclient/QMTLanguage.h"
#include "inkwell/inkwell.h"
#include "common/Debug.h"
#include "outside/langserver/language_server.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/variant.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/ui/control_host.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"

namespace qmt {

// Module name (upper case) -> server class identifier text, ordered by
// UTF-16 code units.
using ModuleMap = std::map<std::u16string, std::u16string>;
// Parameter identifier -> (setting group, 0-based -> value text entered).
using ChangedValueMap = std::map<std::u16string, std::map<int, std::u16string>>;

// The text numbers of the menu bar: per top-level menu its own number and
// per item a row of the item's number and its sub-items' numbers. 2030 marks
// a separator (left unchanged); 0 ends a row, a menu or the table.
struct MenuTextTable {
  static constexpr int kMenus = 15;
  static constexpr int kItems = 15;
  static constexpr int kRow = 16;
  static constexpr int kSeparator = 2030;
  int menu[kMenus] = {};
  int item[kMenus][kItems][kRow] = {};
};
// The numbers of menu 201.
MenuTextTable MainMenuTextTable();

// Turns each backslash followed by letter ('t' or 'n') into a TAB or a line
// feed; a backslash followed by anything else stays.
void ExpandEscapes(std::u16string& text, char letter);

class CQmtDialog {
 public:
  // Makes the temporary folder, the developer log, the print server and the
  // text server (each failure is shown once; the object goes on without it).
  CQmtDialog();
  virtual ~CQmtDialog();
  CQmtDialog(const CQmtDialog&) = delete;
  CQmtDialog& operator=(const CQmtDialog&) = delete;

  // --- Operations behind the COM interfaces (ToolOperations.cpp) ---------
  HRESULT GetListOfModules(BSTR serverAddress, VARIANT* modules);
  HRESULT GetListOfFBs(BSTR instanceId, BSTR module, VARIANT* functionBlocks);
  HRESULT CreateInstance(BSTR instanceId, BSTR name, BSTR module);
  HRESULT DeleteInstance(BSTR instanceId, BSTR module);
  HRESULT CheckInstanceExistence(BSTR instanceId, BSTR module, LONG* result);
  HRESULT ElementHasParameters(BSTR instanceId, BSTR elementId, BSTR module, LONG* result);
  // The whole life of the window lies inside this call.
  HRESULT Open(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user, LONG accessLevel);
  HRESULT Print(BSTR instanceId, BSTR module, BSTR externalPath, LONG accessLevel);
  HRESULT ReadFromTerminal(BSTR instanceId, BSTR module, BSTR user, LONG accessLevel);
  HRESULT WriteToTerminal(BSTR instanceId, BSTR module, BSTR user, LONG accessLevel);
  HRESULT Template(BSTR instanceId, BSTR module, BSTR name, BSTR description, LONG open);
  HRESULT Compress(BSTR instanceId, BSTR module, BSTR path, LONG compress);
  HRESULT Cut(BSTR instanceId, BSTR module);
  HRESULT Copy(BSTR instanceId, BSTR module);
  HRESULT Paste(BSTR instanceId, BSTR module);

  // Properties (the gets return new copies; the puts keep copies).
  HRESULT get_Language(BSTR* value);
  HRESULT put_Language(BSTR value);
  HRESULT get_ServerAddress(BSTR* value);
  HRESULT put_ServerAddress(BSTR value);
  HRESULT get_NavigationEnvironment(BSTR* value);
  HRESULT put_NavigationEnvironment(BSTR value);
  HRESULT get_OPCPath(BSTR* value);
  HRESULT put_OPCPath(BSTR value);
  HRESULT get_CommSetup(LONG* value);
  HRESULT put_CommSetup(LONG value);

  // True while the window of this object is open (Open runs it modally).
  bool IsWindowOpen() const { return m_bModal || m_hWnd != nullptr; }

  // --- Module server binding (ModuleBinding.cpp) -------------------------
  // The module's server class identifier; module is upper-cased in place.
  // S_OK, kModuleNotInstalled (no box) or the failure shown.
  HRESULT CLSIDFromModule(std::u16string& module, CLSID* clsid);
  // Creates the remote and the local module object of the module and holds
  // their interfaces in place of the earlier ones.
  HRESULT GetInterfacesFromServer(BSTR module);
  // Opens the instance in the local and then the remote module object and
  // gives both the client's language.
  HRESULT OpenModuleInstance(std::u16string_view instanceId);
  // The folder of the open instance (InstanceDir of its instance key); 0 or
  // the registry error number.
  long GetInstanceDir(std::string* folder);
  // The option files of the open instance. On this platform the module
  // server always runs on this machine, so this is the local module's
  // reload of its option file (ProcessData 3); always 0.
  HRESULT SetupOptions();

  // --- Element retrieval (ElementRetrieval.cpp) --------------------------
  HRESULT CreateRootStorage();
  HRESULT GetInstanceInfo(std::u16string_view instanceId);
  // type: 4 the element tree (local object), 6 with parameters (remote
  // object); element: none (null) for the instance.
  HRESULT GetElement(DWORD type, const std::u16string* element, long amount);
  // The window title and the view control's titles (during OnInitDialog).
  HRESULT SetWindowTitles();
  // The instance's root node in the view control.
  HRESULT DrawFirstNode();

  // --- Storage files (StorageFiles.cpp) ----------------------------------
  HRESULT CompressParameters(const std::string& path);
  HRESULT DecompressParameters(const std::string& path);
  HRESULT AddStream(IStorage* storage, std::u16string_view name, const std::u16string* text);
  // Replaces the file by the text of the root storage's stream: written
  // beside the file and renamed over it, so the old content stays whole
  // when anything fails; a missing stream fails and leaves the file.
  HRESULT ReplaceFileFromStream(const std::string& path, std::u16string_view streamName);
  // Files keep the owner's permissions and are never opened to every user; 0.
  long SetSecurityAttributes(const std::string& path);
  // Copies a storage block (the block form of the common library) into
  // target; a failure is shown and returned (S_OK for a null block).
  HRESULT CopyHGlobalToStorage(HGLOBAL block, IStorage* target);
  // The compare of the current element after a selection read: the
  // comparison file for the difference list (its dialog is the window's).
  HRESULT ShowReadDifferences();

  // --- Error reports (ErrorReports.cpp) -----------------------------------
  HRESULT ShowError(const std::string& text, REFIID iid, HRESULT code);
  HRESULT ShowComponentError(REFIID iid, IUnknown* itf, HRESULT code);
  bool HasErrorInfo(REFIID iid, IUnknown* itf, IErrorInfo** errorInfo);
  // "FAILED -->\n Method:\t<method>\n Message:\t<message>" in the developer log.
  void LogFailure(const char* method, std::string_view message);

  // --- Text server (TextServer.cpp) ---------------------------------------
  HRESULT CreateLanguageInterface();
  HRESULT getLanguageAndDatabase(std::u16string* language, std::string* databasePath);
  // The server's text of number; false (text untouched) when it has none.
  bool GetText(long number, std::u16string* text) const;

  // --- Window set-up (WindowSetup.cpp) -------------------------------------
  HRESULT InitializeWindow();
  HRESULT GetDlgSizeAndPos();
  void SaveDlgSizeAndPos();

  // --- The window (DialogWindow.cpp) ---------------------------------------
  // Runs the window modally; -1 when it could not be shown.
  INT_PTR DoModal();
  // Tests stand in for the window: run is called in place of the modal run.
  static void SetModalRunForTesting(std::function<INT_PTR(CQmtDialog&)> run);
  HWND Window() const { return m_hWnd; }
  // The hosted view control of the window, or null.
  tqv::ui::HostedControl* View() const;
  // Redraws the current element (View Refresh); nothing without a window.
  void OnViewRefresh();
  // The difference list of a comparison file; the file and its ".cmp"
  // twin are deleted when it closes.
  void ShowDifferenceList(const std::string& compoundFile);

  // Read access for the window's code and for tests.
  CDebug& Log() { return *m_pDebug; }
  const CInstanceInfo& InstanceInfo() const { return m_InstanceInfo; }
  CInstanceInfo& InstanceInfo() { return m_InstanceInfo; }
  CElementInfo& ElementInfo() { return m_ElementInfo; }
  IStorage* RootStorage() const { return m_pRootStorage.Get(); }
  const ModuleMap* Modules() const { return m_pModuleMap.get(); }
  const std::string& TempFolder() const { return m_TempFolder; }
  std::u16string_view ComputerName() const { return m_ComputerName.View(); }
  ILanguageServer* TextServer() const { return m_pLanguage.Get(); }
  IPrintObject* PrintObject() const { return m_pPrintObject.Get(); }
  MenuTextTable& MenuTable() { return m_MenuTable; }
  void SetWindow(HWND window) { m_hWnd = window; }

 private:
  friend class CQmtDialogTestAccess;

  // The computer name (empty when it cannot be read; logged).
  void ReadComputerName();
  // The print server (box on failure).
  void CreatePrintServer();
  // The common first steps of an instance operation: a fresh root storage,
  // fresh module objects, the instance opened in both.
  HRESULT PrepareInstance(BSTR instanceId, BSTR module);
  // Reads (read) or writes the whole instance from or to the relay.
  HRESULT TransferWholeInstance(BSTR instanceId, BSTR module, bool read);
  // Gives the text server a language code: one it does not offer becomes
  // "en"; another refusal is shown (the code stays as given).
  void ApplyLanguage(tqv::com::Bstr& code, const char* method);
  // Log of Open's arguments.
  void LogOpen(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user, LONG accessLevel);
  // The steps of Open after connecting; the records of the window's run are
  // made and destroyed around it.
  HRESULT OpenAndRun(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, LONG accessLevel);
  // SelectData + GetData (storage medium) on one module object; failures shown.
  HRESULT GetModuleStorage(IQmdRun* run, IDataObject* data, DWORD type, BSTR id, long amount, STGMEDIUM* medium);
  // A list as a VARIANT of a one-dimensional SAFEARRAY of BSTR; the text of
  // the failure message names the item that could not be stored.
  HRESULT StoreList(const std::vector<std::u16string>& items, VARIANT* out, const char* method, const char* itemWord);

  // The window.
  HWND m_hWnd = nullptr;
  bool m_bModal = false;
  bool m_bInitialized = false;
  // Print server.
  tqv::com::ComPtr<IPrintObject> m_pPrintObject;
  tqv::com::ComPtr<IDataObject> m_pPrintDataObject;
  // The remote module object.
  tqv::com::ComPtr<IQmdDebug> m_pQmdDebug;
  tqv::com::ComPtr<IDataObject> m_pDataObject;
  tqv::com::ComPtr<IQmdRun> m_pQmdRun;
  tqv::com::ComPtr<IQmdConfig> m_pQmdConfig;
  // The client's copy of module data.
  tqv::com::ComPtr<IStorage> m_pRootStorage;
  // The resource text server.
  tqv::com::ComPtr<ILanguageServer> m_pLanguage;
  // The local module object.
  tqv::com::ComPtr<IDataObject> m_pLocalDataObject;
  tqv::com::ComPtr<IQmdRun> m_pLocalQmdRun;
  tqv::com::ComPtr<IQmdConfig> m_pLocalQmdConfig;
  std::unique_ptr<ModuleMap> m_pModuleMap;
  CInstanceInfo m_InstanceInfo;
  CElementInfo m_ElementInfo;
  // Exist only while Open runs the window.
  std::unique_ptr<std::vector<std::u16string>> m_pDrawnNodes;
  std::unique_ptr<ChangedValueMap> m_pChangedValues;
  long m_lCommSetup = 1;
  CQMTLanguage m_Translator;
  tqv::com::Bstr m_Language;
  tqv::com::Bstr m_NavigationEnvironment{u""};
  tqv::com::Bstr m_ComputerName;
  tqv::com::Bstr m_ServerAddress;
  std::unique_ptr<CDebug> m_pDebug;
  // The system's temporary folder with "QMT\" appended.
  std::string m_TempFolder;
  MenuTextTable m_MenuTable;
  // The QmtBase value Level, read by OnInitDialog.
  DWORD m_Level = 0;
  tqv::com::Bstr m_OPCPath{u""};
};

}  // namespace qmt
