#pragma once
// Filling the view control from a terminal of the module server, as a host
// does: the element tree (data selection 4) becomes nodes, the parameter
// streams of a leaf (data selection 6) become rows, each info string the
// module's fields 0 to 9 with the setting group appended as field 10.
// Used by the demonstration host program and its tests.
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmtview/ViewCalls.h"

namespace qmtview::demo {

struct NodeInfo {
  std::string id;
  std::string parent;  // "" for the root
  std::string text;
  std::string image;
  std::string selectedImage;
  // The node info string: parent ID, text, image key, selected image key.
  std::string Info() const { return parent + "\n" + text + "\n" + image + "\n" + selectedImage; }
};
struct ParameterInfo {
  std::string id;
  std::string info;
};

// A dialog procedure for a dialog that hosts the control: the dialog's
// creation parameter is the host's event sink (an IDispatch*).
INT_PTR SinkFromDialogParam(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Makes the instance of the sample module unless it exists, and opens it.
HRESULT OpenInstance(IQmdRun* run, const std::string& instanceId, const std::string& name);
// GetData of a selection as a storage tree.
HRESULT FetchTree(IQmdRun* run, DWORD type, const std::string& id, long amount, tqv::com::ComPtr<IStorage>& out);
// The nodes of an element tree (data selection 4), parents before children;
// the root is rootId with the instance name as its text.
std::vector<NodeInfo> NodeInfos(IStorage* root, const std::string& rootId);
// The parameters of a leaf (data selection 6) in their order, for setting group `group`.
std::vector<ParameterInfo> ParameterInfos(IStorage* leaf, int group);

// Fills the control: the nodes (the tree opened down to the element), then
// the parameters of the element as rows, and shows the parameter view.
HRESULT FillControl(tqv::ui::HostedControl& control, const std::vector<NodeInfo>& nodes, const std::string& element,
                    const std::vector<ParameterInfo>& parameters);

}  // namespace qmtview::demo
