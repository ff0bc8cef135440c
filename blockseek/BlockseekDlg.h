#pragma once
// CBlockseekDlg: Blockseek's main dialog (template 102, "Blockseek"): the run
// log (1003), Start (1001) and Close (1002), and "About Blockseek..." in the
// system menu (About dialog 100). Start runs BuildFBLists with the dialog's
// tool client, made once per dialog. Close, WM_CLOSE, OK and Cancel ask
// CanExit first: while an automation client holds Blockseek.Application the
// dialog only hides.
#include "blockseek/FbListRun.h"
#include "platform/session/handles.h"
#include "platform/ui/ui.h"

namespace blockseek {

inline constexpr int IDD_BLOCKSEEK_DIALOG = 102;
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDC_LOG = 1003;
inline constexpr int IDC_START = 1001;
inline constexpr int IDC_CLOSE = 1002;
inline constexpr UINT IDM_ABOUTBOX = 16;
inline constexpr int IDR_MAINFRAME = 128;

class CBlockseekDlgAutoProxy;

class CBlockseekDlg {
 public:
  CBlockseekDlg();
  ~CBlockseekDlg();
  CBlockseekDlg(const CBlockseekDlg&) = delete;
  CBlockseekDlg& operator=(const CBlockseekDlg&) = delete;

  // Runs the dialog modally; its end result.
  INT_PTR DoModal();
  HWND Window() const { return m_hwnd; }

  // The automation proxy linked to the dialog (none: null).
  void SetProxy(CBlockseekDlgAutoProxy* proxy) { m_pAutoProxy = proxy; }
  // The proxy's final release: unlinks it; a dialog the user no longer
  // sees (hidden by Close) then ends.
  void ProxyReleased();

  // Start: BuildFBLists (Close disabled meanwhile).
  void OnStart();
  // Close, WM_CLOSE, OK and Cancel.
  void OnClose(INT_PTR result);
  // No automation client holds the object: the dialog may end; else it hides.
  bool CanExit();

  static const DialogTemplate& Template();
  static const DialogTemplate& AboutTemplate();

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnInitDialog();
  void ShowLog(const std::string& log);

  CBlockseekDlgAutoProxy* m_pAutoProxy = nullptr;
  HICON m_hIcon = nullptr;
  FbListState m_state;  // the tool client and the log string
  HWND m_hwnd = nullptr;
};

// The one dialog of the program (set while it runs), for the proxy.
CBlockseekDlg* TheDialog();

}  // namespace blockseek
