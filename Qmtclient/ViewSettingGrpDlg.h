#pragma once
// CViewSettingGrpDlg (template 232): the setting group shown in the window.
// The groups are listed in their own order ("1", "2", ... "10"), so the
// position chosen is the group. Ends with (position - 100) or IDCANCEL.
#include "Qmtclient/ClientDialog.h"

namespace qmt {

class CViewSettingGrpDlg : public CClientDialog {
 public:
  static constexpr int IDD = 232;
  static constexpr int IDC_GROUP = 213;

  explicit CViewSettingGrpDlg(HWND parent = nullptr);
  static const DialogTemplate& Template();

  // 0-based group shown now and the number of groups (before DoModal).
  void SetCurrentGroup(int group) { m_current = group; }
  void SetGroupCount(int count) { m_count = count; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  int m_current = 0;
  int m_count = 0;
};

}  // namespace qmt
