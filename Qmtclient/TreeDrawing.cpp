// The element tree and the parameter rows of the view control, drawn from
// the element storages the module hands out: nodes are loaded when they are
// first expanded or clicked, the drawn node list keeps which nodes have
// their children, the whole tree is redrawn after a module operation that
// answers QMD_OPTIONS_TRANSFERRED (1011), and edited values are offered for saving before they would
// be lost.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/StreamText.h"
#include "platform/log/checked_format.h"
#include "platform/text/numbers.h"

namespace qmt {

namespace {

constexpr std::u16string_view kParameterLevel = u"PAR_LEVEL";

// The fields of a storage's "Info" stream.
CExtractor InfoOf(IStorage* storage) {
  CExtractor fields;
  fields.Extract(ReadStreamText(storage, u"Info"), u"\n");
  return fields;
}

int Number(const std::u16string& text) { return tqv::text::AtoI(Ansi(text)); }

}  // namespace

bool CQmtDialog::IsSettingClass(std::u16string_view classText) {
  return !classText.empty() && std::u16string_view(u"ACJKLPTUV").find(classText) != std::u16string_view::npos;
}

bool CQmtDialog::IsNodeDrawn(std::u16string_view id) const {
  if (!m_pDrawnNodes) return false;
  for (const auto& node : *m_pDrawnNodes)
    if (node == id) return true;
  return false;
}

HRESULT CQmtDialog::DrawNodes(const std::u16string& id, IStorage* storage) {
  try {
    CallView(qmtview::kDispClearNode, {Ansi(id)});
    CExtractor children;
    children.Extract(ReadStreamText(storage, u"Contains"), u"\n");
    for (int i = 0; i < children.GetCount(); ++i) {
      const std::u16string child = children.At(i);
      tqv::com::ComPtr<IStorage> sub;
      HRESULT hr = storage->OpenStorage(child.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                        sub.Put());
      if (FAILED(hr)) {
        const std::string message = tqv::log::FormatChecked("Failed to open storage %s.", Ansi(child));
        LogFailure("DrawNodes", message);
        return ShowError(message, IID_IStorage, hr);
      }
      const CExtractor info = InfoOf(sub.Get());
      const bool parameters = info.At(1) == kParameterLevel;
      std::string image, selected;
      if (!parameters) {
        image = ClientString(IDS_IMAGE_CLOSED_FOLDER);
        selected = ClientString(IDS_IMAGE_OPEN_FOLDER);
      } else if (IsSettingClass(info.At(2))) {
        image = ClientString(IDS_IMAGE_SDOC);
        selected = ClientString(IDS_IMAGE_SELECTED_SDOC);
      } else {
        image = ClientString(IDS_IMAGE_DOC);
        selected = ClientString(IDS_IMAGE_SELECTED_DOC);
      }
      const std::string nodeInfo = Ansi(id) + "\n" + Ansi(info.At(0)) + "\n" + image + "\n" + selected + "\n";
      CallView(qmtview::kDispAddNode, {Ansi(child), nodeInfo});
      Log().Log("DrawNodes:\tNode %s added with info %s", Ansi(child), nodeInfo);
      if (!parameters && FAILED(hr = DrawNodes(child, sub.Get()))) return hr;
    }
    if (children.GetCount() == 0) {
      // A child without text so that the node shows its expand button; the
      // node's first expansion or click loads it.
      CallView(qmtview::kDispAddNode, {Ansi(id) + "_", Ansi(id) + "\n\n\n\n"});
    } else if (m_pDrawnNodes) {
      m_pDrawnNodes->push_back(id);
    }
    return S_OK;
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
}

void CQmtDialog::DrawParameters(IStorage* storage) {
  try {
    const CExtractor info = InfoOf(storage);
    const int flag = Number(info.At(3));
    const int group = flag ? InstanceInfo().GetCurrentSettingGroup() : 0;
    const std::string groupText = tqv::log::FormatChecked("%i", group);
    CallView(qmtview::kDispViewType, {Ansi(info.At(4))}, nullptr, DISPATCH_PROPERTYPUT);
    CallView(qmtview::kDispClearForm, {});
    CExtractor parameters;
    parameters.Extract(ReadStreamText(storage, u"Contains"), u"\n");
    for (int i = 0; i < parameters.GetCount(); ++i) {
      const std::u16string id = parameters.At(i);
      const std::string rowInfo = Ansi(ReadStreamText(storage, id)) + groupText;
      CallView(qmtview::kDispAddParameter, {Ansi(id), rowInfo});
      Log().Log("DrawParameters:\tParameter %s added with info %s", Ansi(id), rowInfo);
      if (!m_pChangedValues) continue;
      auto edited = m_pChangedValues->find(id);
      if (edited == m_pChangedValues->end()) continue;
      auto value = edited->second.find(group);
      if (value == edited->second.end()) continue;
      CallView(qmtview::kDispSetParameterValue, {static_cast<long>(i), Ansi(value->second)});
      Log().Log("Drawparameters:\tParameter %s was changed to %s", Ansi(id), Ansi(value->second));
    }
    ElementInfo().SetSettingGroupFlag(flag);
    EnableCommand(ID_EDIT_COPYSETTINGS, m_Level > 2 && flag != 0);
    DrawMenuBar(m_hWnd);
  } catch (const ViewCallError& e) {
    ShowViewError(e);
  }
}

int CQmtDialog::LoadNode(const std::u16string& id, DWORD type) {
  // The root is drawn by DrawFirstNode.
  if (id == InstanceInfo().InstanceID()) return 2;
  // A failed load (already shown) draws nothing: the root storage would
  // still hold the element asked for before.
  // The file's state before the fetch: a change during it is seen later.
  const auto fetchedFrom = type == kSelParameters ? ToolValueFileState() : std::nullopt;
  if (FAILED(GetElement(type, &id, 1))) return 2;
  if (type == kSelParameters) NoteShownValues(fetchedFrom);
  if (InfoOf(m_session.RootStorage()).At(1) != kParameterLevel) {
    DrawNodes(id, m_session.RootStorage());
    return 2;
  }
  DrawParameters(m_session.RootStorage());
  return 1;
}

void CQmtDialog::UpdateSettingGroupControls(const std::u16string& id, DWORD type) {
  // The root storage may hold that element already (the node was loaded just before).
  const bool held = m_session.RootHolds(type, id);
  if (!held && FAILED(GetElement(type, &id, 1))) return;  // shown; the controls stay as they are
  // The element's setting-group flag (its class contains "A"), which the
  // rows follow too.
  const bool perGroup = Number(InfoOf(m_session.RootStorage()).At(3)) != 0;
  if (HWND combo = m_wndStyleBar.m_wndSettingGroupCombo) EnableWindow(combo, perGroup);
  EnableCommand(ID_VIEW_SETTINGGROUP, perGroup);
}

HRESULT CQmtDialog::ClearAndRedrawTree(HRESULT code) {
  if (code != QMD_OPTIONS_TRANSFERRED) return code;
  try {
    const std::u16string instance = InstanceInfo().InstanceID();
    HRESULT hr = GetElement(kSelElement, &instance, 1);
    if (FAILED(hr)) return hr;
    ElementInfo().SetElementID(instance);
    ElementInfo().SetElementName(InstanceInfo().InstanceName());
    CallView(qmtview::kDispClearTree, {});
    if (m_pDrawnNodes) m_pDrawnNodes->clear();
    if (FAILED(hr = DrawFirstNode())) return hr;
    if (FAILED(hr = DrawNodes(instance, m_session.RootStorage()))) return hr;
    CallView(qmtview::kDispExpandNode, {Ansi(instance)});
    CallView(qmtview::kDispUpdate, {});
    // The root's text as its path.
    const std::string name = Ansi(InstanceInfo().InstanceName());
    const size_t cut = name.rfind('\\');
    OnNodeClickQmtviewctl(Wide(cut == std::string::npos ? name : name.substr(cut + 1)), instance);
    return S_OK;
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
}

}  // namespace qmt
