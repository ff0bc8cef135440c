// The window title, the view control's titles and the tree's root node.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "qmtview/ViewCalls.h"

namespace qmt {

namespace {

// The view titles: text number, SetTitles type and index. The fourth column
// of the view's parameter list (type 3, index 3, text 868) is left out: the
// list has three columns, so the control would report an error event on
// every window.
struct ViewTitle {
  long text;
  long type;
  long index;
};
constexpr ViewTitle kViewTitles[] = {
    {839, 1, 0}, {840, 1, 1}, {841, 2, 0}, {851, 2, 1}, {852, 2, 2}, {862, 2, 3},
    {865, 3, 0}, {866, 3, 1}, {867, 3, 2}, {869, 4, 0}, {870, 4, 1}, {871, 4, 2},
};

}  // namespace

HRESULT CQmtDialog::SetWindowTitles() {
  std::u16string title = InstanceInfo().ExternalPath();
  if (!title.empty()) title += u" - ";
  title += u"Qumetra";
  SetWindowTextA(m_hWnd, Ansi(title).c_str());  // the starters find the window by this title
  try {
    for (const ViewTitle& t : kViewTitles) {
      std::u16string text;
      if (!GetText(t.text, &text)) continue;  // that title keeps its text
      CallView(qmtview::kDispSetTitles, {t.type, t.index, Ansi(text)});
    }
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
  // The tool bar's setting-group box shows the active setting group.
  ShowCurrentSettingGroup();
  return S_OK;
}

HRESULT CQmtDialog::DrawFirstNode() {
  const std::string image = ClientString(IDS_IMAGE_TERM);
  const std::string selectedImage = ClientString(IDS_IMAGE_SELECTED_TERM);
  const std::string name = Ansi(InstanceInfo().InstanceName());
  const size_t cut = name.rfind('\\');
  const std::string text = cut == std::string::npos ? name : name.substr(cut + 1);
  const std::string info = "\n" + text + "\n" + image + "\n" + selectedImage + "\n";
  const std::string id = Ansi(InstanceInfo().InstanceID());
  try {
    CallView(qmtview::kDispAddNode, {id, info});
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
  Log().Log("DrawFirstNode:\tNode %s added with info %s", id, info);
  return S_OK;
}

}  // namespace qmt
