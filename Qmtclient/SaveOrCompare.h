#pragma once
// CSaveOrCompare (template 281): after a read from the terminal the user
// keeps the values read (Save, 263), compares them with the stored ones
// (Compare, 260) or does neither (Cancel, the default button, so Enter
// cancels). Below installation level 3 Save is disabled.
#include "Qmtclient/ClientDialog.h"

namespace qmt {

class CSaveOrCompare : public CClientDialog {
 public:
  static constexpr int IDD = 281;
  static constexpr int IDC_SAVE = 263;
  static constexpr int IDC_COMPARE = 260;
  static constexpr int IDC_MESSAGE = 261;

  explicit CSaveOrCompare(HWND parent = nullptr);
  static const DialogTemplate& Template();

  void SetInstallationLevel(long level) { m_level = level; }
  void SetReadFlag(int read) { m_read = read; }
  // The message shown: text 2144 (only after a read) and text 2143, with
  // their \t and \n pairs expanded.
  std::string Message() const;

 protected:
  BOOL OnInitDialog() override;
  bool OnCommand(UINT id, UINT code) override;

 private:
  int m_read = 0;
  long m_level = 0;
};

}  // namespace qmt
