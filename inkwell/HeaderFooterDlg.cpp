#include "inkwell/HeaderFooterDlg.h"

#include <vector>

#include "inkwell/DialogItems.h"
#include "inkwell/DialogTemplates.h"
#include "inkwell/PrinterSettings.h"
#include "inkwell/ServerText.h"
#include "common/Reg.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace inkwell {
namespace {

// Edit field, its longest input (0: no limit) and its member.
struct Field {
  int edit;
  int limit;
  std::string CHeaderFooterDlg::*member;
};
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = {
      {215, 80, &CHeaderFooterDlg::m_title},       {234, 24, &CHeaderFooterDlg::m_companyName},
      {269, 17, &CHeaderFooterDlg::m_documentNo},  {270, 70, &CHeaderFooterDlg::m_stationBay},
      {271, 50, &CHeaderFooterDlg::m_preparedBy},  {272, 50, &CHeaderFooterDlg::m_approvedBy},
      {274, 5, &CHeaderFooterDlg::m_revision},     {275, 32, &CHeaderFooterDlg::m_customer},
      {276, 32, &CHeaderFooterDlg::m_customerRef}, {277, 37, &CHeaderFooterDlg::m_document},
      {278, 7, &CHeaderFooterDlg::m_language},     {279, 0, &CHeaderFooterDlg::m_bitmapFile}};
  return fields;
}

constexpr int kBrowse = 231;
constexpr int kBitmapField = 279;

// The header values go into lines of the environment file and from there
// into the TAB-ended fields of the print header: a tab or line break in one
// would end its field early and move every value after it.
constexpr const char* kSeparatorRefused = "A header or footer value can not hold a tab or line break.";

// The first header value field whose text holds a tab or line break, or 0.
int FieldWithSeparator(HWND dialog) {
  for (const Field& f : Fields())
    if (f.edit != kBitmapField && ItemText(dialog, f.edit).find_first_of("\t\r\n") != std::string::npos)
      return f.edit;
  return 0;
}

// Only the name of a file that exists: a pattern or a folder is no file
// the page output could open.
bool IsExistingFile(const std::string& name) {
  if (name.find_first_of("*?") != std::string::npos) return false;
  return tqv::fs::IsFile(name);
}

}  // namespace

HRESULT CHeaderFooterDlg::SetLanguageServer(ILanguageServer* server) {
  if (!server) return E_POINTER;
  m_textServer = server;
  return S_OK;
}

HRESULT CHeaderFooterDlg::SetTextTable(const DialogTextTable* headerTexts) {
  if (!headerTexts) return E_POINTER;
  m_headerTexts = headerTexts;
  return S_OK;
}

INT_PTR CHeaderFooterDlg::DoModal() {
  return DialogBoxIndirectParamA(nullptr, &HeaderFooterTemplate(), m_parent, &CHeaderFooterDlg::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

void CHeaderFooterDlg::Exchange(HWND dialog, bool save) {
  for (const Field& f : Fields()) {
    if (save) {
      this->*f.member = ItemText(dialog, f.edit);
    } else {
      SetDlgItemTextA(dialog, f.edit, (this->*f.member).c_str());
    }
  }
}

BOOL CHeaderFooterDlg::OnInitDialog(HWND dialog) {
  Exchange(dialog, false);
  if (m_headerTexts) LocaliseDialog(dialog, m_textServer.Get(), 2340, *m_headerTexts, 0);
  for (const Field& f : Fields())
    if (f.limit > 0) SendDlgItemMessageA(dialog, f.edit, EM_LIMITTEXT, static_cast<WPARAM>(f.limit), 0);
  ShowWindow(GetDlgItem(dialog, kBrowse), SW_HIDE);
  m_changed = 0;
  return TRUE;
}

void CHeaderFooterDlg::OnOK(HWND dialog) {
  if (const int refused = FieldWithSeparator(dialog)) {
    // The text stays as typed, selected in its field, for the person to mend.
    MessageBoxA(dialog, kSeparatorRefused, nullptr, MB_OK | MB_ICONEXCLAMATION);
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, refused)), TRUE);
    return;
  }
  const std::string bitmap = ItemText(dialog, kBitmapField);
  if (!bitmap.empty() && !IsExistingFile(bitmap)) {
    MessageBoxA(nullptr, ServerText(m_textServer.Get(), 1201).c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  Exchange(dialog, true);
  EndDialog(dialog, IDOK);
}

void CHeaderFooterDlg::OnBrowse(HWND dialog) {
  std::string folder;
  CReg base;
  if (base.Open(kQmtBaseKey) == 0) base.QueryString(folder, "InstanceDir");
  std::string filter = ServerText(m_textServer.Get(), 2367) + " (*.bmp) | *.bmp||NULL";
  for (char& c : filter)
    if (c == '|') c = '\0';
  const std::string title = ServerText(m_textServer.Get(), 2366);
  char file[1024] = {};
  OPENFILENAMEA ofn;
  ofn.hwndOwner = dialog;  // the dialog, so it cannot be used while the file dialog is up
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = "bmp";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (GetOpenFileNameA(&ofn)) SetDlgItemTextA(dialog, kBitmapField, file);
}

INT_PTR CHeaderFooterDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CHeaderFooterDlg*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return reinterpret_cast<CHeaderFooterDlg*>(lParam)->OnInitDialog(dialog);
  }
  if (message != WM_COMMAND || !self) return FALSE;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == EN_CHANGE) {
    for (const Field& f : Fields())
      if (f.edit == id) self->m_changed = 1;
    return TRUE;
  }
  switch (id) {
    case IDOK:
      self->OnOK(dialog);
      return TRUE;
    case IDCANCEL:
      self->m_changed = 0;
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case kBrowse:
      if (code == BN_CLICKED) self->OnBrowse(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace inkwell
