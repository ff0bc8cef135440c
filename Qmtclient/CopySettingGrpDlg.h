#pragma once
// CCopySettingGrpDlg (template 237): the destination of a setting-group copy.
// The list holds every group but the source, then "All". OK ends with
// (group number - 101) for a group, so the caller's (code + 100) is the
// 0-based group, and with kAllCode for "All": a code no group can have,
// whose (code + 100) is kAllGroups.
#include <string>

#include "Qmtclient/ClientDialog.h"

namespace qmt {

class CCopySettingGrpDlg : public CClientDialog {
 public:
  static constexpr int IDD = 237;
  static constexpr int IDC_SOURCE = 206;
  static constexpr int IDC_DESTINATION = 219;
  // The destination "every group but the source" as the caller sees it.
  static constexpr int kAllGroups = -1;
  static constexpr int kAllCode = kAllGroups - 100;

  explicit CCopySettingGrpDlg(HWND parent = nullptr);
  static const DialogTemplate& Template();

  // 1-based source group as decimal text, and the number of groups.
  void SetSource(const std::string& source) { m_source = source; }
  void SetGroupCount(int count) { m_count = count; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_all = "All";
  int m_count = 0;
  std::string m_source;
};

}  // namespace qmt
