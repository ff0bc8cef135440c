#include "Qmtclient/TemplateDlg.h"

#include <algorithm>
#include <cstring>

namespace qmt {

namespace {

// The whole text, however long: a name or description is never cut.
std::string WindowText(HWND hwnd) {
  std::string text(static_cast<size_t>(std::max(0, GetWindowTextLengthA(hwnd))) + 1, '\0');
  text.resize(static_cast<size_t>(std::max(0, GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size())))));
  return text;
}

}  // namespace

const char CTemplateSaveDlg::kDescriptionWithSeparator[] = "A template description cannot hold a tab.";

CTemplateDlg::CTemplateDlg(const DialogTemplate& tmpl, HWND parent) : CClientDialog(tmpl, parent) {}

void CTemplateDlg::AddTemplate(const std::string& text) { m_library.Add(text); }

int CTemplateDlg::FindTemplate(const std::string& name, std::string* description) const {
  return m_library.Find(name, description);
}

std::string CTemplateDlg::ItemText(UINT getText, int item) const {
  // The item's whole text: the control writes all of it, whatever its length.
  const UINT getLength = getText == LB_GETTEXT ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
  const LRESULT length = SendDlgItemMessageA(m_hWnd, kListId, getLength, static_cast<WPARAM>(item), 0);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  SendDlgItemMessageA(m_hWnd, kListId, getText, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

void CTemplateDlg::Choose(const std::string& name) {
  m_resultText = name;
  m_resultIndex = FindTemplate(m_resultText, &m_description);
}

void CTemplateDlg::FillList(UINT add, UINT setSel, UINT getText) {
  for (const TemplateLibrary::Entry& e : m_library.Entries())
    SendDlgItemMessageA(m_hWnd, kListId, add, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  if (m_library.Entries().empty()) return;
  SendDlgItemMessageA(m_hWnd, kListId, setSel, 0, 0);
  Choose(ItemText(getText, 0));
  EnableWindow(GetDlgItem(m_hWnd, IDOK), TRUE);
}

// --- Open Template ------------------------------------------------------------

CTemplateOpenDlg::CTemplateOpenDlg(HWND parent) : CTemplateDlg(Template(), parent) {}

const DialogTemplate& CTemplateOpenDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Open Template", 180, 103);
    d.items = {
        MakeDialogItem("Button", "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 123, 7, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 123, 25, 50, 14),
        MakeDialogItem("ListBox", "", kListId, LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                       7, 18, 108, 48),
        MakeDialogItem("Static", "Templates:", 236, SS_LEFT, 7, 7, 102, 11),
        MakeDialogItem("Static", "Description:", 237, SS_LEFT, 7, 74, 51, 11),
        MakeDialogItem("Static", "", kDescriptionId, SS_LEFT, 7, 84, 166, 12),
    };
    return d;
  }();
  return t;
}

BOOL CTemplateOpenDlg::OnInitDialog() {
  FillList(LB_ADDSTRING, LB_SETCURSEL, LB_GETTEXT);
  SetTextFromServer(0, 2070);
  SetTextFromServer(236, 2073);
  SetTextFromServer(237, 2074);
  SetTextFromServer(IDOK, 2071);
  SetTextFromServer(IDCANCEL, 2072);
  ShowDescription();
  return TRUE;
}

bool CTemplateOpenDlg::OnCommand(UINT id, UINT code) {
  if (id == static_cast<UINT>(kListId) && code == LBN_SELCHANGE) {
    const int item = static_cast<int>(SendDlgItemMessageA(m_hWnd, kListId, LB_GETCURSEL, 0, 0));
    if (item >= 0) Choose(ItemText(LB_GETTEXT, item));
    ShowDescription();
    return true;
  }
  return CTemplateDlg::OnCommand(id, code);
}

void CTemplateOpenDlg::OnOK() {
  const int item = static_cast<int>(SendDlgItemMessageA(m_hWnd, kListId, LB_GETCURSEL, 0, 0));
  if (item < 0) return;  // Open is enabled only with an entry chosen
  m_resultText = ItemText(LB_GETTEXT, item) + m_separator + m_description + m_separator;
  EndDialog(m_hWnd, IDOK);
}

// --- Save Template ------------------------------------------------------------

CTemplateSaveDlg::CTemplateSaveDlg(HWND parent) : CTemplateDlg(Template(), parent) {}

const DialogTemplate& CTemplateSaveDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Save Template", 289, 46);
    d.items = {
        MakeDialogItem("Button", "&Save", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 232, 7, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 232, 25, 50, 14),
        MakeDialogItem("Static", "Template name:", 238, SS_LEFT, 7, 8, 56, 10),
        MakeDialogItem("ComboBox", "", kListId, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 65, 7, 152, 65),
        MakeDialogItem("Static", "Description:", 239, SS_LEFT, 7, 27, 54, 9),
        MakeDialogItem("Edit", "", kDescriptionId, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 65, 26, 152, 12),
    };
    return d;
  }();
  return t;
}

BOOL CTemplateSaveDlg::OnInitDialog() {
  FillList(CB_ADDSTRING, CB_SETCURSEL, CB_GETLBTEXT);
  SetTextFromServer(0, 2080);
  SetTextFromServer(238, 2081);
  SetTextFromServer(239, 2082);
  SetTextFromServer(IDOK, 2083);
  SetTextFromServer(IDCANCEL, 2084);
  ShowDescription();
  return TRUE;
}

std::string CTemplateSaveDlg::EditText() const { return WindowText(GetDlgItem(m_hWnd, kListId)); }

void CTemplateSaveDlg::TakeDescription() { m_description = WindowText(GetDlgItem(m_hWnd, kDescriptionId)); }

bool CTemplateSaveDlg::OnCommand(UINT id, UINT code) {
  if (id == static_cast<UINT>(kListId) && code == CBN_SELCHANGE) {
    TakeDescription();
    const int item = static_cast<int>(SendDlgItemMessageA(m_hWnd, kListId, CB_GETCURSEL, 0, 0));
    if (item >= 0) {
      Choose(ItemText(CB_GETLBTEXT, item));
      EnableWindow(GetDlgItem(m_hWnd, IDOK), !m_resultText.empty());
    }
    ShowDescription();
    return true;
  }
  if (id == static_cast<UINT>(kListId) && code == CBN_EDITUPDATE) {
    TakeDescription();
    const std::string name = EditText();
    EnableWindow(GetDlgItem(m_hWnd, IDOK), !name.empty());
    Choose(name);  // -1 for a new name: the description stays as typed
    ShowDescription();
    return true;
  }
  return CTemplateDlg::OnCommand(id, code);
}

void CTemplateSaveDlg::OnOK() {
  TakeDescription();
  const std::string name = EditText();
  if (name.empty()) return;  // Save is enabled only with a name
  // The separator parts name and description in the library: a description
  // holding one (pasted; the name's combo takes no control characters) would
  // come back cut at it. The dialog stays, with the text, to be mended.
  if (m_description.find(m_separator) != std::string::npos) {
    MessageBoxA(m_hWnd, kDescriptionWithSeparator, WindowText(m_hWnd).c_str(), MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(m_hWnd, kDescriptionId));
    return;
  }
  m_resultText = name + m_separator + m_description + m_separator;
  EndDialog(m_hWnd, IDOK);
}

}  // namespace qmt
