#pragma once
// CQmtDialog: the parameter setting window of QmtClient. It borrows the
// ClientSession of its QmtClientObj (ClientSession.h: the module objects,
// the root storage, the instance and element records and the settings) and
// works on that state through the session's accessors while Open runs its
// window; it owns what only the window needs: the print server, the text
// server and the language property, the bars, the view control's records and
// the Customize dialog. It is made with its COM object and goes with it; its
// window exists only while Open runs.
//
// The members are grouped by theme, one source file each:
//   QmtDialog.cpp         construction, destruction, the language property,
//                         what the borrowed session asks of the window
//   WindowOpen.cpp        Open: the whole life of the window
//   WindowTitles.cpp      the window and view titles, the first node
//   ReadDifferences.cpp   the compare after a selection read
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
//   TemplateChoice.cpp    the template dialogs (the library is the session's)
//   InstanceCommands.cpp  Save latest read, Ampere Level, Synchronization
//   HexmireHandOver.cpp   QMTparam.ini and the zone plotter's start
//   DifferenceList.cpp    the difference list's dialog (CDifferenceList)
//
// Every failure reaches the user in exactly one message box on this machine
// (the session's ShowError or ShowComponentError) and is returned as a
// negative code.
//
// Threads: everything runs on the server's apartment thread. Calls for the
// same object that arrive while the window runs work on the session beside
// the window (ClientSession::StateKeeper, RefuseWhileWindowOpen).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Qmtclient/ClientSession.h"
#include "Qmtclient/CustomizeDlg.h"
#include "Qmtclient/ElementInfo.h"
#include "Qmtclient/InstanceInfo.h"
#include "Qmtclient/InstanceWindowHold.h"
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
#include "platform/fs/native_files.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/ui/control_host.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"

namespace qmt {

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

class CQmtDialog : public ClientWindow {
 public:
  // Borrows session for its life and makes the print server and the text
  // server (each failure is shown once; the object goes on without it).
  explicit CQmtDialog(ClientSession& session);
  ~CQmtDialog() override;
  CQmtDialog(const CQmtDialog&) = delete;
  CQmtDialog& operator=(const CQmtDialog&) = delete;

  // The session this window borrows.
  ClientSession& Session() { return m_session; }

  // --- Operations behind the COM interfaces that need the window ---------
  // The whole life of the window lies inside this call (WindowOpen.cpp).
  HRESULT Open(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user, LONG accessLevel);
  HRESULT Print(BSTR instanceId, BSTR module, BSTR externalPath, LONG accessLevel);
  // The language (the text server's; put also stores it as QmtBase Language).
  HRESULT get_Language(BSTR* value);
  HRESULT put_Language(BSTR value);

  // True while the window of this object is open (Open runs it modally),
  // from the start of Open (the window's set-up included) to its end.
  bool IsWindowOpen() const { return m_bOpenRunning || m_bModal || m_hWnd != nullptr; }

  // What the borrowed session asks of the window (QmtDialog.cpp).
  bool WindowOpen() const override { return IsWindowOpen(); }
  const std::u16string& WindowInstance() const override { return m_WindowInstance; }
  HWND BoxOwner() const override { return m_hWnd; }
  void LatestReadStale() override;
  void InstanceReplaced() override;
  // True while an operation for a caller runs beside the open window.
  bool BesideWindow() const { return m_session.BesideWindow(); }

  // --- The session's operations the window's code calls -------------------
  HRESULT ShowError(const std::string& text, REFIID iid, HRESULT code) { return m_session.ShowError(text, iid, code); }
  HRESULT ShowComponentError(REFIID iid, IUnknown* itf, HRESULT code) {
    return m_session.ShowComponentError(iid, itf, code);
  }
  void LogFailure(const char* method, std::string_view message) { m_session.LogFailure(method, message); }
  HRESULT GetElement(DWORD type, const std::u16string* element, long amount) {
    return m_session.GetElement(type, element, amount);
  }
  long GetInstanceDir(std::string* folder) { return m_session.GetInstanceDir(folder); }
  long SetSecurityAttributes(const std::string& path) { return m_session.SetSecurityAttributes(path); }
  void SetLastRead(const std::u16string& id, long amount) { m_session.SetLastRead(id, amount); }

  // --- Titles (WindowTitles.cpp) -------------------------------------------
  // The window title and the view control's titles (during OnInitDialog).
  HRESULT SetWindowTitles();
  // The instance's root node in the view control.
  HRESULT DrawFirstNode();

  // --- The compare (ReadDifferences.cpp) -----------------------------------
  // The compare of the current element after a selection read: the
  // comparison file for the difference list (its dialog is the window's).
  HRESULT ShowReadDifferences();

  // --- Text server (TextServer.cpp) ---------------------------------------
  // The text server is made at its first need (Open, once its instance's
  // window is held; get_Language), never while the object is made or a
  // property is put: its start waits with calls served, and an Open of
  // another caller served inside such a wait would hold its caller's object
  // until that window closed.
  void MakeTextServer();
  HRESULT CreateLanguageInterface();
  // The language setting as the object is made (the text server checks it
  // once it is made).
  void ReadLanguageSetting();
  HRESULT getLanguageAndDatabase(std::u16string* language, std::string* databasePath);
  // The server's text of number; false (text untouched) when it has none.
  bool GetText(long number, std::u16string* text);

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
  // A command or event of the window at work while it lives (nested ones
  // counted): the look at the file and the window's activation leave what
  // it works on alone.
  class Running {
   public:
    explicit Running(CQmtDialog& d) : m_depth(d.m_commandDepth) { ++m_depth; }
    ~Running() { --m_depth; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    int& m_depth;
  };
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
  // A read from the terminal: the parameters of id (amount) selected in the
  // module and read; false after the module's failure was shown.
  bool SelectAndReadParameters(const tqv::com::Bstr& id, long amount, HRESULT* read);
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

  // --- Templates (TemplateChoice.cpp) ------------------------------------------
  // Applies (open) or stores the template the user picks in the template
  // dialog from the session's library. 1 when the choice went to the module,
  // the answer (2) when the user cancelled, else the failure (shown).
  HRESULT ChooseTemplate(bool open);

  // --- Instance commands (InstanceCommands.cpp) --------------------------------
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

  // --- Values saved elsewhere (ShownValues.cpp) -----------------------------
  // The state of the instance's tool value file now (none when it cannot be
  // had).
  std::optional<tqv::fs::FileStamp> ToolValueFileState();
  // Notes the state of the tool value file the values the window shows were
  // fetched from (taken before the fetch); the status bar's note of a
  // change elsewhere goes once no edits lie over them.
  void NoteShownValues(std::optional<tqv::fs::FileStamp> fetchedFrom);
  // Starts the window's look at the file (every 250 ms, a stat only).
  void WatchShownValues();
  // The window's timer: true when it was the look at the file.
  bool OnWatchTimer(UINT_PTR id);
  // The look at the file (the timer, or the window comes to the front: a
  // person's click, or an Open of its instance refused elsewhere). Not
  // while a command or event of the window runs, or a caller's operation
  // beside it: ShowFileValues.
  void ShowValuesSavedElsewhere();
  // When another has changed the instance's values since the window
  // fetched what it shows: without edits here, the file's values are shown
  // (View Refresh); with edits, they stay and the status bar says "Changed
  // elsewhere: your unsaved edits are kept".
  void ShowFileValues();

  // --- The window's module server (WindowBinding.cpp) ------------------------
  // Asks to be told when the server of the window's module objects ends.
  void WatchModuleServer();
  // The notice that it ended: true when message was it.
  bool OnModuleServerGone(UINT message);
  // Before a command or view event: when the window's module server has
  // ended, the window's objects are made anew on a new one and the instance
  // opened in them. False when that failed (shown; the status bar says
  // what is not saved): the command does not reach the module.
  bool BindModuleServerAgain();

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
  // A command may run: the focus is in no text field of the view, or the
  // values pass their check (else the check's box has shown why and the
  // field has the focus again).
  bool FieldAllowsCommand();
  // The setting-group combo shows the current setting group again.
  void ShowCurrentSettingGroup();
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
  CDebug& Log() { return m_session.Log(); }
  CDebugDialog* DeveloperDialog() { return m_session.DeveloperDialog(); }
  const CInstanceInfo& InstanceInfo() const { return m_session.InstanceInfo(); }
  CInstanceInfo& InstanceInfo() { return m_session.InstanceInfo(); }
  CElementInfo& ElementInfo() { return m_session.ElementInfo(); }
  IStorage* RootStorage() const { return m_session.RootStorage(); }
  // The text server, made at its first need (null when it cannot be had).
  ILanguageServer* TextServer();
  IPrintObject* PrintObject() const { return m_pPrintObject.Get(); }
  MenuTextTable& MenuTable() { return m_MenuTable; }
  void SetWindow(HWND window) { m_hWnd = window; }
  // The edits of the open window (null outside Open).
  ChangedValueMap* ChangedValues() const { return m_pChangedValues.get(); }
  const std::vector<std::u16string>* DrawnNodes() const { return m_pDrawnNodes.get(); }

 private:
  friend class CQmtDialogTestAccess;

  // The print server (box on failure).
  void CreatePrintServer();
  // The save-or-compare dialog after a read: 263, 260 or IDCANCEL.
  INT_PTR RunSaveOrCompare();
  // The write commands: question text, the selection of the write and of
  // the read-back, the method named in the log.
  void WriteToTerminal(long question, const std::u16string& id, long amount, long readBackAmount, const char* method);
  // Gives the text server a language code: one it does not offer becomes
  // "en"; another refusal is shown (the code stays as given).
  void ApplyLanguage(tqv::com::Bstr& code, const char* method);
  // Writes the code as QmtBase Language (a failure shown).
  void StoreLanguage(const tqv::com::Bstr& code);
  // Log of Open's arguments.
  void LogOpen(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user, LONG accessLevel);
  // The steps of Open after connecting; the records of the window's run are
  // made and destroyed around it.
  HRESULT OpenAndRun(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, LONG accessLevel);
  // Takes the instance's one window on this machine for this Open (hold);
  // kInstanceInUse, with the window that has it brought to the front, when
  // another Open has it; kInstanceNotHeld, shown, when the hold cannot be
  // made (RefuseUnheldWindow).
  HRESULT TakeInstanceWindow(BSTR instanceId, CInstanceWindowHold& hold);
  HRESULT RefuseUnheldWindow(BSTR instanceId, const std::string& holdFile, DWORD error);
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

  ClientSession& m_session;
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
  // Print server.
  tqv::com::ComPtr<IPrintObject> m_pPrintObject;
  tqv::com::ComPtr<IDataObject> m_pPrintDataObject;
  // The resource text server (null until its first need, or when it could
  // not be had).
  tqv::com::ComPtr<ILanguageServer> m_pLanguage;
  bool m_textServerAsked = false;
  // A language was put before the text server was made (it checks it then).
  bool m_languagePut = false;
  // Exist only while Open runs the window.
  std::unique_ptr<std::vector<std::u16string>> m_pDrawnNodes;
  std::unique_ptr<ChangedValueMap> m_pChangedValues;
  CQMTLanguage m_Translator;
  MenuTextTable m_MenuTable;
  // The QmtBase value Level, read by OnInitDialog; below
  // kFullInstallationLevel the window withholds its editing commands. When
  // the value cannot be read nothing is withheld and the window works at the
  // full level.
  static constexpr DWORD kFullInstallationLevel = 3;
  DWORD m_Level = 0;
  // Set while Open runs, with the instance it opens in the window and its
  // hold on that instance's one window on this machine.
  bool m_bOpenRunning = false;
  std::u16string m_WindowInstance;
  std::u16string m_WindowModule;
  // The server of the window's module objects has ended.
  bool m_moduleServerGone = false;
  CInstanceWindowHold* m_pWindowHold = nullptr;
  // The tool value file as it was when the window last fetched the values
  // it shows, and its path (native; found once per window).
  std::optional<tqv::fs::FileStamp> m_shownValues;
  std::optional<std::string> m_toolValueFile;
  // The status bar says that the file changed under unsaved edits.
  bool m_changedElsewhereShown = false;
  // Commands and events of the window running now (nested ones included).
  int m_commandDepth = 0;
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
