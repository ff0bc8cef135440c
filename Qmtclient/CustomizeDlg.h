#pragma once
// CCustomizeDlg (template 233): the customize flag (QmtBase CustomizeMask,
// first field of "%i;"): when set, a write to the terminal is read back.
// The flag is read when the dialog object is made (1 when nothing is
// stored) and written when it is destroyed; the main dialog keeps one for
// its whole life. The language list is kept hidden and empty; the language
// code is handed in and read back unchanged.
#include <string>

#include "Qmtclient/ClientDialog.h"

namespace qmt {

class CCustomizeDlg : public CClientDialog {
 public:
  static constexpr int IDD = 233;
  static constexpr int IDC_CUSTOMIZE = 216;
  static constexpr int IDC_TABS = 217;
  static constexpr int IDC_LANGUAGES = 241;
  static constexpr int IDC_LANGUAGE_LABEL = 242;

  explicit CCustomizeDlg(HWND parent = nullptr);
  ~CCustomizeDlg() override;
  static const DialogTemplate& Template();

  int CustomizeFlag() const { return m_customize; }
  const std::u16string& LanguageCode() const { return m_language; }
  void SetLanguageCode(const std::u16string& code) { m_language = code; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) override;

 private:
  // Check box 216 shown, the language list and its label hidden.
  void ApplyVisibility();

  std::u16string m_language = u"en";
  int m_customize = 1;
  int m_tab = 0;
};

}  // namespace qmt
