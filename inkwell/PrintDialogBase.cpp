/*
 * Does what the two print dialogs share: it moves the setting members into and out of the controls
 * and answers the file name, Browse and Header/Footer commands. It also runs the header and footer
 * editing, which reads two registry paths, fills the dialog from the environment file and the
 * layout's bitmap line, and writes the values back until they are stored or the person cancels.
 */
#include "common/Reg.h"
#include "inkwell/DialogItems.h"
#include "inkwell/HeaderFooterDlg.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/LayoutBitmapLine.h"
#include "inkwell/PrintDialogs.h"
#include "inkwell/PrinterSettings.h"
#include "inkwell/ServerText.h"
#include "platform/fs/file_api.h"
#include "platform/profile/profile.h"
#include "platform/ui/controls.h"

namespace inkwell {
namespace {

// The environment keys the dialog shows, in the order they are read and
// written, with their fields.
struct EnvField {
  const char* key;
  std::string CHeaderFooterDlg::*member;
};
// The loop that fills the dialog and the loop that stores it both walk this table through member
// pointers, so a key added here is read and written alike.
const EnvField kEnvFields[] = {
    {"COMP_NAME", &CHeaderFooterDlg::m_companyName}, {"APPROVED_BY", &CHeaderFooterDlg::m_approvedBy},
    {"CUSTOMER", &CHeaderFooterDlg::m_customer},     {"CUSTOMER_REF", &CHeaderFooterDlg::m_customerRef},
    {"DOCUMENT", &CHeaderFooterDlg::m_document},     {"DOCUMENT_NO", &CHeaderFooterDlg::m_documentNo},
    {"HEADER", &CHeaderFooterDlg::m_title},          {"LANGUAGE", &CHeaderFooterDlg::m_language},
    {"PREPARED_BY", &CHeaderFooterDlg::m_preparedBy}, {"REVISION", &CHeaderFooterDlg::m_revision},
    {"STATION_BAY", &CHeaderFooterDlg::m_stationBay}};

}  // namespace

HRESULT CPrintDialogBase::SetLanguageServer(ILanguageServer* server) {
  if (!server) return E_POINTER;
  m_textServer = server;
  return S_OK;
}

void CPrintDialogBase::SetTextTables(const DialogTextTable* printTexts, const DialogTextTable* headerTexts) {
  m_printTexts = printTexts;
  m_headerTexts = headerTexts;
}

void CPrintDialogBase::ReadStation() { m_station = ReadStationBayTerminal(); }

void CPrintDialogBase::Exchange(HWND dialog, bool save) {
  const Controls& c = m_controls;
  if (save) {
    for (int g = 0; g < 4; ++g) m_group[g] = Checked(dialog, c.groups[g]);
    m_printToFile = Checked(dialog, c.printToFile);
    m_fileName = ItemText(dialog, c.fileName);
    m_terminalValues = Checked(dialog, c.terminalValues);
    m_toolValues = Checked(dialog, c.toolValues);
    return;
  }
  // While m_showing is set, the EN_CHANGE that SetDlgItemTextA sends does not take all controls
  // back while some of them still show old values.
  m_showing = true;
  for (int g = 0; g < 4; ++g) SetChecked(dialog, c.groups[g], m_group[g]);
  SetChecked(dialog, c.printToFile, m_printToFile);
  SetDlgItemTextA(dialog, c.fileName, m_fileName.c_str());
  SetChecked(dialog, c.terminalValues, m_terminalValues);
  SetChecked(dialog, c.toolValues, m_toolValues);
  m_showing = false;
}

bool CPrintDialogBase::OnSharedCommand(HWND dialog, int id, int code) {
  if (id == m_controls.fileName) {
    // An edit in the file name takes every control back, not only the name.
    if (code == EN_CHANGE && !m_showing) Exchange(dialog, true);
  } else if (id == m_controls.browse) {
    if (code == BN_CLICKED) Browse(dialog);
  } else if (id == m_controls.headerFooter) {
    if (code == BN_CLICKED) EditHeaderFooter(GetWindow(dialog, GW_OWNER));
  } else {
    return false;
  }
  return true;
}

void CPrintDialogBase::Browse(HWND dialog) {
  const int editId = m_controls.fileName;
  // Each bar becomes the NUL separator that the file dialog's filter needs; the double bar ends
  // the list.
  std::string filter = ServerText(m_textServer.Get(), 2365) + " (*.txt) | *.txt||NULL";
  for (char& c : filter)
    if (c == '|') c = '\0';
  const std::string title = ServerText(m_textServer.Get(), 2300);
  char temp[1024] = {};
  GetTempPathA(sizeof temp, temp);
  char file[1024] = "QmtDataFile.txt";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = dialog;  // the dialog, so it cannot be used while the file dialog is up
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = temp;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // On cancel or failure m_fileName stays as it was.
  if (!GetSaveFileNameA(&ofn)) return;
  m_fileName = file;
  // Setting the text sends EN_CHANGE, which takes the controls back through OnSharedCommand.
  SetDlgItemTextA(dialog, editId, file);
}

void CPrintDialogBase::EditHeaderFooter(HWND owner) {
  CHeaderFooterDlg dlg(owner);
  dlg.SetLanguageServer(m_textServer.Get());
  dlg.SetTextTable(m_headerTexts);

  std::string environment, layout;
  CReg base;
  // If any of the three registry reads fails, text 1202 is shown and the function returns without
  // opening the dialog.
  if (base.Open(kQmtBaseKey) != 0 || base.QueryString(environment, "EnvironmentPath") != 0 ||
      base.QueryString(layout, "PagelayoutPath") != 0) {
    MessageBoxA(owner, ServerText(m_textServer.Get(), 1202).c_str(), "Inkwell", MB_OK);
    return;
  }
  for (const EnvField& f : kEnvFields) dlg.*f.member = ReadEnvValue(environment, f.key);
  BitmapLine bitmap;
  // Without a bitmap line, the dialog's bitmap file is not filled in and the layout is never
  // rewritten.
  const bool haveBitmap = FindBitmapLine(layout, bitmap);
  if (haveBitmap) dlg.m_bitmapFile = bitmap.file;
  // This is set after the loop, so the station from the printer settings replaces the environment
  // file's STATION_BAY.
  dlg.m_stationBay = m_station;

  // Until the values are stored or the person cancels: values that cannot
  // be written are said, and the dialog comes back with what was typed.
  bool unstored = false;  // a failed store's values are in the dialog
  for (;;) {
    if (dlg.DoModal() != IDOK) return;
    // After a failed store, the values still need writing even when the person changed nothing
    // more.
    if (!dlg.m_changed && !unstored) {
      m_headerChanged = 0;
      return;
    }
    if (haveBitmap) {
      const std::string line = ComposeBitmapLine(bitmap, dlg.m_bitmapFile);
      // A line rewritten is the old line of a second attempt.
      if (line != bitmap.text && RewriteBitmapLine(layout, bitmap, line)) FindBitmapLine(layout, bitmap);
    }
    bool stored = true;
    // The write is on the left of &&, so every key is tried even after one has failed.
    for (const EnvField& f : kEnvFields)
      stored = WritePrivateProfileStringA(kEnvSection, f.key, (dlg.*f.member).c_str(), environment.c_str()) && stored;
    if (stored) break;
    unstored = true;
    const std::string said = "The header and footer values could not be written to " + environment + ".";
    MessageBoxA(owner, said.c_str(), "Inkwell", MB_OK | MB_ICONEXCLAMATION);
  }
  m_headerChanged = 1;
}

}  // namespace inkwell
