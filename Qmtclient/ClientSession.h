#pragma once
// ClientSession: the state of one QmtClientObj apart from its window, and
// the operations that need no window. It holds the two module objects of
// the current module (a "remote" one on the machine named by the server
// address and a "local" one on this machine), the root storage (the client's
// copy of module data), the module list, the instance and element records,
// the latest read, the settings the COM methods change, the developer log
// and the temporary folder. The COM object owns it for its whole life; the
// parameter window (CQmtDialog) borrows it while Open runs and reaches this
// state only through its accessors. What an operation works on is one
// InstanceState, which the calls beside an open window keep and put back.
//
// The members are grouped by theme, one source file each:
//   ClientSession.cpp     construction, the properties, the state kept for
//                         calls beside an open window, the refusals
//   ToolOperations.cpp    the operations behind IQmtModules, IQmtConfig and
//                         IQmtRun (Open runs the window: CQmtDialog)
//   ModuleBinding.cpp     the module's server class and its two objects;
//                         opening the instance in both (also for the
//                         window, and again); the instance folder
//   ElementRetrieval.cpp  the root storage, instance information, element
//                         trees and parameter sets
//   StorageFiles.cpp      compressed instances, string streams into storages,
//                         files replaced from streams, storage blocks
//   Templates.cpp         the template library read, a named template
//                         found in it, the choice handed to the module (the
//                         template dialogs are the window's)
//   ErrorReports.cpp      the two message boxes and the developer log entries
//
// Every failure reaches the user in exactly one message box on this machine
// (ShowError or ShowComponentError, owned by the window when there is one)
// and is returned as a negative code; nothing is raised as error information
// to the COM caller.
//
// Threads: everything runs on the server's apartment thread. While the
// window runs (inside Open) calls for the same object arrive from within
// its modal loop and run there: each operation then works on module
// objects, a root storage and records of its own and leaves the window's
// as they were (StateKeeper); only a call that would remove or replace the
// window's instance, or open a second window, is refused
// (RefuseWhileWindowOpen).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Qmtclient/ClientWindow.h"
#include "Qmtclient/ElementInfo.h"
#include "Qmtclient/InstanceInfo.h"
#include "common/dialog/DebugDialog.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/variant.h"
#include "platform/storage/storage_interfaces.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"

namespace qmt {

// The interfaces of one module object.
struct ModuleObject {
  tqv::com::ComPtr<IDataObject> data;
  tqv::com::ComPtr<IQmdRun> run;
  tqv::com::ComPtr<IQmdConfig> config;
};

// What an operation works on: the two module objects, the root storage (the
// client's copy of module data) with the note of what it holds after the
// last GetElement that succeeded (type and element, so that a node's set-up
// does not fetch it twice), the instance and element records and what the
// module read from the terminal last. An operation for a caller beside the
// open window works on one of its own (ClientSession::StateKeeper).
struct InstanceState {
  // The remote module object (on the machine of the server address) and
  // its debug switch.
  ModuleObject remote;
  tqv::com::ComPtr<IQmdDebug> remoteDebug;
  // The local module object (on this machine).
  ModuleObject local;
  tqv::com::ComPtr<IStorage> root;
  DWORD rootType = 0;
  std::u16string rootElement;
  CInstanceInfo instance;
  CElementInfo element;
  std::u16string lastReadId;
  long lastReadAmount = 0;
};

class ClientSession {
 public:
  // Makes the temporary folder and the developer log and reads the computer
  // name, which is also the first server address.
  ClientSession();
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // The window that borrows this session (null: none); it is asked whether
  // it is open, owns the boxes and hears of changes to what it shows.
  void SetWindow(ClientWindow* window) { m_window = window; }

  // --- Operations behind the COM interfaces (ToolOperations.cpp) ---------
  HRESULT GetListOfModules(BSTR serverAddress, VARIANT* modules);
  HRESULT GetListOfFBs(BSTR instanceId, BSTR module, VARIANT* functionBlocks);
  HRESULT CreateInstance(BSTR instanceId, BSTR name, BSTR module);
  HRESULT DeleteInstance(BSTR instanceId, BSTR module);
  HRESULT CheckInstanceExistence(BSTR instanceId, BSTR module, LONG* result);
  HRESULT ElementHasParameters(BSTR instanceId, BSTR elementId, BSTR module, LONG* result);
  HRESULT ReadFromTerminal(BSTR instanceId, BSTR module, BSTR user, LONG accessLevel);
  HRESULT WriteToTerminal(BSTR instanceId, BSTR module, BSTR user, LONG accessLevel);
  HRESULT Compress(BSTR instanceId, BSTR module, BSTR path, LONG compress);
  HRESULT Cut(BSTR instanceId, BSTR module);
  HRESULT Copy(BSTR instanceId, BSTR module);
  HRESULT Paste(BSTR instanceId, BSTR module);
  // The common first steps of an instance operation: a fresh root storage,
  // fresh module objects, the instance opened in both.
  HRESULT PrepareInstance(BSTR instanceId, BSTR module);

  // Properties (the gets return new copies; the puts keep copies).
  HRESULT get_ServerAddress(BSTR* value);
  HRESULT put_ServerAddress(BSTR value);
  HRESULT get_NavigationEnvironment(BSTR* value);
  HRESULT put_NavigationEnvironment(BSTR value);
  HRESULT get_OPCPath(BSTR* value);
  HRESULT put_OPCPath(BSTR value);
  HRESULT get_CommSetup(LONG* value);
  HRESULT put_CommSetup(LONG value);
  // The client's language, which instances are made and opened with. The
  // language property is the window's (its text server's, CQmtDialog): the
  // window sets it here.
  const tqv::com::Bstr& Language() const { return m_Language; }
  void SetLanguage(tqv::com::Bstr code) { m_Language = std::move(code); }

  // --- Templates (Templates.cpp) ------------------------------------------
  // IQmtRun Template: the instance opened on fresh module objects and the
  // template of that name applied (open) or stored; a name is required.
  HRESULT Template(BSTR instanceId, BSTR module, BSTR name, BSTR description, LONG open);
  // Applies (open) or stores the named template of the open instance: found
  // in the module's library as the Save dialog finds it; applying an
  // unknown name fails with one box (E_INVALIDARG), storing an existing name
  // replaces that entry and a new name is "-1" (the module appends it). The
  // description given replaces the entry's unless it is empty. 1 when the
  // choice went to the module, else the failure (shown).
  HRESULT OpenTemplate(BSTR name, BSTR description, bool open);
  // The entries of the module's template library for applying (open) or
  // storing, "name TAB description TAB", in the order of its list.
  HRESULT ReadTemplateLibrary(bool open, std::vector<std::string>* entries);
  // Hands the chosen entry (its library index as text, "-1" for a new one,
  // and its text) to the module; 1, or the failure (shown).
  HRESULT HandOverTemplate(bool open, const std::string& entryId, const std::string& entryText);

  // --- Calls while the window is open (ClientSession.cpp) -----------------
  // Made at the start of an operation for a caller: while the window is
  // open it keeps the window's InstanceState and puts it back when it goes,
  // so the operation's own connections and records end with it. Without a
  // window it does nothing. Keepers nest (a call that arrives while an
  // operation waits for a module is kept in turn).
  class StateKeeper {
   public:
    explicit StateKeeper(ClientSession& session);
    ~StateKeeper();
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;

   private:
    ClientSession& m_session;
    std::optional<InstanceState> m_kept;
  };
  // S_OK when the call may run. While the window is open, a call on the
  // window's instance (instanceId; any instance when null) is refused:
  // logged ("<method>:\tRefused: ..."), shown with ShowError (null
  // identifier) and answered with kInstanceInUse.
  HRESULT RefuseWhileWindowOpen(const char* method, BSTR instanceId);
  bool IsWindowOpen() const { return m_window && m_window->WindowOpen(); }
  // True while an operation for a caller runs beside the open window: it
  // leaves the window's title, tree and edits alone.
  bool BesideWindow() const { return m_besideWindow > 0; }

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
  // Both module objects close the instance and open it again (after its
  // value file was rewritten), each with the client's language.
  HRESULT ReopenModuleInstance(std::u16string_view instanceId);
  // Binds fresh module objects to the instance the window opens: with the
  // module server on another machine the instance is made on this one when
  // it lacks it (externalPath its name); opened in both; the remote object
  // gets the navigation environment and the OPC path.
  HRESULT OpenWindowInstance(BSTR instanceId, BSTR module, BSTR externalPath);
  // Whether the server address names this machine (its name in any letter
  // case, or an empty address).
  bool ServerIsThisMachine() const;
  // The folder of the open instance (InstanceDir of its instance key); 0 or
  // the registry error number.
  long GetInstanceDir(std::string* folder);

  // --- Element retrieval (ElementRetrieval.cpp) --------------------------
  HRESULT CreateRootStorage();
  HRESULT GetInstanceInfo(std::u16string_view instanceId);
  // type: 4 the element tree (local object), 6 with parameters (remote
  // object); element: none (null) for the instance.
  HRESULT GetElement(DWORD type, const std::u16string* element, long amount);
  // SelectData + GetData (storage medium) on one module object; failures shown.
  HRESULT GetModuleStorage(IQmdRun* run, IDataObject* data, DWORD type, BSTR id, long amount, STGMEDIUM* medium);
  // Whether the root storage holds what the last GetElement fetched for
  // this type and element.
  bool RootHolds(DWORD type, std::u16string_view element) const;
  // The root storage took more than an element's data (the compare, the
  // print information, option files): a node's set-up fetches again.
  void RootStorageChanged() { m_state.rootType = 0; }

  // --- Storage files (StorageFiles.cpp) ----------------------------------
  HRESULT CompressParameters(const std::string& path);
  HRESULT DecompressParameters(const std::string& path);
  HRESULT AddStream(IStorage* storage, std::u16string_view name, const std::u16string* text);
  // Replaces the file by the text of the root storage's stream: written
  // beside the file and renamed over it, so the old content stays whole
  // when anything fails; a missing stream fails and leaves the file.
  HRESULT ReplaceFileFromStream(const std::string& path, std::u16string_view streamName);
  // The option files of the open instance: with the module server on
  // another machine its ".opt" and ".op_" replace this machine's (both stay
  // when the server cannot hand them out); then the local module reloads
  // its options (ProcessData 3). Always 0.
  HRESULT SetupOptions();
  // Files keep the owner's permissions and are never opened to every user; 0.
  long SetSecurityAttributes(const std::string& path);
  // Copies a storage block (the block form of the common library) into
  // target; a failure is shown and returned (S_OK for a null block).
  HRESULT CopyHGlobalToStorage(HGLOBAL block, IStorage* target);

  // --- Error reports (ErrorReports.cpp) -----------------------------------
  HRESULT ShowError(const std::string& text, REFIID iid, HRESULT code);
  HRESULT ShowComponentError(REFIID iid, IUnknown* itf, HRESULT code);
  bool HasErrorInfo(REFIID iid, IUnknown* itf, IErrorInfo** errorInfo);
  // "FAILED -->\n Method:\t<method>\n Message:\t<message>" in the developer log.
  void LogFailure(const char* method, std::string_view message);

  // What the module read from the terminal last (Save latest read keeps it):
  // the instance with amount 101 or an element with 100.
  void SetLastRead(const std::u16string& id, long amount) {
    m_state.lastReadId = id;
    m_state.lastReadAmount = amount;
  }
  const std::u16string& LastReadId() const { return m_state.lastReadId; }
  long LastReadAmount() const { return m_state.lastReadAmount; }

  // The state the window works on while Open runs (the references stay
  // valid; an operation beside the window puts back what it replaced).
  const ModuleObject& Remote() const { return m_state.remote; }
  const ModuleObject& Local() const { return m_state.local; }
  IStorage* RootStorage() const { return m_state.root.Get(); }
  const CInstanceInfo& InstanceInfo() const { return m_state.instance; }
  CInstanceInfo& InstanceInfo() { return m_state.instance; }
  CElementInfo& ElementInfo() { return m_state.element; }
  CDebug& Log() { return *m_pDebug; }
  CDebugDialog* DeveloperDialog() { return m_pDebug.get(); }
  const ModuleMap* Modules() const { return m_pModuleMap.get(); }
  const std::string& TempFolder() const { return m_TempFolder; }
  std::u16string_view ComputerName() const { return m_ComputerName.View(); }
  long CommSetup() const { return m_lCommSetup; }

 private:
  // Sets the server address of another machine (the property refuses them).
  friend class CQmtDialogTestAccess;

  // The computer name (empty when it cannot be read; logged).
  void ReadComputerName();
  // Opens the instance in the local and then the remote module object, each
  // closed first when close is set, and gives both the client's language.
  HRESULT OpenInBoth(std::u16string_view instanceId, bool close);
  // Reads (read) or writes the whole instance from or to the relay.
  HRESULT TransferWholeInstance(BSTR instanceId, BSTR module, bool read);
  // A list as a VARIANT of a one-dimensional SAFEARRAY of BSTR; the text of
  // the failure message names the item that could not be stored.
  HRESULT StoreList(const std::vector<std::u16string>& items, VARIANT* out, const char* method, const char* itemWord);
  // The owner of the boxes: the borrowing window, or none.
  HWND BoxOwner() const { return m_window ? m_window->BoxOwner() : nullptr; }

  ClientWindow* m_window = nullptr;
  // The developer log; as its dialog it is the About box's "Developer Setup".
  std::unique_ptr<CDebugDialog> m_pDebug;
  // The system's temporary folder with "QMT\" appended.
  std::string m_TempFolder;
  InstanceState m_state;
  std::unique_ptr<ModuleMap> m_pModuleMap;
  // Settings.
  long m_lCommSetup = 1;
  tqv::com::Bstr m_Language;
  tqv::com::Bstr m_NavigationEnvironment{u""};
  tqv::com::Bstr m_ComputerName;
  tqv::com::Bstr m_ServerAddress;
  tqv::com::Bstr m_OPCPath{u""};
  // How many operations for callers run beside the open window now.
  int m_besideWindow = 0;
};

}  // namespace qmt
