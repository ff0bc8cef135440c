#include "qmtview/demo/SampleTerminal.h"

#include "platform/com/bstr.h"
#include "platform/com/data_object.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/server/ClientCalls.h"
#include "qmdvkx700/server/TreeText.h"

namespace qmtview::demo {
namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;

std::u16string ReadText(IStorage* storage, const std::u16string& name) {
  ComPtr<IStream> stream;
  std::u16string text;
  // A missing stream gives an empty text, so a storage without "Contains" has no children.
  if (SUCCEEDED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()))) {
    qmd::ReadStringStream(stream.Get(), text);
  }
  return text;
}

std::string Ansi(const std::u16string& s) { return tqv::text::WideToAnsi(s); }

void Walk(IStorage* storage, const std::string& parentId, std::vector<NodeInfo>& out) {
  for (const auto& id : qmd::SplitList(ReadText(storage, u"Contains"))) {
    ComPtr<IStorage> child;
    // A child storage that cannot be opened is skipped along with its whole subtree.
    if (FAILED(storage->OpenStorage(id.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Put()))) {
      continue;
    }
    const std::u16string info = ReadText(child.Get(), u"Info");
    // Nodes at the parameter level get document icons; all others get folder icons.
    const bool leaf = qmd::ItemAt(info, 1, u'\n') == u"PAR_LEVEL";
    NodeInfo n;
    n.id = Ansi(id);
    n.parent = parentId;
    n.text = Ansi(qmd::ItemAt(info, 0, u'\n'));
    n.image = leaf ? "Doc" : "ClsdFold";
    n.selectedImage = leaf ? "SelDoc" : "OpenFold";
    out.push_back(n);
    Walk(child.Get(), n.id, out);
  }
}

}  // namespace

// The host asks for the sink with its own message. The dialog's creation parameter is handed back
// as the IDispatch sink. WM_INITDIALOG returns TRUE to let the dialog set its default focus.
INT_PTR SinkFromDialogParam(HWND, UINT msg, WPARAM, LPARAM lParam) {
  if (msg == tqv::ui::HostControlMessage()) {
    auto* info = reinterpret_cast<tqv::ui::HOSTCONTROLINFO*>(lParam);
    info->sink = reinterpret_cast<IDispatch*>(info->dialogParam);
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

HRESULT OpenInstance(IQmdRun* run, const std::string& instanceId, const std::string& name) {
  return qmd::OpenOrCreateInstance(run, instanceId, name);
}

HRESULT FetchTree(IQmdRun* run, DWORD type, const std::string& id, long amount, ComPtr<IStorage>& out) {
  return qmd::FetchStorage(run, type, Bstr::FromAnsi(id).Get(), amount, out);
}

std::vector<NodeInfo> NodeInfos(IStorage* root, const std::string& rootId) {
  std::vector<NodeInfo> out;
  NodeInfo top;
  top.id = rootId;
  top.text = Ansi(qmd::ItemAt(ReadText(root, u"Info"), 0, u'\n'));
  top.image = top.selectedImage = "Term";
  out.push_back(top);
  Walk(root, rootId, out);
  return out;
}

std::vector<ParameterInfo> ParameterInfos(IStorage* leaf, int group) {
  std::vector<ParameterInfo> out;
  for (const auto& id : qmd::SplitList(ReadText(leaf, u"Contains"))) {
    // Each parameter's stream is named by its id; the group number is appended as decimal digits,
    // so group 0 adds "0".
    out.push_back(ParameterInfo{Ansi(id), Ansi(ReadText(leaf, id)) + std::to_string(group)});
  }
  return out;
}

HRESULT FillControl(tqv::ui::HostedControl& control, const std::vector<NodeInfo>& nodes, const std::string& element,
                    const std::vector<ParameterInfo>& parameters) {
  HRESULT hr = S_OK;
  // Once a call fails, the rest are skipped and hr keeps that first failure.
  auto call = [&](DISPID member, const std::vector<ViewArg>& args, WORD flags = DISPATCH_METHOD) {
    if (SUCCEEDED(hr)) hr = CallView(control, member, args, nullptr, flags);
  };
  call(kDispClearTree, {});
  for (const NodeInfo& n : nodes) call(kDispAddNode, {n.id, n.Info()});
  // Open the tree down to the element.
  std::vector<std::string> chain;
  // Follows parent links up from the element and inserts each id in front, so the chain runs root
  // first. For example, 221 under 22 under the root gives 221, then 22, then the root. An element
  // missing from nodes gives a chain of only itself.
  for (std::string id = element; !id.empty();) {
    chain.insert(chain.begin(), id);
    std::string parent;
    for (const NodeInfo& n : nodes) {
      if (n.id == id) parent = n.parent;
    }
    id = parent;
  }
  for (const std::string& id : chain) call(kDispExpandNode, {id});
  call(kDispSetTitles, {1L, 0L, std::string("Element")});
  call(kDispSetTitles, {1L, 1L, std::string("Contents")});
  // The view type is set as a property before the form is cleared and the parameter titles and
  // rows are added.
  call(kDispViewType, {std::string("0")}, DISPATCH_PROPERTYPUT);
  call(kDispClearForm, {});
  call(kDispSetTitles, {4L, 0L, std::string("Max. length")});
  call(kDispSetTitles, {4L, 1L, std::string("Range")});
  call(kDispSetTitles, {4L, 2L, std::string("Step")});
  for (const ParameterInfo& p : parameters) call(kDispAddParameter, {p.id, p.info});
  call(kDispUpdate, {});
  call(kDispSelectView, {1L});
  return hr;
}

}  // namespace qmtview::demo
