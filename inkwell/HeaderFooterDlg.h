#pragma once
// The header and footer dialog (template 201): the print header values of
// the environment file and the bitmap file of the page layout, edited by
// the user. The sequence that loads, shows and stores them is
// EditHeaderFooter (PrintDialogs.h).
#include <string>

#include "inkwell/DialogTexts.h"
#include "platform/com/com_ptr.h"

namespace inkwell {

class CHeaderFooterDlg {
 public:
  explicit CHeaderFooterDlg(HWND parent) : m_parent(parent) {}

  // E_POINTER when given none.
  HRESULT SetLanguageServer(ILanguageServer* server);
  HRESULT SetTextTable(const DialogTextTable* headerTexts);
  // IDOK leaves the fields in the members.
  INT_PTR DoModal();

  // 1 as soon as any field changed; 0 when the dialog opened and after
  // Cancel.
  int m_changed = 0;
  std::string m_bitmapFile;
  std::string m_approvedBy;
  std::string m_companyName;
  std::string m_customer;
  std::string m_customerRef;
  std::string m_responsibleDept;  // not shown: the dialog never changes it
  std::string m_document;
  std::string m_documentNo;
  std::string m_title;
  std::string m_language;
  std::string m_preparedBy;
  std::string m_revision;
  std::string m_stationBay;

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog(HWND dialog);
  void OnOK(HWND dialog);
  void OnBrowse(HWND dialog);
  void Exchange(HWND dialog, bool save);

  HWND m_parent;
  tqv::com::ComPtr<ILanguageServer> m_textServer;
  const DialogTextTable* m_headerTexts = nullptr;
};

}  // namespace inkwell
