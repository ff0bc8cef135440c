#pragma once
// CStyleBar: the flat tool bar at the top of the parameter setting window:
// seven command buttons (images of bitmap 204, drawn here), a label with
// text 857 and the setting-group combo box 32790, built by the main
// dialog's CreateStyleBar. The bar is a child of the dialog with the id of
// View Toolbar (59392); the label and the combo are children of the bar,
// and the bar hands the commands of its children (the combo's selection
// change) on to the dialog as a tool bar of the class library does.
//
// One object per main dialog, reused by every window of it: Create makes
// the windows, Destroy lets go of them (the windows themselves go with the
// dialog's window). Runs on the window's thread.
#include <string>

#include "platform/ui/controls.h"

namespace qmt {

// Bitmap 204: seven 16 x 16 images in one strip (Save, Print, Write
// Selection, Read Selection, Compare, the zone plotter, Help), drawn in
// code; a new bitmap the caller owns, or null.
HBITMAP LoadStyleBarBitmap();
inline constexpr int kStyleBarImages = 7;

class CStyleBar {
 public:
  CStyleBar() = default;
  // Destroys the label, the font and the combo before the tool bar.
  ~CStyleBar();
  CStyleBar(const CStyleBar&) = delete;
  CStyleBar& operator=(const CStyleBar&) = delete;

  // The tool bar window: flat buttons, tool tips, aligned to the top of
  // owner; false with the system's error when it cannot be made.
  bool CreateBar(HWND owner, UINT id);
  // Lets go of the windows and the font (DestroyWindow for those that are
  // still there when destroy is set).
  void Destroy(bool destroyWindows);

  HWND m_hWnd = nullptr;                    // the tool bar
  HWND m_wndSettingGroupCombo = nullptr;    // drop-down list 32790
  HFONT m_Font = nullptr;                   // font of the combo and the label
  HWND m_wndLabel = nullptr;                // caption before the combo (text 857)
  int m_nDropHeight = 100;                  // height of the combo's list in pixels
  HBITMAP m_hImages = nullptr;              // bitmap 204, drawn from while the bar lives

  // Tool bar requests (false when the bar is not there or refuses).
  bool SetButtons(const UINT* ids, int count);
  bool SetButtonInfo(int index, UINT id, BYTE style, int width);
  bool GetItemRect(int index, RECT* rect) const;
  // TBSTATE_* of a button; -1 when there is no such button.
  int GetButtonState(UINT id) const;
  bool SetButtonState(UINT id, BYTE state);

 private:
  HWND m_hTips = nullptr;
  WNDPROC m_barProc = nullptr;
  static LRESULT BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace qmt
