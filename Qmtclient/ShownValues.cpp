// The values the window shows kept in step with the instance's tool value
// file: another object or program may save the instance while the window is
// open (a save, a template, a decompress, a read from the relay; the module
// objects load the file again when it changed, so a save or a transfer here
// builds on it). The window looks at the file's stamp (a stat, nothing
// read) every kWatchMs and when it comes to the front, and shows what the
// file holds; an edit the person has not saved is kept, and the status bar
// says that the file changed under it.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "platform/fs/path.h"

namespace qmt {

namespace {
// The window's timer that looks at the file.
constexpr UINT_PTR kWatchTimer = 0x5156;
constexpr UINT kWatchMs = 250;
}  // namespace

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

void CQmtDialog::NoteShownValues(std::optional<tqv::fs::FileStamp> fetchedFrom) {
  m_shownValues = fetchedFrom;
  // What the window shows is the file's again, unless edits lie over it.
  if (m_changedElsewhereShown && (!m_pChangedValues || m_pChangedValues->empty())) {
    m_changedElsewhereShown = false;
    m_wndStatusBar.SetPaneText(0, "");
  }
}

void CQmtDialog::WatchShownValues() {
  if (m_hWnd) SetTimer(m_hWnd, kWatchTimer, kWatchMs, nullptr);
}

bool CQmtDialog::OnWatchTimer(UINT_PTR id) {
  if (id != kWatchTimer) return false;
  ShowValuesSavedElsewhere();
  return true;
}

void CQmtDialog::ShowValuesSavedElsewhere() {
  // A command or event of the window, or a caller's operation beside it,
  // is at work on what is shown: the next look comes soon enough.
  if (!m_bInitialized || m_commandDepth > 0 || BesideWindow()) return;
  // Its own boxes and module calls let no second look start meanwhile.
  Running running(*this);
  ShowFileValues();
}

void CQmtDialog::ShowFileValues() {
  if (!m_pChangedValues) return;
  const auto now = ToolValueFileState();
  if (!now || !m_shownValues || *now == *m_shownValues) return;
  if (!m_pChangedValues->empty()) {
    // The person's edits are never replaced: they stay, marked as edits in
    // their fields, and the status bar says why the rest may differ.
    if (m_changedElsewhereShown) return;
    Log().LogText("ShowValuesSavedElsewhere:\tThe instance's values were changed elsewhere; the unsaved edits are kept");
    m_changedElsewhereShown = true;
    m_wndStatusBar.SetPaneText(0, ClientString(IDS_CHANGED_ELSEWHERE));
    return;
  }
  Log().LogText("ShowValuesSavedElsewhere:\tThe instance's values were saved elsewhere; the element is shown again");
  // Noted before the element is fetched again: a node list shows no values
  // and fetches none, and a change while it is fetched is seen next time.
  m_shownValues = now;
  if (BindModuleServerAgain()) OnViewRefresh();
}

}  // namespace qmt
