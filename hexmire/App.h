#pragma once
// The application object of the zone plotter: start (single instance,
// registry, main frame, text server, the full load), the message loop with
// its accelerators and idle updates, the exit and the help call. It owns
// the state the frame, views and dialogs share (ViewState) and makes the
// frame with it. One per process; App() finds it.
#include <memory>
#include <string>

#include "hexmire/MainFrame.h"
#include "hexmire/RegReader.h"
#include "hexmire/ViewState.h"
#include "platform/ui/ui.h"

struct ILanguageServer;

namespace hexmire {

class CHexmireApp : public ViewState {
 public:
  CHexmireApp();
  ~CHexmireApp() override;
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

  CMainFrame* Frame() const { return m_frame.get(); }

  ILanguageServer* m_textServer = nullptr;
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
  HACCEL m_accelerators = nullptr;
  bool m_comStarted = false;
};

// The process's application (the one constructed last and still alive).
CHexmireApp& App();
bool HasApp();

}  // namespace hexmire
