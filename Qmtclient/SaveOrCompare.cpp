/*
 * Builds the Save or compare dialog in code and ends it with the id of the pressed button, so the
 * caller reads the choice from the modal result. The message and the button texts come from the
 * server by number when the dialog opens. The installation level and the read flag must be set
 * before the dialog is shown, because OnInitDialog reads both.
 */
#include "Qmtclient/SaveOrCompare.h"

#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"

namespace qmt {

CSaveOrCompare::CSaveOrCompare(HWND parent) : CClientDialog(Template(), parent) {}

const DialogTemplate& CSaveOrCompare::Template() {
  // The template is built on first use and shared by every dialog of this class.
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Save or compare", 222, 95);
    d.items = {
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 151, 71, 50, 17),
        MakeDialogItem("Button", "Save", IDC_SAVE, BS_PUSHBUTTON | WS_TABSTOP, 21, 71, 50, 17),
        MakeDialogItem("Button", "Compare", IDC_COMPARE, BS_PUSHBUTTON | WS_TABSTOP, 88, 71, 47, 17),
        MakeDialogItem("Static", "", IDC_MESSAGE, SS_LEFT, 13, 13, 202, 47),
    };
    return d;
  }();
  return t;
}

std::string CSaveOrCompare::Message() const {
  std::string message, text;
  // Text 2144 comes first and only when m_read is non-zero. If text 2143 is not found, the message
  // is 2144 alone, or empty.
  if (m_read && ServerText(2144, &text)) message = text;
  if (ServerText(2143, &text)) message += text;
  std::u16string wide = Wide(message);
  ExpandEscapes(wide, 't');
  ExpandEscapes(wide, 'n');
  return Ansi(wide);
}

BOOL CSaveOrCompare::OnInitDialog() {
  SetTextFromServer(0, 2145);
  SetTextFromServer(IDC_SAVE, 2140);
  SetTextFromServer(IDC_COMPARE, 2141);
  SetTextFromServer(IDCANCEL, 2054);
  // The buttons' texts by number mark no letters: each takes one of its
  // own, so Alt and it choose what to do with the values read.
  tqv::ui::MarkFreeDialogLetters(m_hWnd, {IDC_SAVE, IDC_COMPARE, IDCANCEL});
  SetDlgItemTextA(m_hWnd, IDC_MESSAGE, Message().c_str());
  if (m_level < 3) EnableWindow(GetDlgItem(m_hWnd, IDC_SAVE), FALSE);
  return TRUE;
}

bool CSaveOrCompare::OnCommand(UINT id, UINT code) {
  if (id == IDC_SAVE || id == IDC_COMPARE) {
    // Save and Compare end the dialog with their own ids, so the caller tells them apart from
    // Cancel.
    EndDialog(m_hWnd, static_cast<INT_PTR>(id));
    return true;
  }
  // Cancel and every other command go to the base class.
  return CClientDialog::OnCommand(id, code);
}

}  // namespace qmt
