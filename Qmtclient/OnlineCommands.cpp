// The On-line menu: reading the terminal (all, or the element shown) with
// the user's choice afterwards (save, compare, neither), writing to it,
// reading its options, comparing it with the stored values, and the
// communication set-up. The module does the relay traffic; the window asks
// in which order and keeps "Save latest read" (32804) in step: grayed at
// the start of each command, enabled after a read the user compared or
// cancelled and after Compare with Terminal.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/SaveOrCompare.h"

namespace qmt {

// Runs the modal save, compare or neither question with the text server and installation level.
// Callers compare the result with IDC_COMPARE and IDC_SAVE and treat any other result, such as
// cancel, as neither.
INT_PTR CQmtDialog::RunSaveOrCompare() {
  CSaveOrCompare dialog(m_hWnd);
  dialog.SetLanguageServer(TextServer());
  dialog.SetInstallationLevel(static_cast<long>(m_Level));
  dialog.SetReadFlag(1);
  return dialog.DoModal();
}

// Selects the parameters of id with the given amount on the remote object and then reads them. It
// returns false only when the selection fails, after showing that failure. ReadData's result,
// failing or not, goes to *read, so the caller decides what it means.
bool CQmtDialog::SelectAndReadParameters(const tqv::com::Bstr& id, long amount, HRESULT* read) {
  const ModuleObject& remote = m_session.Remote();
  const HRESULT hr = remote.run->SelectData(kSelParameters, id.Get(), amount);
  if (FAILED(hr)) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return false;
  }
  *read = remote.run->ReadData(0);
  return true;
}

void CQmtDialog::OnOnlineReadFromTerminalAll() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  // The command is grayed before every check, so each early return below leaves Save latest read
  // grayed.
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  if (!ValuesValid()) return;
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  HRESULT read = S_OK;
  if (!SelectAndReadParameters(id, kWholeInstance, &read)) return;
  HRESULT hr = S_OK;
  // QMD_OPTIONS_TRANSFERRED from ReadData means the terminal's options came along, so SetupOptions
  // runs before the tree is redrawn.
  if (read == QMD_OPTIONS_TRANSFERRED && FAILED(hr = m_session.SetupOptions())) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  // The redraw gets the read's own result, not hr, so what ReadData returned decides how the tree
  // is rebuilt.
  if (FAILED(hr = ClearAndRedrawTree(read))) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  // Records the instance with amount 101 as the latest read, before the user is asked what to do
  // with it.
  SetLastRead(InstanceInfo().InstanceID(), kWholeInstance);
  OnViewRefresh();
  // Compare shows the differences and enables Save latest read, and so does any other choice. Save
  // stores the values with ProcessData(1) and leaves the command grayed. The final refresh runs
  // after every branch except a failed save.
  switch (RunSaveOrCompare()) {
    case CSaveOrCompare::IDC_COMPARE:
      OnViewDifferences();
      EnableCommand(ID_FILE_SAVELATESTREAD, true);
      break;
    case CSaveOrCompare::IDC_SAVE:
      WaitCursor();
      // The whole instance is selected again before ProcessData. The element read below calls
      // ProcessData without a second selection.
      hr = remote.run->SelectData(kSelParameters, id.Get(), kWholeInstance);
      if (SUCCEEDED(hr)) hr = remote.run->ProcessData(1, id.Get());
      if (FAILED(hr)) {
        ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
        return;
      }
      OnViewRefresh();
      break;
    default: EnableCommand(ID_FILE_SAVELATESTREAD, true); break;
  }
  OnViewRefresh();
}

// Reads only the element shown, with amount 100. When the element is the instance itself, the
// whole-instance read runs instead.
void CQmtDialog::OnOnlineReadFromTerminalSelection() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  if (!ValuesValid()) return;
  if (ElementInfo().ElementID() == InstanceInfo().InstanceID()) {
    OnOnlineReadFromTerminalAll();
    return;
  }
  const tqv::com::Bstr element = ElementInfo().GetElementID();
  HRESULT read = S_OK;
  if (!SelectAndReadParameters(element, kElementOnly, &read)) return;
  HRESULT hr = S_OK;
  // A SetupOptions failure ends this command without an error box, unlike the whole-instance read.
  if (read == QMD_OPTIONS_TRANSFERRED && FAILED(m_session.SetupOptions())) return;
  if (FAILED(hr = ClearAndRedrawTree(read))) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  SetLastRead(ElementInfo().ElementID(), kElementOnly);
  // No refresh follows the switch here, so each branch refreshes itself; a failed
  // ShowReadDifferences returns before refreshing.
  switch (RunSaveOrCompare()) {
    case CSaveOrCompare::IDC_COMPARE:
      if (FAILED(ShowReadDifferences())) return;  // shown
      OnViewRefresh();
      EnableCommand(ID_FILE_SAVELATESTREAD, true);
      break;
    case CSaveOrCompare::IDC_SAVE:
      WaitCursor();
      hr = remote.run->ProcessData(1, element.Get());
      if (FAILED(hr)) {
        ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
        return;
      }
      OnViewRefresh();
      break;
    default:
      OnViewRefresh();
      EnableCommand(ID_FILE_SAVELATESTREAD, true);
      break;
  }
}

// Shared write path. Write all passes text 835, the instance, and amounts 101 and 101; write
// selection passes text 2587, the element, 255 for the write and 100 for the read back.
// Installation levels 2 and below return right after graying Save latest read. method only names
// the log lines.
void CQmtDialog::WriteToTerminal(long question, const std::u16string& id, long amount, long readBackAmount,
                                 const char* method) {
  const ModuleObject& remote = m_session.Remote();
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  if (m_Level <= 2) return;
  // The person confirms what the window shows, which is what is sent: the
  // file's values, with the edits saved first.
  ShowFileValues();
  if (AskQuestion(question, 836, MB_OKCANCEL) != IDOK) return;
  WaitCursor();
  if (!ValuesValid()) return;
  // The edits reach the module first; when they cannot, the terminal must
  // not get other values than those on screen.
  if (FAILED(OnFileSave())) return;
  const tqv::com::Bstr bid(id);
  HRESULT hr = remote.run->SelectData(kSelParameters, bid.Get(), amount);
  // A failed selection is carried in written, so one error path shows either failure.
  const HRESULT written = SUCCEEDED(hr) ? remote.run->WriteData() : hr;
  if (FAILED(written)) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), written);
    return;
  }
  // A nonzero CustomizeFlag asks for a read back after the write, with readBackAmount selected
  // first.
  const bool readBack = CustomizeFlag() != 0;
  if (readBack && FAILED(hr = remote.run->SelectData(kSelParameters, bid.Get(), readBackAmount))) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  if (written != QMD_OPTIONS_TRANSFERRED && !readBack) {
    ClearAndRedrawTree(written);  // changes nothing for other results
    return;
  }
  const std::string name(method);
  // When options were transferred but no read back was asked for, no new selection precedes this
  // ReadData.
  if (FAILED(hr = remote.run->ReadData(0))) {
    Log().Log("%s:\tm_pQmdRun->ReadData FAILED, HR=%i", name, static_cast<int>(hr));
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  const HRESULT options = m_session.SetupOptions();
  if (FAILED(options)) {
    Log().Log("%s:\tSetupOptions FAILED, HR=%i", name, static_cast<int>(options));
    ShowComponentError(IID_IQmdRun, remote.run.Get(), options);
    return;
  }
  // If the write itself transferred options, the tree is redrawn for options and no refresh
  // follows. Otherwise the redraw uses SetupOptions' result and refreshes on success.
  if (written == QMD_OPTIONS_TRANSFERRED) {
    hr = ClearAndRedrawTree(QMD_OPTIONS_TRANSFERRED);
  } else if (SUCCEEDED(hr = ClearAndRedrawTree(options))) {
    OnViewRefresh();
  }
  if (FAILED(hr)) {
    Log().Log("%s:\tClearAndRedrawTree FAILED, HR=%i", name, static_cast<int>(hr));
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  }
}

void CQmtDialog::OnOnlineWriteToTerminalAll() {
  WriteToTerminal(835, InstanceInfo().InstanceID(), kWholeInstance, kWholeInstance,
                  "CQmtDialog::OnOnlineWriteToTerminalAll");
}

void CQmtDialog::OnOnlineWriteToTerminalSelection() {
  WriteToTerminal(2587, ElementInfo().ElementID(), kWriteSelection, kElementOnly,
                  "CQmtDialog::OnOnlineWriteToTerminalSelection");
}

// Reads the terminal's options as the flags selection (kSelFlags) of the whole instance, then runs
// SetupOptions and redraws as for transferred options. ValuesValid is checked before the graying
// here, so invalid values leave Save latest read as it was.
void CQmtDialog::OnOnlineReadoptions() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  Log().LogText("CQmtDialog::OnOnlineReadoptions:\tStart");
  if (!ValuesValid()) return;
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  HRESULT hr = remote.run->SelectData(kSelFlags, id.Get(), kWholeInstance);
  if (SUCCEEDED(hr)) {
    Log().LogText("CQmtDialog::OnOnlineReadoptions, select data OK");
    hr = remote.run->ReadData(0);
  }
  // stage names the step for the failure log, and a failed SelectData is also logged under this
  // first name.
  const char* stage = "m_pQmdRun->ReadData";
  if (SUCCEEDED(hr)) {
    stage = "SetupOptions";
    hr = m_session.SetupOptions();
  }
  if (SUCCEEDED(hr)) {
    stage = "ClearAndRedrawTree";
    hr = ClearAndRedrawTree(QMD_OPTIONS_TRANSFERRED);
  }
  if (SUCCEEDED(hr)) return;
  Log().Log("CQmtDialog::OnOnlineReadoptions:\t%s FAILED, HR=%i", std::string(stage), static_cast<int>(hr));
  ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
}

// QuerySaveChanges runs before the command is grayed, so a refusal changes nothing. The whole
// instance is then read, recorded as the latest read (101) and compared, and Save latest read is
// enabled.
void CQmtDialog::OnOnlineComparewithterminal() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  if (!QuerySaveChanges()) return;
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  HRESULT hr = remote.run->SelectData(kSelParameters, id.Get(), kWholeInstance);
  // ReadData's result goes straight into the redraw; only the redraw's return is checked.
  if (SUCCEEDED(hr)) hr = ClearAndRedrawTree(remote.run->ReadData(0));
  if (FAILED(hr)) {
    ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    return;
  }
  SetLastRead(InstanceInfo().InstanceID(), kWholeInstance);
  OnViewDifferences();
  EnableCommand(ID_FILE_SAVELATESTREAD, true);
}

// The communication set-up dialog is reached through the remote config object's
// ICommunicationSetup for the open instance. A missing config counts as E_NOINTERFACE, and that
// failure is logged under the name OnInitDialog.
void CQmtDialog::OnOnlineSetup() {
  WaitCursor();
  tqv::com::ComPtr<ICommunicationSetup> setup;
  const tqv::com::ComPtr<IQmdConfig>& config = m_session.Remote().config;
  HRESULT hr =
      config ? config->QueryInterface(IID_ICommunicationSetup, reinterpret_cast<void**>(setup.Put())) : E_NOINTERFACE;
  if (FAILED(hr)) {
    LogFailure("OnInitDialog", "Failed to get reference to ICommunicationSetup.");
    ShowError("Failed to get reference to ICommunicationSetup.", IID_ICommunicationSetup, hr);
    return;
  }
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  hr = setup->ShowDialog(id.Get());
  if (FAILED(hr)) ShowComponentError(IID_ICommunicationSetup, setup.Get(), hr);
}

}  // namespace qmt
