// The four events of the hosted view control: a node clicked or expanded
// (its data loaded on first use, made the current element, the view titled
// and the On-line commands set for it), a value changed (kept for File
// Save) and the control's own error (shown).
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "platform/log/checked_format.h"

namespace qmt {

void CQmtDialog::SetElementTitles(const std::u16string& path) {
  std::u16string caption;
  std::string title = Ansi(ElementInfo().GetElementName().View());
  if (GetText(837, &caption)) title = Ansi(caption) + " " + title;
  CallView(qmtview::kDispSetTitles, {0L, 0L, Ansi(path)});
  CallView(qmtview::kDispSetTitles, {0L, 1L, title});
}

void CQmtDialog::SetOnlineCommands(bool instanceNode, bool click) {
  constexpr BYTE kEnabled = TBSTATE_ENABLED, kIndeterminate = TBSTATE_INDETERMINATE;
  if (instanceNode) {
    EnableCommand(ID_ONLINE_READ_ALL, true);
    EnableCommand(ID_ONLINE_READ_SELECTION, false);
    m_wndStyleBar.SetButtonState(ID_ONLINE_READ_SELECTION, kIndeterminate);
    if (m_Level > 2) EnableCommand(ID_ONLINE_WRITE_ALL, true);
    EnableCommand(ID_ONLINE_WRITE_SELECTION, false);
    m_wndStyleBar.SetButtonState(ID_ONLINE_WRITE_SELECTION, kIndeterminate);
    return;
  }
  EnableCommand(ID_ONLINE_READ_ALL, false);
  EnableCommand(ID_ONLINE_READ_SELECTION, true);
  m_wndStyleBar.SetButtonState(ID_ONLINE_READ_SELECTION, kEnabled);
  EnableCommand(ID_ONLINE_WRITE_ALL, false);
  bool write = m_Level > 2;
  if (write && click) {
    tqv::com::Variant writable;
    CallView(qmtview::kDispHasWritableParameter, {}, &writable, DISPATCH_PROPERTYGET);
    write = writable.vt == VT_BOOL ? writable.boolVal != VARIANT_FALSE : writable.lVal != 0;
  }
  EnableCommand(ID_ONLINE_WRITE_SELECTION, write);
  m_wndStyleBar.SetButtonState(ID_ONLINE_WRITE_SELECTION, write ? kEnabled : kIndeterminate);
}

void CQmtDialog::OnNodeClickQmtviewctl(const std::u16string& path, const std::u16string& key) {
  try {
    long view = 2;
    if (!IsNodeDrawn(key)) {
      Log().Log("OnNodeClickQmtviewctl:\tLoads node %s - %s", Ansi(key), Ansi(path));
      WaitCursor();
      view = LoadNode(key, kSelParameters);
    }
    UpdateSettingGroupControls(key, kSelParameters);
    ElementInfo().SetElementID(key);
    ElementInfo().SetElementPath(path);
    SetElementTitles(path);
    SetOnlineCommands(key == InstanceInfo().InstanceID(), true);
    DrawMenuBar(m_hWnd);
    CallView(qmtview::kDispUpdate, {});
    CallView(qmtview::kDispSelectView, {view});
  } catch (const ViewCallError& e) {
    ShowViewError(e);
  }
}

void CQmtDialog::OnNodeExpandQmtviewctl(const std::u16string& path, const std::u16string& key) {
  // No guard of its own: a failed view call ends it (the event sink shows it).
  if (!IsNodeDrawn(key)) {
    Log().Log("OnNodeExpandQmtviewctl:\tLoads node %s - %s", Ansi(key), Ansi(path));
    WaitCursor();
    LoadNode(key, kSelElement);
  }
  UpdateSettingGroupControls(key, kSelParameters);
  ElementInfo().SetElementID(key);
  ElementInfo().SetElementPath(path);
  SetOnlineCommands(key == InstanceInfo().InstanceID(), false);
  SetElementTitles(path);
  CallView(qmtview::kDispUpdate, {});
  CallView(qmtview::kDispSelectView, {4L});
}

void CQmtDialog::OnParameterChangedQmtviewctl(const std::u16string& id, const std::u16string& value) {
  if (!m_pChangedValues) return;
  // Values of an element without setting groups are kept under group 0.
  const int group = ElementInfo().GetSettingGroupFlag() ? InstanceInfo().GetCurrentSettingGroup() : 0;
  (*m_pChangedValues)[id][group] = value;
}

void CQmtDialog::OnExceptionQmtviewctl(long number, const std::string& source, const std::string& description) {
  const std::string caption =
      Log().IsLogOn() ? tqv::log::FormatChecked("%s Error %i", source, static_cast<int>(number)) : "Error";
  MessageBoxA(m_hWnd, description.c_str(), caption.c_str(), MB_OK);
}

}  // namespace qmt
