#include "QmtStart/starterlib/StarterSplash.h"

#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/session/queue.h"
#include "platform/ui/ui.h"

namespace starter {
namespace {

constexpr char kSplashClass[] = "QmtStarterSplash";
constexpr DWORD kDefaultSplashWait = 45;

enum SplashTimer : UINT_PTR { kCheck = 1, kClient = 2, kServer = 3, kProgress = 4, kGiveUp = 5, kTick = 6 };

void RegisterSplashClass(WNDPROC proc) {
  WNDCLASSA wc;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kSplashClass;
  tqv::session::EnsureClassRegistered(wc);
}

}  // namespace

SplashVariant QmtStartSplashVariant(DWORD waitSeconds) {
  SplashVariant v;
  v.width = 510;
  v.height = 336;
  v.caption = "QmtStart";
  v.firstText = "Initializing Database";
  v.timer1FirstMs = 500;
  v.timer5Ms = waitSeconds * 1000;
  v.timer6Ms = 1000;
  v.timer6AppendsDot = true;
  v.setTextBackground = false;
  v.staysTopmost = true;
  v.killsAllTimers = true;
  return v;
}

SplashVariant QmtStarterSplashVariant() {
  SplashVariant v;
  v.width = 534;
  v.height = 338;
  v.caption = "QmtStarter";
  v.firstText = "Initializing Database...";
  v.timer1FirstMs = 1000;
  v.timer5Ms = 120000;
  v.timer6Ms = 500;
  v.timer6AppendsDot = false;
  v.setTextBackground = true;
  v.staysTopmost = false;
  v.killsAllTimers = false;
  return v;
}

DWORD ReadSplashWait() {
  CReg key;
  DWORD seconds = 0;
  if (key.Create(krt::kKrtKey) == ERROR_SUCCESS && key.QueryDWORD(seconds, "SplashWait") == ERROR_SUCCESS)
    return seconds;
  key.SetDWORD(kDefaultSplashWait, "SplashWait");
  return kDefaultSplashWait;
}

CStarterSplash::CStarterSplash(std::string_view name, const SplashVariant& variant)
    : m_awaitedTitle(std::string(name) + kSplashTitleSuffix), m_progressText(variant.firstText), m_variant(variant) {}

CStarterSplash::~CStarterSplash() {
  if (m_font) DeleteObject(m_font);
  if (m_bitmap) DeleteObject(m_bitmap);
}

CStarterSplash* CStarterSplash::Show(std::string_view name, const SplashVariant& variant, HWND owner) {
  auto* splash = new CStarterSplash(name, variant);
  if (!splash->Create(owner)) {
    delete splash;
    return nullptr;
  }
  SetForegroundWindow(splash->m_hwnd);
  UpdateWindow(splash->m_hwnd);
  return splash;
}

bool CStarterSplash::MakePicture() {
  HDC screen = GetDC(nullptr);
  m_bitmap = CreateCompatibleBitmap(screen, m_variant.width, m_variant.height);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!m_bitmap || !dc) {
    if (dc) DeleteDC(dc);
    return false;
  }
  HGDIOBJ oldBitmap = SelectObject(dc, m_bitmap);
  RECT all{0, 0, m_variant.width, m_variant.height};
  HBRUSH face = CreateSolidBrush(RGB(206, 207, 206));
  FillRect(dc, &all, face);
  DeleteObject(face);
  RECT band{0, 0, m_variant.width, 96};
  HBRUSH blue = CreateSolidBrush(RGB(0, 51, 102));
  FillRect(dc, &band, blue);
  DeleteObject(blue);
  HFONT big = CreateFontA(40, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 16, "Times");
  HGDIOBJ oldFont = SelectObject(dc, big);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, 24, 26, "Qumetra", 7);
  HFONT small = CreateFontA(18, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 16, "Times");
  SelectObject(dc, small);
  SetTextColor(dc, RGB(0, 0, 0));
  std::string caption = std::string(m_variant.caption) + " - parameter tool";
  TextOutA(dc, 24, 130, caption.c_str(), static_cast<int>(caption.size()));
  SelectObject(dc, oldFont);
  DeleteObject(big);
  DeleteObject(small);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  return true;
}

bool CStarterSplash::Create(HWND owner) {
  if (!MakePicture()) return false;
  RegisterSplashClass(&CStarterSplash::WindowProc);
  m_owner = owner;
  m_hwnd = CreateWindowExA(0, kSplashClass, "", WS_POPUP | WS_VISIBLE, 0, 0, m_variant.width, m_variant.height, owner,
                           nullptr, nullptr, this);
  if (!m_hwnd) return false;
  SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return true;
}

void CStarterSplash::Close() { DestroyWindow(m_hwnd); }

LRESULT CStarterSplash::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* self = static_cast<CStarterSplash*>(cs->lpCreateParams);
    self->m_hwnd = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<CStarterSplash*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      self->OnCreate();
      return 0;
    case WM_PAINT:
      self->OnPaint();
      return 0;
    case WM_TIMER:
      self->OnTimer(wParam);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      delete self;
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

void CStarterSplash::OnCreate() {
  // Centred on the owner, or on the screen when the owner is not visible.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (m_owner && IsWindowVisible(m_owner)) GetWindowRect(m_owner, &area);
  int x = area.left + (area.right - area.left - m_variant.width) / 2;
  int y = area.top + (area.bottom - area.top - m_variant.height) / 2;
  SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetTimer(m_hwnd, kCheck, m_variant.timer1FirstMs, nullptr);
  SetTimer(m_hwnd, kClient, 300, nullptr);
  SetTimer(m_hwnd, kServer, 800, nullptr);
  SetTimer(m_hwnd, kProgress, 1200, nullptr);
  SetTimer(m_hwnd, kGiveUp, m_variant.timer5Ms, nullptr);
}

void CStarterSplash::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hwnd, &ps);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, m_bitmap);
  BitBlt(dc, 0, 0, m_variant.width, m_variant.height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  EndPaint(m_hwnd, &ps);
}

void CStarterSplash::DrawText(const std::string& text) {
  // A context for each text: the toolkit keeps what it drew as the window's
  // drawing when it is released.
  HDC dc = GetDC(m_hwnd);
  SelectObject(dc, m_font);
  if (m_variant.setTextBackground) SetBkColor(dc, RGB(206, 207, 206));
  TextOutA(dc, kSplashTextX, kSplashTextY, text.c_str(), static_cast<int>(text.size()));
  ReleaseDC(m_hwnd, dc);
}

void CStarterSplash::OnTimer(UINT_PTR id) {
  // Every timer makes the text font afresh.
  HFONT font = CreateFontA(16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 16, "Times");
  if (m_font) DeleteObject(m_font);
  m_font = font;
  auto redraw = [&] {
    InvalidateRect(m_hwnd, nullptr, TRUE);
    UpdateWindow(m_hwnd);
  };
  switch (id) {
    case kCheck:
      KillTimer(m_hwnd, kCheck);
      if (FindWindowA(nullptr, m_awaitedTitle.c_str())) {
        KillTimer(m_hwnd, kTick);
        if (m_variant.killsAllTimers) {
          KillTimer(m_hwnd, kClient);
          KillTimer(m_hwnd, kServer);
          KillTimer(m_hwnd, kProgress);
          KillTimer(m_hwnd, kGiveUp);
        }
        Close();
        return;
      }
      SetTimer(m_hwnd, kCheck, 200, nullptr);
      return;
    case kClient:
      KillTimer(m_hwnd, kClient);
      redraw();
      DrawText("Initializing Client...");
      if (!m_variant.staysTopmost) SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      return;
    case kServer:
      KillTimer(m_hwnd, kServer);
      redraw();
      DrawText("Initializing Server...");
      return;
    case kProgress:
      KillTimer(m_hwnd, kProgress);
      redraw();
      DrawText(m_progressText);
      SetTimer(m_hwnd, kTick, m_variant.timer6Ms, nullptr);
      return;
    case kGiveUp:
      KillTimer(m_hwnd, kGiveUp);
      KillTimer(m_hwnd, kTick);
      Close();
      return;
    case kTick:
      if (m_variant.timer6AppendsDot) m_progressText += '.';
      DrawText(m_progressText);
      return;
    default:
      return;
  }
}

}  // namespace starter
