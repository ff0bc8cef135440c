// The parameter setting window on the dialog's state: its modal run and the
// window commands the tool operations reach. The window itself (template
// 101 with the hosted view control, menu 201, tool bar and status bar, its
// set-up and commands) is built on this state; until then the modal run
// reports that the window could not be shown.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "platform/fs/file_api.h"

namespace qmt {

namespace {

std::function<INT_PTR(CQmtDialog&)>& ModalRunForTesting() {
  static std::function<INT_PTR(CQmtDialog&)> run;
  return run;
}

}  // namespace

void CQmtDialog::SetModalRunForTesting(std::function<INT_PTR(CQmtDialog&)> run) { ModalRunForTesting() = std::move(run); }

INT_PTR CQmtDialog::DoModal() {
  auto& run = ModalRunForTesting();
  if (!run) return -1;
  m_bModal = true;
  const INT_PTR result = run(*this);
  m_bModal = false;
  return result;
}

void CQmtDialog::OnViewRefresh() {
  // Nothing is shown without a window.
}

void CQmtDialog::ShowDifferenceList(const std::string& compoundFile) {
  // The list's dialog deletes both files when it closes; without it they go at once.
  DeleteFileA(compoundFile.c_str());
  const size_t dot = compoundFile.rfind('.');
  DeleteFileA(((dot == std::string::npos ? compoundFile : compoundFile.substr(0, dot)) + ".cmp").c_str());
}

}  // namespace qmt
