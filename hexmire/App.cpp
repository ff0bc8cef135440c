#include "hexmire/App.h"

#include <cctype>

#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/MainFrame.h"
#include "hexmire/Resources.h"
#include "outside/langserver/language_server.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/file_turn.h"
#include "platform/memory/hglobal.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/help.h"

namespace hexmire {
namespace {

CHexmireApp* g_app = nullptr;

// The start file in the Hexmire folder: its hold is the turn of a start
// from the look for a running plotter until this one's frame is made. A
// start waits this long for the one before it (which holds it for a moment
// only), then goes on as without it.
constexpr char kStartFile[] = "Hexmire.lck";
constexpr unsigned kStartTurnMs = 10000;

// A language code that may become part of a file name.
bool IsPlainCode(const std::string& code) {
  if (code.empty()) return false;
  for (unsigned char c : code)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

CHexmireApp& App() { return *g_app; }
bool HasApp() { return g_app != nullptr; }

CHexmireApp::CHexmireApp() { g_app = this; }

CHexmireApp::~CHexmireApp() {
  m_frame.reset();
  if (Host().mainWindow) Host().mainWindow = nullptr;
  if (m_textServer) {
    Host().textServer = nullptr;
    m_textServer->Release();
    m_textServer = nullptr;
  }
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
  if (m_comStarted) CoUninitialize();
  if (g_app == this) g_app = nullptr;
}

BOOL CHexmireApp::InitInstance() {
  ReadRegistry();
  // One plotter per session: a second start brings the first forward. The
  // look for it and the making of this one's frame are one turn (the hold
  // of the start file in the Hexmire folder), so that of two plotters
  // started at the same moment the later one finds the first one's frame.
  tqv::fs::WorkFileHold startTurn;
  if (!m_folder.empty()) startTurn.Take(m_folder + "\\" + kStartFile, kStartTurnMs);
  std::string title = GetText(103);
  if (HWND running = FindWindowA(kFrameClass, title.c_str())) {
    // The right to the foreground that this start has (the person just
    // started it) goes on to the running plotter, which comes forward.
    DWORD runningProcess = 0;
    GetWindowThreadProcessId(running, &runningProcess);
    AllowSetForegroundWindow(runningProcess);
    SetForegroundWindow(running);
    return FALSE;
  }
  m_data.m_folder = m_folder;
  m_data.m_configFile = m_folder + "\\cfg.ini";
  m_helpPath = m_folder + "\\" + ProgramBaseName();

  // The hand-over is read before this plotter's window exists: the client
  // writes the full form while it finds no plotter window, and the short
  // update form once it does, also before the full load below has run.
  m_data.TakeHandOver();
  m_accelerators = MainAccelerators();
  m_frame = std::make_unique<CMainFrame>(*this);
  m_frame->SetHelp([this] { WinHelp(); });
  if (!m_frame->CreateFrame(title)) return FALSE;
  startTurn.Release();
  HWND frame = m_frame->m_hWnd;
  SetMainWindow(frame);
  Host().mainWindow = frame;
  ShowWindow(frame, ShowCommand());
  UpdateWindow(frame);
  // A started program's window comes to the front; the activation it
  // announces is served now, before anything is loaded (so it reads nothing).
  SetForegroundWindow(frame);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_ACTIVATEAPP, WM_ACTIVATEAPP, PM_REMOVE)) DispatchMessageA(&msg);

  StartTextServer();
  if (m_data.Load(1) < 0) {
    MessageBox(GetText(text::kErrorReadingConfig), MB_OK | MB_ICONERROR);
    return FALSE;
  }
  InitPageSetup();
  m_frame->Redraw();
  return TRUE;
}

void CHexmireApp::ReadRegistry() {
  CRegReader reader;
  if (reader.Open(kHexmireKey)) reader.QueryString("Hexmirepath", m_folder);
  reader.Close();
}

ILanguageServer* CHexmireApp::CreateTextServer() {
  ILanguageServer* server = nullptr;
  if (FAILED(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                              reinterpret_cast<void**>(&server))))
    return nullptr;
  return server;
}

void CHexmireApp::StartTextServer() {
  m_comStarted = SUCCEEDED(CoInitialize(nullptr));
  m_textServer = CreateTextServer();
  if (!m_textServer) {
    MessageBox(GetText(text::kNoLanguageLibrary), MB_OK);
    return;
  }
  Host().textServer = m_textServer;
  std::string language, database;
  CRegReader base;
  if (base.Open(kQmtBaseKey)) {
    base.QueryString("Language", language);
    base.QueryString("ResourceDbPath", database);
  }
  m_textServer->OpenTextDatabase(tqv::com::Bstr::FromAnsi(database).Get());  // its result is not checked
  // The stand-in server answers a language it does not offer with a success
  // code other than S_OK; both that and a failure give the own box.
  if (m_textServer->SetLanguage(tqv::com::Bstr::FromAnsi(language).Get()) != S_OK)
    MessageBox(OwnText(text::kLanguageNotSupported), MB_OK);
  BSTR current = nullptr;
  HRESULT hr = m_textServer->GetLanguage(&current);
  tqv::com::Bstr::Adopt(current);
  if (FAILED(hr)) MessageBox(OwnText(text::kLanguageNotSupported), MB_OK);
}

void CHexmireApp::InitPageSetup() {
  PAGESETUPDLGA psd;
  psd.hwndOwner = MainWindow();
  psd.Flags = PSD_RETURNDEFAULT | PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  if (!PageSetupDlgA(&psd)) return;  // no printer: printing offers none either
  m_pageSetup.margins = psd.rtMargin;
  m_pageSetup.minMargins = psd.rtMinMargin;
  m_pageSetup.paperSize = psd.ptPaperSize;
  TakePrinter(psd.hDevMode, psd.hDevNames);
}

std::string CHexmireApp::ProgramBaseName() const {
  char path[1024] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string name = path;
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

int CHexmireApp::ShowCommand() const { return tqv::process::ShowCommandOfThisProcess(); }

int CHexmireApp::ExitInstance() {
  if (m_textServer) m_textServer->CloseTextDatabase();
  return 0;
}

bool CHexmireApp::PreTranslateMessage(MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !m_frame) return false;
  HWND frame = m_frame->m_hWnd;
  if (CLegendDlg* legend = m_frame->Legend()) {
    HWND l = legend->m_hWnd;
    if (l && IsWindowVisible(l) && (msg->hwnd == l || IsChild(l, msg->hwnd)) && IsDialogMessageA(l, msg)) return true;
  }
  if (frame && MainWindow() == frame && (msg->hwnd == frame || IsChild(frame, msg->hwnd)))
    return TranslateAcceleratorA(frame, m_accelerators, msg) != 0;
  // Esc in the print preview (the main window while it runs) closes it, as
  // its Close button and its close box do.
  HWND preview = MainWindow();
  if (preview && preview != frame && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE &&
      (msg->hwnd == preview || IsChild(preview, msg->hwnd))) {
    PostMessageA(preview, WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

void CHexmireApp::OnIdle() {
  if (!m_frame || !m_frame->m_hWnd) return;
  m_frame->UpdateStatusPanes();
  m_frame->UpdateToolBar();
}

int CHexmireApp::Run() {
  MSG msg{};
  bool idle = true;
  for (;;) {
    if (idle && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      OnIdle();
      idle = false;
    }
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) break;
    if (!PreTranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    idle = true;
  }
  ExitInstance();
  return static_cast<int>(msg.wParam);
}

std::string CHexmireApp::HelpFileName() const {
  const std::string& language = m_data.m_set.m_language;
  if (!IsPlainCode(language)) return {};
  return m_helpPath + "_help_" + language + ".chm";
}

void CHexmireApp::WinHelp() {
  std::string file = HelpFileName();
  HWND owner = m_frame ? m_frame->m_hWnd : nullptr;
  if (file.empty() || HtmlHelpA(owner, file.c_str(), HH_DISPLAY_INDEX, 0) == nullptr)
    MessageBox(GetText(text::kNoHelp), MB_OK | MB_ICONWARNING);
}

}  // namespace hexmire
