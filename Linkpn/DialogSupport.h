#pragma once
// What Linkpane's dialogs share: a modal dialog object bound to its window
// (the object lives for one DoModal), the making of the modeless windows,
// combo box helpers, and the texts of a
// dialog taken by number from the text server (a refused number gives an
// empty text).
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "outside/langserver/language_server.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace linkpane {

class ModalDialog {
 public:
  virtual ~ModalDialog() = default;
  // The dialog's result (IDOK, IDCANCEL), or -1 when its window was not made.
  INT_PTR DoModal(const DialogTemplate& tmpl, HWND owner);
  HWND hwnd() const { return hwnd_; }

 protected:
  virtual BOOL OnInitDialog() = 0;
  // TRUE when the command was handled.
  virtual BOOL OnCommand(int id, int code) = 0;
  // Called when the window goes.
  virtual void OnDestroy() {}

  HWND hwnd_ = nullptr;

 private:
  static INT_PTR Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};

// The modeless windows (progress, debug list) are made once and then only
// brought to the front. MakeModeless makes the window from its template into
// hwnd, or brings the one hwnd holds to the front; true when it made a new
// one (the caller sets it up). CloseModeless destroys it and forgets it.
bool MakeModeless(HWND& hwnd, const DialogTemplate& tmpl, DLGPROC proc);
void CloseModeless(HWND& hwnd);

// Combo box helpers on a control of a dialog.
void ComboAdd(HWND dialog, int id, const std::string& text);
void ComboSelect(HWND dialog, int id, int index);  // -1: no selection
int ComboSelection(HWND dialog, int id);           // -1 when none
int ComboCount(HWND dialog, int id);
// Adds "1" .. "top".
void ComboAddNumbers(HWND dialog, int id, int top);

// Text of a number in Windows-1252, empty when the server refuses it.
std::string ServerText(ILanguageServer* server, long number);
// Sets the dialog's title and each (control, number) text from the server.
using TextTable = std::vector<std::pair<int, long>>;
void ApplyTexts(HWND dialog, ILanguageServer* server, long titleNumber, const TextTable& controls);
void EnableControls(HWND dialog, std::initializer_list<int> ids, bool enable);

}  // namespace linkpane
