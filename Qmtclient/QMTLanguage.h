#pragma once
// CQMTLanguage: puts a given text on a menu item of a window's menu bar,
// addressed by position: a top-level item, an item of a top-level popup, or
// an item of a popup inside a top-level popup (positions count from 0). The
// main dialog and the difference list each own one, attached to themselves.
// An item that opens a popup keeps its popup; separators are never changed.
#include <string>

#include "platform/ui/ui.h"

namespace qmt {

class CQMTLanguage {
 public:
  CQMTLanguage() = default;
  virtual ~CQMTLanguage() = default;

  // Attaches the window whose menu is translated; returns 1.
  int SetWindow(HWND window);
  // Each returns 1 when the item changed, else 0. Without an attached window
  // nothing happens; a window without a menu shows "Window has no menu".
  int ModifyMenuItem(int position, const std::string& text);
  int ModifySubMenuItem(int position, int item, const std::string& text);
  int ModifySubSubMenuItem(int position, int item, int innerItem, const std::string& text);

  const std::string& Language() const { return m_language; }

 private:
  // The window's menu bar, or null after the "no menu" box.
  HMENU MenuBar();
  // Changes item of menu (inside a popup) to a text item keeping its
  // identifier and popup; 0 for a missing or separator item.
  int ChangeInnerItem(HMENU menu, int item, const std::string& text);
  int Done(BOOL changed);

  std::string m_language = "en";
  HWND m_window = nullptr;
  HMENU m_menu = nullptr;
};

}  // namespace qmt
