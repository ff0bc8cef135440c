#pragma once
// The template dialogs: CTemplateDlg keeps the existing templates (a
// TemplateLibrary) and the user's choice; CTemplateOpenDlg (template 239)
// picks a template to apply from a list, CTemplateSaveDlg (template 238)
// picks one to overwrite or takes a new name and a description. After IDOK
// the result text is name, TAB, description, TAB, and the result index the
// chosen entry's index (-1 for a name no entry has).
#include <string>

#include "Qmtclient/ClientDialog.h"
#include "Qmtclient/TemplateLibrary.h"

namespace qmt {

class CTemplateDlg : public CClientDialog {
 public:
  static constexpr int kListId = 222;
  static constexpr int kDescriptionId = 221;

  CTemplateDlg(const DialogTemplate& tmpl, HWND parent);

  // The library's Add and Find (TemplateLibrary.h).
  virtual void AddTemplate(const std::string& text);
  virtual int FindTemplate(const std::string& name, std::string* description) const;

  const std::string& Separator() const { return m_separator; }
  const std::string& ResultText() const { return m_resultText; }
  // The result index written with "%i".
  std::string ResultIndex() const { return std::to_string(m_resultIndex); }
  int ResultNumber() const { return m_resultIndex; }
  const std::string& Description() const { return m_description; }

 protected:
  // The names into the list (or combo) control; the first one selected and
  // taken as the choice; texts by number. sel/add/get: the control's messages.
  void FillList(UINT add, UINT setSel, UINT getText);
  // The description field shows the kept description.
  void ShowDescription() { SetDlgItemTextA(m_hWnd, kDescriptionId, m_description.c_str()); }
  // Text of the list or combo item (getText: LB_GETTEXT or CB_GETLBTEXT).
  std::string ItemText(UINT getText, int item) const;
  void Choose(const std::string& name);

  TemplateLibrary m_library;
  std::string m_separator = "\t";
  std::string m_resultText;
  int m_resultIndex = 0;
  std::string m_description;
};

class CTemplateOpenDlg : public CTemplateDlg {
 public:
  static constexpr int IDD = 239;
  explicit CTemplateOpenDlg(HWND parent);
  static const DialogTemplate& Template();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code) override;
  void OnOK() override;
};

class CTemplateSaveDlg : public CTemplateDlg {
 public:
  static constexpr int IDD = 238;
  // The box of Save for a description holding the separator.
  static const char kDescriptionWithSeparator[];
  explicit CTemplateSaveDlg(HWND parent);
  static const DialogTemplate& Template();

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code) override;
  void OnOK() override;

 private:
  std::string EditText() const;
  // The description the user typed.
  void TakeDescription();
};

}  // namespace qmt
