// The parameter setting window on the dialog's state: template 101 run
// modally, its window procedure, the view control's event sink, the keys
// seen before the dialog keys, painting, sizing and closing. The commands
// go through the message map of CommandMap.cpp.
#include <functional>

#include "Qmtclient/ClientDialog.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/DifferenceList.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/fs/file_api.h"
#include "qmtview/ViewCalls.h"

namespace qmt {

namespace {

std::function<INT_PTR(CQmtDialog&)>& ModalRunForTesting() {
  static std::function<INT_PTR(CQmtDialog&)> run;
  return run;
}

// The text of an event argument (by reference or by value).
std::u16string Text(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_BSTR)) return std::u16string(tqv::com::BstrView(v.pbstrVal ? *v.pbstrVal : nullptr));
  if (v.vt == VT_BSTR) return std::u16string(tqv::com::BstrView(v.bstrVal));
  return std::u16string();
}
long Number(const VARIANT& v) {
  if (v.vt == (VT_BYREF | VT_I4)) return v.plVal ? *v.plVal : 0;
  if (v.vt == VT_I4) return v.lVal;
  return 0;
}

// The event sink of control 203: the control's four events by dispatch id
// to the dialog's handlers. The window lets go of it when it is destroyed.
class CViewEventSink : public tqv::com::Object<IDispatch> {
 public:
  CQmtDialog* dialog = nullptr;

  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!dialog || !params) return S_OK;
    CQmtDialog::Running running(*dialog);
    // Arguments come last first.
    auto arg = [&](UINT i) -> const VARIANT& {
      static const VARIANT empty{};
      return i < params->cArgs ? params->rgvarg[params->cArgs - 1 - i] : empty;
    };
    // A node's data comes from the module.
    if ((id == qmtview::kDispNodeClick || id == qmtview::kDispNodeExpand) && !dialog->BindModuleServerAgain())
      return S_OK;
    switch (id) {
      case qmtview::kDispNodeClick: dialog->OnNodeClickQmtviewctl(Text(arg(0)), Text(arg(1))); break;
      case qmtview::kDispNodeExpand:
        // The expand handler has no guard of its own; a failed view call
        // ends it here, shown like every other.
        try {
          dialog->OnNodeExpandQmtviewctl(Text(arg(0)), Text(arg(1)));
        } catch (const ViewCallError& e) {
          dialog->ShowError(e.description, e.iid, e.code);
        }
        break;
      case qmtview::kDispParameterChanged: dialog->OnParameterChangedQmtviewctl(Text(arg(0)), Text(arg(1))); break;
      case qmtview::kDispException:
        dialog->OnExceptionQmtviewctl(Number(arg(0)), Ansi(Text(arg(1))), Ansi(Text(arg(2))));
        break;
      default: break;
    }
    return S_OK;
  }
};

}  // namespace

void CQmtDialog::SetModalRunForTesting(std::function<INT_PTR(CQmtDialog&)> run) { ModalRunForTesting() = std::move(run); }

INT_PTR CQmtDialog::DoModal() {
  m_bModal = true;
  INT_PTR result;
  if (auto& run = ModalRunForTesting()) {
    result = run(*this);
  } else {
    RegisterClientResources();
    result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_QMTCLIENT_DIALOG), nullptr, &CQmtDialog::DialogProc,
                             reinterpret_cast<LPARAM>(this));
    Detach();
  }
  m_bModal = false;
  return result;
}

INT_PTR CQmtDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == tqv::ui::HostControlMessage()) {
    // The first message of the window: the hosted control asks for its sink.
    auto* info = reinterpret_cast<tqv::ui::HOSTCONTROLINFO*>(lParam);
    auto* self = reinterpret_cast<CQmtDialog*>(info->dialogParam);
    self->Attach(hwnd);
    if (info->id == IDC_QMTVIEWCTL) info->sink = self->m_pEventSink.Get();
    return TRUE;
  }
  auto* self = reinterpret_cast<CQmtDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (msg == WM_INITDIALOG && !self) {
    self = reinterpret_cast<CQmtDialog*>(lParam);
    self->Attach(hwnd);
  }
  return self ? self->WindowProc(msg, wParam, lParam) : FALSE;
}

void CQmtDialog::Attach(HWND hwnd) {
  if (m_hWnd == hwnd) return;
  m_hWnd = hwnd;
  SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
  // An Open of the instance refused from now on brings this window up.
  if (m_pWindowHold) m_pWindowHold->Publish(hwnd);
  CViewEventSink* sink = nullptr;
  CViewEventSink::Create<CViewEventSink>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&sink));
  if (sink) sink->dialog = this;
  m_pEventSink = tqv::com::ComPtr<IDispatch>::Adopt(sink);
  tqv::ui::DialogHooks hooks;
  hooks.preTranslate = [this](MSG* msg) { return PreTranslateMessage(msg); };
  // Left alone, the window closes as its close box closes it.
  hooks.closeWhenIdle = true;
  tqv::ui::SetDialogHooks(hwnd, std::move(hooks));
}

void CQmtDialog::Detach() {
  if (auto* sink = static_cast<CViewEventSink*>(m_pEventSink.Get())) sink->dialog = nullptr;
  m_pEventSink = nullptr;
  m_wndStyleBar.Destroy(false);
  m_wndStatusBar.Detach();
  if (m_hAccel) DestroyAcceleratorTable(m_hAccel);
  m_hAccel = nullptr;
  m_hWnd = nullptr;
}

INT_PTR CQmtDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The template's menu and accelerators, and the foreground.
      SetMenu(m_hWnd, LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAINMENU)));
      m_hAccel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_ACCELERATORS));
      SetForegroundWindow(m_hWnd);
      const INT_PTR result = OnInitDialog();
      // A window shown for the first time gets its size: the layout of an
      // initialised window.
      if (m_bInitialized) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        OnSize(client.right, client.bottom);
      }
      return result;
    }
    case WM_COMMAND: return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || (hdr->code != TTN_NEEDTEXTA && hdr->code != TTN_NEEDTEXTW)) return FALSE;
      LRESULT result = 0;
      const BOOL handled = OnToolTipText(static_cast<UINT>(hdr->idFrom), hdr, &result);
      SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
      return handled;
    }
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return FALSE;
    case WM_PAINT: return OnPaint() ? TRUE : FALSE;
    case WM_CLOSE: OnClose(); return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) ShowValuesSavedElsewhere();
      return FALSE;
    case WM_TIMER: return OnWatchTimer(wParam) ? TRUE : FALSE;
    default: return OnModuleServerGone(msg) ? TRUE : FALSE;
  }
}

BOOL CQmtDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_CHAR || msg->message == WM_KEYDOWN) {
    switch (TypedCharacter(*msg)) {
      case 16:  // Ctrl+P
        OnCommand(ID_FILE_PRINT, 0);
        return TRUE;
      case 18:  // Ctrl+R
        if (CommandEnabled(ID_ONLINE_READ_SELECTION)) OnCommand(ID_ONLINE_READ_SELECTION, 0);
        return TRUE;
      case 19:  // Ctrl+S
        if (BindModuleServerAgain()) OnFileSave();
        return TRUE;
      case 23:  // Ctrl+W
        if (CommandEnabled(ID_ONLINE_WRITE_SELECTION)) OnCommand(ID_ONLINE_WRITE_SELECTION, 0);
        return TRUE;
      default: break;
    }
  }
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_F1: OnCommand(ID_HELP_CONTENTS, 0); return TRUE;
      case VK_F5: OnCommand(ID_VIEW_REFRESH, 0); return TRUE;
      case 0x76:  // F7
        OnCommand(ID_ONLINE_COMPARE, 0);
        return TRUE;
      default: break;
    }
  }
  // The base: the accelerators of the window, then the dialog keys.
  return m_hAccel && TranslateAcceleratorA(m_hWnd, m_hAccel, msg) ? TRUE : FALSE;
}

bool CQmtDialog::CommandEnabled(UINT id) const {
  const UINT state = GetMenuState(GetMenu(m_hWnd), id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

void CQmtDialog::EnableCommand(UINT id, bool enabled) {
  EnableMenuItem(GetMenu(m_hWnd), id, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

bool CQmtDialog::OnPaint() {
  if (!IsIconic(m_hWnd)) return false;  // the base painting
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  constexpr UINT kIconEraseBackground = 0x0027;  // WM_ICONERASEBKGND
  SendMessageA(m_hWnd, kIconEraseBackground, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hWnd, &ps);
  return true;
}

void CQmtDialog::OnSize(int width, int height) {
  if (!m_bInitialized || !m_hWnd) return;
  if (tqv::ui::HostedControl* view = View()) {
    const bool toolbar = (GetMenuState(GetMenu(m_hWnd), ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED) != 0;
    if (toolbar) {
      MoveWindow(view->Window(), 0, 30, width, height - 50, TRUE);
    } else {
      MoveWindow(view->Window(), 0, 0, width, height - 20, TRUE);
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
  }
  // The panes by hundred-and-fourteenths of the width.
  const int u = width / 114;
  static constexpr struct {
    UINT style;
    int units;
  } kPanes[kStatusPanes] = {{kPaneStretch, 10}, {kPaneNoBorders, 5}, {kPaneNormal, 16},
                            {kPaneNoBorders, 5}, {kPaneNormal, 16},   {kPaneNormal, 22},
                            {kPaneNormal, 2},    {kPaneNormal, 22},   {kPaneStretch, 18}};
  for (int i = 0; i < kStatusPanes; ++i) m_wndStatusBar.SetPaneInfo(i, kPanes[i].style, kPanes[i].units * u);
  // The control bars take their places along the edges.
  for (HWND child : ChildWindows(m_hWnd)) {
    const int id = GetDlgCtrlID(child);
    if (id >= static_cast<int>(kFirstControlBarId) && id <= static_cast<int>(kLastControlBarId)) {
      SendMessageA(child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
  }
  m_wndStatusBar.UpdatePanes();
}

void CQmtDialog::OnClose() { OnFileExit(); }

tqv::ui::HostedControl* CQmtDialog::View() const {
  return m_hWnd ? tqv::ui::FindHostedControl(m_hWnd, IDC_QMTVIEWCTL) : nullptr;
}

void CQmtDialog::CallView(DISPID member, const std::vector<qmtview::ViewArg>& args, VARIANT* result, WORD flags) {
  tqv::ui::HostedControl* view = View();
  if (!view) throw ViewCallError{E_UNEXPECTED, "The view control is not there.", GUID_NULL};
  const HRESULT hr = qmtview::CallView(*view, member, args, result, flags);
  if (SUCCEEDED(hr)) return;
  tqv::com::ErrorDetails details;
  tqv::com::TakeErrorDetails(&details);
  throw ViewCallError{hr, Ansi(details.description), details.iid};
}

HRESULT CQmtDialog::ShowViewError(const ViewCallError& error) { return ShowError(error.description, error.iid, error.code); }

void CQmtDialog::ShowDifferenceList(const std::string& compoundFile) {
  CDifferenceList list(m_hWnd);
  list.m_compoundFile = compoundFile;
  list.SetLanguageServer(TextServer());
  list.SetHelpLanguage(m_session.Language().Ansi());
  list.DoModal();
  list.DeleteFiles();
}

}  // namespace qmt
