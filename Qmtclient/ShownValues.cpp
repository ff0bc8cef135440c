// The values the window shows kept in step with the instance's tool value
// file: another object or program may save the instance while the window is
// open (the module objects load the file again when it changed, so a save
// or a transfer here builds on it); when the window comes to the front it
// shows what the file holds, unless the person has edits here.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "platform/fs/path.h"

namespace qmt {

std::optional<tqv::fs::FileStamp> CQmtDialog::ToolValueFileState() {
  if (!m_toolValueFile) {
    // Found once per window; none when the instance has no folder here.
    std::string folder;
    m_toolValueFile = m_session.GetInstanceDir(&folder) != 0
                          ? std::string()
                          : tqv::fs::ToNative(tqv::fs::Join(folder, Ansi(InstanceInfo().InstanceID()) + ".dat"))
                                .value_or(std::string());
  }
  if (m_toolValueFile->empty()) return std::nullopt;
  return tqv::fs::StampOf(*m_toolValueFile);
}

void CQmtDialog::ShowValuesSavedElsewhere() {
  if (!m_bInitialized || m_commandDepth > 0 || BesideWindow() || !m_pChangedValues || !m_pChangedValues->empty())
    return;
  const auto now = ToolValueFileState();
  if (!now || !m_shownValues || *now == *m_shownValues) return;
  Log().LogText("ShowValuesSavedElsewhere:\tThe instance's values were saved elsewhere; the element is shown again");
  m_shownValues = now;
  OnViewRefresh();
}

}  // namespace qmt
