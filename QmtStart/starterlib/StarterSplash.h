#pragma once
// CStarterSplash: the pop-up without caption that both starters show while
// the parameter tool client opens its window for an object: a picture and a
// progress text. It closes itself at the first check (timer 1) after a
// top-level window titled "<name> - Qumetra" appears, or when timer 5 fires;
// nothing else closes it, so it does not depend on the request that made it.
// It lives on the thread that made it (the frame's), and its window owns it:
// the object is deleted when the window is destroyed.
//
// The two starters' variants differ in picture, first text, timer periods,
// the effect of timer 6, the text background and whether the splash stays
// topmost after "Initializing Client...".
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/session/window.h"

namespace starter {

struct SplashVariant {
  int width = 0;            // the picture (drawn in code)
  int height = 0;
  const char* caption = "";  // the program named on the picture
  const char* firstText = "";
  UINT timer1FirstMs = 0;
  UINT timer5Ms = 0;
  UINT timer6Ms = 0;
  bool timer6AppendsDot = false;
  bool setTextBackground = false;  // RGB(206, 207, 206) before every text
  bool staysTopmost = true;        // after "Initializing Client..."
  // Timers 1 ends: the timers killed before the splash closes.
  bool killsAllTimers = true;
};

// QmtStart: 510 pixels wide and tall enough to show the texts at y 310;
// timer 5 after waitSeconds.
SplashVariant QmtStartSplashVariant(DWORD waitSeconds);
SplashVariant QmtStarterSplashVariant();

// QmtStart's "SplashWait" (seconds, Krt key); 45 is written when it cannot
// be read.
DWORD ReadSplashWait();

inline constexpr char kSplashTitleSuffix[] = " - Qumetra";
inline constexpr int kSplashTextX = 18;
inline constexpr int kSplashTextY = 310;

class CStarterSplash {
 public:
  CStarterSplash(std::string_view name, const SplashVariant& variant);
  ~CStarterSplash();
  CStarterSplash(const CStarterSplash&) = delete;
  CStarterSplash& operator=(const CStarterSplash&) = delete;

  // Makes the picture and the window (pop-up, visible, topmost, centred on
  // the owner or the screen) and starts the timers; false (no window) when
  // the picture cannot be made. On success the window owns this object.
  bool Create(HWND owner);
  // Destroys the window (and with it this object).
  void Close();

  HWND Window() const { return m_hwnd; }
  const std::string& AwaitedTitle() const { return m_awaitedTitle; }
  const std::string& ProgressText() const { return m_progressText; }

  // Makes a splash, brings it to the foreground and paints it; null when
  // it could not be made (the request goes on without).
  static CStarterSplash* Show(std::string_view name, const SplashVariant& variant, HWND owner);

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void OnCreate();
  void OnPaint();
  void OnTimer(UINT_PTR id);
  void DrawText(const std::string& text);
  bool MakePicture();

  HBITMAP m_bitmap = nullptr;
  HFONT m_font = nullptr;
  std::string m_awaitedTitle;
  std::string m_progressText;
  SplashVariant m_variant;
  HWND m_hwnd = nullptr;
  HWND m_owner = nullptr;
};

}  // namespace starter
