// The template dialogs of File Template Open and Save: the session reads the
// module's library, the user chooses in the dialog (a question before a
// template is applied), and the session hands the choice to the module.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/TemplateDlg.h"

namespace qmt {

HRESULT CQmtDialog::ChooseTemplate(bool open) {
  std::vector<std::string> entries;
  HRESULT hr = m_session.ReadTemplateLibrary(open, &entries);
  if (FAILED(hr)) return hr;
  std::unique_ptr<CTemplateDlg> dialog;
  if (open)
    dialog = std::make_unique<CTemplateOpenDlg>(m_hWnd);
  else
    dialog = std::make_unique<CTemplateSaveDlg>(m_hWnd);
  for (const std::string& entry : entries) dialog->AddTemplate(entry);
  dialog->SetLanguageServer(TextServer());
  INT_PTR answer = dialog->DoModal();
  std::string entryId, entryText;
  if (answer == IDOK) {
    if (open) {
      std::u16string text, caption;
      GetText(858, &text);
      GetText(845, &caption);
      ExpandEscapes(text, 'n');
      answer = MessageBoxA(m_hWnd, Ansi(text).c_str(), Ansi(caption).c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION);
    }
    entryId = dialog->ResultIndex();
    entryText = dialog->ResultText();
  }
  dialog.reset();
  if (answer != 1) return static_cast<HRESULT>(answer);
  return m_session.HandOverTemplate(open, entryId, entryText);
}

}  // namespace qmt
