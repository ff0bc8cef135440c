#pragma once
// CAboutDlg (template 216): the registered user and company (the first user
// of HKEY_USERS other than ".DEFAULT", key "...\MS Setup (ACME)\User Info")
// and the tool's version (QmtBase CurrentVersion "-" CurrentRevision);
// Ctrl+D opens the "Developer Setup" dialog of the developer log. Its
// picture (bitmap 231) is drawn in code: the tool's icon and name on the
// icon's colour.
// CAmpereLevel (template 284): the terminal's rated current, "1" or "5".
#include <string>

#include "Qmtclient/ClientDialog.h"
#include "common/dialog/DebugDialog.h"

namespace qmt {

class CAboutDlg : public CClientDialog {
 public:
  static constexpr int IDD = 216;
  static constexpr int IDC_USER = 220;
  static constexpr int IDC_VERSION = 224;
  static constexpr int IDC_COMPANY = 225;
  static constexpr int IDC_PICTURE = 1000;  // the picture over the upper part
  // developer: the log's dialog (not owned; none: Ctrl+D does nothing).
  CAboutDlg(CDebugDialog* developer, HWND parent);
  ~CAboutDlg() override;
  static const DialogTemplate& Template();

  const std::string& Company() const { return m_company; }
  const std::string& UserName() const { return m_userName; }
  const std::string& Version() const { return m_version; }

 protected:
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  CDebugDialog* m_pDeveloper;
  HBITMAP m_picture = nullptr;  // drawn when the dialog opens, owned
  std::string m_company;
  std::string m_userName;
  std::string m_version;
};

class CAmpereLevel : public CClientDialog {
 public:
  static constexpr int IDD = 284;
  static constexpr int IDC_ONE = 264;
  static constexpr int IDC_FIVE = 265;
  explicit CAmpereLevel(HWND parent);
  static const DialogTemplate& Template();

  HRESULT SetLevel(const std::u16string& level) {
    m_level = level;
    return S_OK;
  }
  HRESULT GetLevel(std::u16string* level) const {
    *level = m_level;
    return S_OK;
  }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::u16string m_level;
};

}  // namespace qmt
