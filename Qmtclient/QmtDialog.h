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
//   WindowCalls.cpp       operations called while the window is open
//   ModuleBinding.cpp     the module's server class and its two objects;
//                         opening the instance in both; the instance folder
//   ElementRetrieval.cpp  the root storage, instance information, element
//                         trees, the window and view titles, the first node
//   StorageFiles.cpp      compressed instances, string streams into storages,
//                         files replaced from streams, storage blocks
//   ErrorReports.cpp      the two message boxes and the developer log entries
//   TextServer.cpp        the resource text server and the language
//   WindowSetup.cpp       menu translation, the remembered window rectangle
//   DialogWindow.cpp      the modal window: template 101, the view
//                         control's event sink, keys, painting, sizing and
//                         closing
//   CommandMap.cpp        the message map: each command id of the menu, the
//                         tool bar and the keys to its handler (a command's
//                         handler is plugged in there)
//   WindowInit.cpp        OnInitDialog, the installation level, the On-line
//                         menu, the language change
//   StyleBar.cpp          the tool bar, the status bar, tool tips
//   TreeDrawing.cpp       element nodes and parameter rows in the view control
//   ViewEvents.cpp        the view control's four events
//   SaveChanges.cpp       File Save and the save question
//   MainCommands.cpp      the File, Edit, View and Help commands
//   TerminalOptions.cpp   Edit Terminal Options and the option file's replacement
//   OnlineCommands.cpp    reading, writing and comparing the terminal
//   Printing.cpp          the hand-over to the print server, the print paths
//   Templates.cpp         the template library, its dialogs and the choice
//   InstanceCommands.cpp  option files, Save latest read, Ampere Level,
//                         Synchronization
//   HexmireHandOver.cpp   QMTparam.ini and the zone plotter's start
//   DifferenceList.cpp    the difference list's dialog (CDifferenceList)
//
// Every failure reaches the user in exactly one message box on this machine
// (ShowError or ShowComponentError) and is returned as a negative code;
// nothing is raised as error information to the COM caller.
//
// Threads: everything runs on the server's apartment thread. While the
// window runs (inside Open) calls for the same object arrive from within
// its modal loop and run there: each operation then works on module
// objects, a root storage and records of its own and leaves the window's
// as they were (WindowStateKeeper); only a call that would remove or
// replace the window's instance, or open a second window, is refused
// (RefuseWhileWindowOpen).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Qmtclient/CustomizeDlg.h"
#include "Qmtclient/ElementInfo.h"
#include "Qmtclient/InstanceInfo.h"
#include "Qmtclient/QMTLanguage.h"
#include "Qmtclient/StatusBar.h"
#include "Qmtclient/StyleBar.h"
#include "Qmtclient/ViewError.h"
#include "inkwell/inkwell.h"
#include "common/Debug.h"
#include "common/dialog/DebugDialog.h"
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

  // True while the window of this object is open (Open runs it modally),
  // from the start of Open (the window's set-up included) to its end.
  bool IsWindowOpen() const { return m_bOpenRunning || m_bModal || m_hWnd != nullptr; }

  // --- Calls while the window is open (WindowCalls.cpp) -------------------
  // Made at the start of an operation for a caller: while the window is
  // open it keeps the window's module objects, root storage (with what it
  // holds), instance and element records and latest read, and puts them
  // back when it goes, so the operation's own connections and records end
  // with it. Without a window it does nothing. Keepers nest (a call that
  // arrives while an operation waits for a module is kept in turn).
  class WindowStateKeeper {
   public:
    explicit WindowStateKeeper(CQmtDialog& dialog);
    ~WindowStateKeeper();
    WindowStateKeeper(const WindowStateKeeper&) = delete;
    WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

   private:
    struct Kept;
    CQmtDialog& m_dialog;
    std::unique_ptr<Kept> m_kept;
  };
  // S_OK when the call may run. While the window is open, a call on the
  // window's instance (instanceId; any instance when null) is refused:
  // logged ("<method>:\tRefused: ..."), shown with ShowError (null
  // identifier) and answered with kInstanceInUse.
  HRESULT RefuseWhileWindowOpen(const char* method, BSTR instanceId);
  // True while an operation for a caller runs beside the open window: it
  // leaves the window's title, tree and edits alone.
  bool BesideWindow() const { return m_besideWindow > 0; }
  // The instance the window shows (empty without a window).
  const std::u16string& WindowInstance() const { return m_WindowInstance; }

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
  // The option files of the open instance (InstanceCommands.cpp): with the
  // module server on another machine its ".opt" and ".op_" replace this
  // machine's (both stay when the server cannot hand them out); then the
  // local module reloads its options (ProcessData 3). Always 0.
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
  // Runs the window (template 101) modally; -1 when it could not be shown,
  // else the result it ended with (IDOK from File Exit).
  INT_PTR DoModal();
  // Tests stand in for the window: run is called in place of the modal run.
  static void SetModalRunForTesting(std::function<INT_PTR(CQmtDialog&)> run);
  HWND Window() const { return m_hWnd; }
  // The hosted view control of the window, or null.
  tqv::ui::HostedControl* View() const;
  // Sees every message for the window and its controls before the dialog
  // keys: Ctrl+P, Ctrl+R, Ctrl+S, Ctrl+W, F1, F5 and F7 run their commands
  // and are consumed; the accelerators of table 245 come next. TRUE: used.
  BOOL PreTranslateMessage(MSG* msg);
  // Runs the command of the window's message map (CommandMap.cpp: menu,
  // tool bar, keys); false when the map has no entry for it.
  bool OnCommand(UINT id, UINT code);
  // Enter and Escape do not close the window.
  void OnOK() {}
  void OnCancel() {}
  // Paint: the icon centred while minimised. Size (client width and height):
  // the view control under the tool bar and the status bar's panes, once the
  // window is initialised. Close: File Exit.
  bool OnPaint();
  void OnSize(int width, int height);
  void OnClose();
  // The difference list of a comparison file; the file and its ".cmp"
  // twin are deleted when it closes.
  void ShowDifferenceList(const std::string& compoundFile);

  // --- Window initialisation (WindowInit.cpp) -------------------------------
  // The set-up of the window inside the modal run: TRUE, or the failure code
  // of the step that ended it (the window then stays as far as it got).
  INT_PTR OnInitDialog();
  // Reads the installation level (QmtBase Level, read access; 1 when it
  // cannot be read, after one box) and withholds the editing commands below 3.
  void ReadInstallationLevel();
  // Removes Read Options without option flags and Setup without the
  // communication-setup switch from the On-line menu.
  void SetupOnlineMenu();
  // The language code handed back by the Customize dialog: the current
  // language is held in lower case from then on.
  void ChangeLanguage(BSTR code);
  DWORD InstallationLevel() const { return m_Level; }

  // --- Style bar, status bar and tool tips (StyleBar.cpp) -------------------
  // 1 when built, 0 on failure (logged).
  int CreateStyleBar();
  int CreateStatusBar();
  // TTN_NEEDTEXTA / TTN_NEEDTEXTW for any control: the text of number id + 200.
  BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
  CStyleBar& StyleBar() { return m_wndStyleBar; }
  CStatusBar& StatusBar() { return m_wndStatusBar; }

  // --- Tree and parameter drawing (TreeDrawing.cpp) -------------------------
  // The children of a node from its storage (a placeholder child "<id>_"
  // when it lists none); negative: a failure, already shown.
  HRESULT DrawNodes(const std::u16string& id, IStorage* storage);
  // The rows of a parameter-level element's storage.
  void DrawParameters(IStorage* storage);
  // Loads a node's data from the module (type 4 element, 6 parameters): 1
  // when parameters were drawn, 2 when nodes (or nothing) were.
  int LoadNode(const std::u16string& id, DWORD type);
  // The setting-group box and View Setting Group follow the node's
  // setting-group flag.
  void UpdateSettingGroupControls(const std::u16string& id, DWORD type);
  // For 1011 the instance is selected again and the tree redrawn (0 or the
  // first failure); any other code is returned unchanged.
  HRESULT ClearAndRedrawTree(HRESULT code);
  // Asks whether edited values are saved before they would be lost; false
  // when the caller must stop (Cancel, a save that did not happen, an error).
  bool QuerySaveChanges();
  // A class text that is not empty and occurs in "ACJKLPTUV".
  static bool IsSettingClass(std::u16string_view classText);
  // Whether the node's children are drawn.
  bool IsNodeDrawn(std::u16string_view id) const;

  // --- View control events (ViewEvents.cpp) ---------------------------------
  void OnNodeClickQmtviewctl(const std::u16string& path, const std::u16string& key);
  void OnNodeExpandQmtviewctl(const std::u16string& path, const std::u16string& key);
  void OnParameterChangedQmtviewctl(const std::u16string& id, const std::u16string& value);
  void OnExceptionQmtviewctl(long number, const std::string& source, const std::string& description);

  // --- Saving (SaveChanges.cpp) ----------------------------------------------
  // Hands the edited values to the module: S_OK when it took them (the edits
  // are then gone and the element redrawn), S_FALSE when there was nothing
  // to save (level below 3, no edits, or a row that fails its check), else
  // the failure's code after its box (the edits stay).
  HRESULT OnFileSave();

  // --- Printing (Printing.cpp) ------------------------------------------------
  // StationBayTerminal in the print server's key (made when missing): the
  // external path of the window's title with its separators as blanks.
  void WriteStationBayTerminal();
  // Hands the parameters of the instance (scope 1) or of the current element
  // with the print information to the print server and prints; 0 or the
  // failing step's code (shown).
  HRESULT PrintElement(long scope);
  // File Print (the print server's dialog first) and the tool bar's Print.
  void OnFilePrint();
  void OnToolbarPrint();

  // --- Templates (Templates.cpp) -----------------------------------------------
  // Applies (open) or stores a template: the named one (name given) or the
  // one the user picks in the template dialog. 1 when the choice went to the
  // module, the answer (2) when the user cancelled, else the failure (shown).
  HRESULT OpenTemplate(BSTR name, BSTR description, bool open);

  // --- Instance commands (InstanceCommands.cpp) --------------------------------
  // What the module read from the terminal last (Save latest read keeps it):
  // the instance with amount 101 or an element with 100.
  void SetLastRead(const std::u16string& id, long amount) {
    m_LastReadId = id;
    m_LastReadAmount = amount;
  }
  void OnFileSavelatestread();
  void OnEditAmperelevel();
  void OnEditSynchronization();

  // --- Zone plotter (HexmireHandOver.cpp) --------------------------------------
  // Writes QMTparam.ini into the zone plotter's folder and starts it.
  void OnEditHexmire();
  // Writes QMTparam.ini (full or update form) and gives the zone plotter's
  // folder; false when nothing was written (the reason shown).
  bool WriteHexmireHandOver(std::string* folder);
  bool HexmireFileWritten() const { return m_bHexmireWritten; }

  // --- Window commands (MainCommands.cpp) ------------------------------------
  // Redraws the current element (View Refresh); nothing without a window.
  void OnViewRefresh();
  // Asks to save, closes the module instance, stores the placement and ends
  // the window with IDOK.
  void OnFileExit();
  // The instance to a .zpt file ("X.zpt" kept, ".zpt" appended otherwise);
  // the instance from one, after a question.
  void OnFileCompress();
  void OnFileDecompress();
  void OnFileTemplateSave();
  void OnFileTemplateOpen();
  // Copies the current setting group to the one chosen, or to all others.
  void OnEditCopysettings();
  void OnEditCustomize();
  void OnViewToolbar();
  void OnViewDifferences();
  void OnViewSettinggroup();
  // The setting-group combo's selection becomes the group shown.
  void OnToolbarCombo();
  void OnHelpContentsandindex();
  void OnAppAbout();
  // A file dialog (save or open) with the filter, default extension, the
  // title of text number title (fallback when the server has none; none:
  // the dialog's own) and the initial folder (empty: the dialog's);
  // false when the user cancelled. file holds the default name and the choice.
  bool ChooseFile(bool save, const char* filter, const char* extension, long title, const std::string& fallback,
                  const std::string& folder, char* file, size_t size);
  // Whether the view control reports every value on screen valid
  // (CheckParameters -1); a failure of the control is shown (false). True
  // without a window.
  bool ValuesValid();
  // A question box of text number text with caption number caption (their
  // backslash-n pairs as line ends); the button pressed.
  int AskQuestion(long text, long caption, UINT type);
  // The customize flag of the Customize dialog (read back after writes).
  int CustomizeFlag() const { return m_pCustomizeDlg ? m_pCustomizeDlg->CustomizeFlag() : 0; }
  CCustomizeDlg* CustomizeDialog() { return m_pCustomizeDlg.get(); }

  // --- Terminal options (TerminalOptions.cpp) ---------------------------------
  // A new option file from a terminal options file (.opf) through the
  // option file generator; both module objects reload it.
  void OnEditTerminalOptions();
  // Replaces target by source (both whole paths): copied beside target and
  // renamed over it, so target is either the old or the new file. The
  // result of SetSecurityAttributes, or the system error - 100000 when the
  // copy failed (target untouched).
  HRESULT CopyFile(const std::string& source, const std::string& target);

  // --- On-line commands (OnlineCommands.cpp) -----------------------------------
  void OnOnlineReadFromTerminalAll();
  void OnOnlineReadFromTerminalSelection();
  void OnOnlineWriteToTerminalAll();
  void OnOnlineWriteToTerminalSelection();
  void OnOnlineReadoptions();
  void OnOnlineComparewithterminal();
  void OnOnlineSetup();

  // Read access for the window's code and for tests.
  CDebug& Log() { return *m_pDebug; }
  CDebugDialog* DeveloperDialog() { return m_pDebug.get(); }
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
  // The edits of the open window (null outside Open).
  ChangedValueMap* ChangedValues() const { return m_pChangedValues.get(); }
  const std::vector<std::u16string>* DrawnNodes() const { return m_pDrawnNodes.get(); }

 private:
  friend class CQmtDialogTestAccess;

  // The computer name (empty when it cannot be read; logged).
  void ReadComputerName();
  // The print server (box on failure).
  void CreatePrintServer();
  // The common first steps of an instance operation: a fresh root storage,
  // fresh module objects, the instance opened in both.
  HRESULT PrepareInstance(BSTR instanceId, BSTR module);
  // The save-or-compare dialog after a read: 263, 260 or IDCANCEL.
  INT_PTR RunSaveOrCompare();
  // The write commands: question text, the selection of the write and of
  // the read-back, the method named in the log.
  void WriteToTerminal(long question, const std::u16string& id, long amount, long readBackAmount, const char* method);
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

  // The window's message handling (DialogWindow.cpp).
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Takes the window made for this object (its first message).
  void Attach(HWND hwnd);
  // Lets go of the window's bars, sink and records when it is destroyed.
  void Detach();
  // Calls a member of the view control; throws ViewCallError when it fails.
  void CallView(DISPID member, const std::vector<qmtview::ViewArg>& args, VARIANT* result = nullptr,
                WORD flags = DISPATCH_METHOD);
  // The view's error in the client's box; its code.
  HRESULT ShowViewError(const ViewCallError& error);
  // The titles of the view for an element path: the path and the caption
  // word (text 837) with the element's display text.
  void SetElementTitles(const std::u16string& path);
  // The On-line menu and tool bar after a node event (click: a selection is
  // written only where the rows hold a writable parameter).
  void SetOnlineCommands(bool instanceNode, bool click);
  // Menu and tool bar states.
  void EnableCommand(UINT id, bool enabled);
  bool CommandEnabled(UINT id) const;
  // A list as a VARIANT of a one-dimensional SAFEARRAY of BSTR; the text of
  // the failure message names the item that could not be stored.
  HRESULT StoreList(const std::vector<std::u16string>& items, VARIANT* out, const char* method, const char* itemWord);

  // The window.
  HWND m_hWnd = nullptr;
  bool m_bModal = false;
  bool m_bInitialized = false;
  CStyleBar m_wndStyleBar;
  CStatusBar m_wndStatusBar;
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
  // Text of status pane 2: text 873, two blanks, the installation level.
  std::string m_StatusText;
  HACCEL m_hAccel = nullptr;
  // The view control's events reach the handlers through it (one per window).
  tqv::com::ComPtr<IDispatch> m_pEventSink;
  // What the root storage holds after the last GetElement that succeeded
  // (type and element), so that a node's set-up does not fetch it twice.
  DWORD m_RootType = 0;
  std::u16string m_RootElement;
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
  // The developer log; as its dialog it is the About box's "Developer Setup".
  std::unique_ptr<CDebugDialog> m_pDebug;
  // The system's temporary folder with "QMT\" appended.
  std::string m_TempFolder;
  MenuTextTable m_MenuTable;
  // The QmtBase value Level, read by OnInitDialog; below
  // kFullInstallationLevel the window withholds its editing commands. When
  // the value cannot be read nothing is withheld and the window works at the
  // full level.
  static constexpr DWORD kFullInstallationLevel = 3;
  DWORD m_Level = 0;
  tqv::com::Bstr m_OPCPath{u""};
  // What was read from the terminal last (SetLastRead).
  std::u16string m_LastReadId;
  long m_LastReadAmount = 0;
  // Set while Open runs, with the instance it opens in the window.
  bool m_bOpenRunning = false;
  std::u16string m_WindowInstance;
  // How many operations for callers run beside the open window now.
  int m_besideWindow = 0;
  // The Customize dialog, made and destroyed with this object (it stores
  // its flag when it goes).
  std::unique_ptr<CCustomizeDlg> m_pCustomizeDlg;
  // Set once this dialog wrote QMTparam.ini (its later writes may be updates).
  bool m_bHexmireWritten = false;
};

// The value of StationBayTerminal for a window title (the external path,
// " - Qumetra"): the path with its "/" (or else its backslashes) as blanks.
std::string StationBayTerminal(std::string title);

}  // namespace qmt
