#pragma once
// CClientDialog: the base of the client's small modal dialogs (templates,
// About, ampere level, difference list), in the manner of a class library's
// dialog class: a template written in code, run modally with DoModal, the
// object reached from the dialog procedure, and virtual handlers for the
// set-up, the commands, OK, Cancel and the messages seen first. Texts by
// number come from the resource text server; a number the server cannot
// give leaves the template's text.
//
// One object per showing, on the window's thread.
#include <string>

#include "outside/langserver/language_server.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace qmt {

// The frame of the small modal dialogs: popup, caption, system menu, modal
// frame; size in dialog units.
DialogTemplate ModalTemplate(const char* caption, int cx, int cy);
// The character a key message types. The toolkit turns no key presses into
// characters (its TranslateMessage does nothing), so a letter pressed with
// Ctrl counts as the control character it stands for.
int TypedCharacter(const MSG& msg);

class CClientDialog {
 public:
  CClientDialog(const DialogTemplate& tmpl, HWND parent) : m_template(tmpl), m_parent(parent) {}
  virtual ~CClientDialog() = default;
  CClientDialog(const CClientDialog&) = delete;
  CClientDialog& operator=(const CClientDialog&) = delete;

  // Runs the dialog modally: IDOK, IDCANCEL or what EndDialog was given; -1
  // when it could not be made or the object's dialog is up already (one
  // showing at a time).
  INT_PTR DoModal();
  // The window the dialog belongs to: disabled while the dialog is up. With
  // none the toolkit takes the window of the thread the person works in.
  void SetOwner(HWND owner) { m_parent = owner; }
  // Keeps a counted reference to the text server: E_POINTER for none.
  HRESULT SetLanguageServer(ILanguageServer* server);

  HWND m_hWnd = nullptr;

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  // A command of a control; true when it was handled.
  virtual bool OnCommand(UINT id, UINT code);
  virtual void OnOK() { EndDialog(m_hWnd, IDOK); }
  virtual void OnCancel() { EndDialog(m_hWnd, IDCANCEL); }
  // Every message of the dialog and its controls before the dialog keys; TRUE: used.
  virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
  // Any other message; handled says whether the answer counts.
  virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
    *handled = false;
    return 0;
  }
  // The server's text of number (false: none, text untouched).
  bool ServerText(long number, std::string* text) const;
  // Sets the caption (control 0) or a control's text from text number.
  void SetTextFromServer(int control, long number);

  tqv::com::ComPtr<ILanguageServer> m_pLanguage;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  DialogTemplate m_template;
  HWND m_parent;
};

}  // namespace qmt
