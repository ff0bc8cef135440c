// The window commands of the main dialog's menu and tool bar that belong to
// the window itself: View Refresh (F5) and File Exit (also the close box).
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"

namespace qmt {

void CQmtDialog::OnViewRefresh() {
  if (!m_hWnd || !View()) return;  // nothing is shown without a window
  try {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    tqv::com::Variant check;
    CallView(qmtview::kDispCheckParameters, {}, &check);
    if (check.lVal == -1) {
      OnNodeClickQmtviewctl(m_ElementInfo.GetElementPath().Wide(), m_ElementInfo.ElementID());
      CallView(qmtview::kDispUpdate, {});
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
  } catch (const ViewCallError& e) {
    ShowViewError(e);
  }
}

void CQmtDialog::OnFileExit() {
  if (!QuerySaveChanges()) return;
  if (m_pQmdRun) m_pQmdRun->Close();  // its result does not keep the window
  SaveDlgSizeAndPos();
  m_pDebug->LogText("OnFileExit:\tClosing dialog...");
  EndDialog(m_hWnd, IDOK);
}

}  // namespace qmt
