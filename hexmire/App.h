#pragma once
// The application object of the zone plotter: start (single instance,
// registry, main frame, text server, the full load), the message loop with
// its accelerators and idle updates, the exit, the help call, and the
// state the frame, views and dialogs share: the data root, the object under
// the mouse at the last right click, the clip flag of printing and the page
// setup. One per process; App() finds it.
#include <memory>
#include <string>

#include "hexmire/HexmireData.h"
#include "platform/memory/hglobal.h"
#include "platform/registry/registry.h"
#include "platform/ui/ui.h"

struct ILanguageServer;

namespace hexmire {

class CMainFrame;

// The registry key the plotter reads (the installer writes it).
inline constexpr const char* kHexmireKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire";
inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
// The frame window's class and title, by which a second start finds it.
inline constexpr const char* kFrameClass = "Afx:400000:0";

// Hit kinds of the last right click in the plot view.
inline constexpr int kHitBackground = 0;
inline constexpr int kHitFigure = 1;
inline constexpr int kHitFault = 2;

// The page setup: margins and minimum margins in hundredths of a
// millimetre, the paper size, and the printer (device mode and names).
struct PageSetup {
  RECT margins{};
  RECT minMargins{};
  POINT paperSize{};
  HGLOBAL devMode = nullptr;
  HGLOBAL devNames = nullptr;
};

class CHexmireApp {
 public:
  CHexmireApp();
  virtual ~CHexmireApp();
  CHexmireApp(const CHexmireApp&) = delete;
  CHexmireApp& operator=(const CHexmireApp&) = delete;

  // The start; FALSE ends the program (another copy runs, or loading failed).
  BOOL InitInstance();
  // Closes the text database and ends COM; the exit code.
  int ExitInstance();
  // The message loop until the frame is closed; then ExitInstance.
  int Run();
  // Idle-time updates: status panes and the tool bar's states.
  void OnIdle();
  // Accelerators of the frame and the legend window's keys; true when used.
  bool PreTranslateMessage(MSG* msg);

  // Opens the help file's index for the language of the hand-over; a
  // language that is no plain code (letters, digits, "-", "_") finds no
  // help. Shows text 4237 when no help window opens.
  void WinHelp();
  // help path + "_help_" + language + ".chm"; empty when the language is
  // no plain code.
  std::string HelpFileName() const;

  // The window the application treats as its main one: the frame, or the
  // print preview frame while a preview runs.
  HWND MainWindow() const { return m_mainWnd; }
  void SetMainWindow(HWND hwnd) { m_mainWnd = hwnd; }
  CMainFrame* Frame() const { return m_frame.get(); }
  // The hit figure when it is still in the figure list; else null.
  CFigure* HitFigure() const;

  CHexmireData m_data;
  ILanguageServer* m_textServer = nullptr;
  std::string m_folder;
  std::string m_coordText;
  CFigure* m_hitFigure = nullptr;
  CFault* m_hitFault = nullptr;
  int m_hitLoop = 0;
  int m_hitKind = kHitBackground;
  int m_clip = 1;
  PageSetup m_pageSetup;
  std::string m_helpPath;

 protected:
  // The resource text server (a local server); null when it cannot be made.
  virtual ILanguageServer* CreateTextServer();
  // The running program file's name without folder and extension.
  virtual std::string ProgramBaseName() const;
  // The show command of the frame.
  virtual int ShowCommand() const;

 private:
  void ReadRegistry();
  void StartTextServer();
  void InitPageSetup();

  std::unique_ptr<CMainFrame> m_frame;
  HWND m_mainWnd = nullptr;
  HACCEL m_accelerators = nullptr;
  bool m_comStarted = false;
};

// The process's application (the one constructed last and still alive).
CHexmireApp& App();
bool HasApp();

// A registry key opened for reading (the plotter only reads).
class CRegReader {
 public:
  CRegReader() = default;
  ~CRegReader();
  CRegReader(const CRegReader&) = delete;
  CRegReader& operator=(const CRegReader&) = delete;
  // Opens the path under HKEY_LOCAL_MACHINE for reading; false when it
  // cannot be opened (every later read then fails).
  bool Open(const std::string& path);
  // The registry error code, or -1 when no buffer can be had; out is
  // unchanged on failure.
  long QueryString(const std::string& name, std::string& out) const;
  void Close();

 private:
  HKEY m_key = nullptr;
  std::string m_path;
};

}  // namespace hexmire
