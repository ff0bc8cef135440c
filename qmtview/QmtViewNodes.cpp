// QmtViewCtl: the element tree, the list of a node's children, the lines of
// view type "1", and the events of the tree and the lists.
#include <algorithm>
#include <cstring>

#include "platform/text/codepage.h"
#include "qmtview/Extractor.h"
#include "qmtview/QmtViewCtl.h"
#include "qmtview/ViewIcons.h"

namespace qmtview {
namespace {

// Wraps TVM_GETNEXTITEM and returns null when there is no such item.
HTREEITEM Next(HWND tree, UINT code, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// An image key without an icon raises, and the calling member's handler reports the error.
int ImageOf(const std::string& key) {
  int i = IconIndex(key);
  if (i < 0) Raise(kErrElementNotFound, "Element not found: image '" + key + "'");
  return i;
}

void SetItemText(HWND list, int item, int sub, const std::string& text) {
  LVITEMA it;
  it.iSubItem = sub;
  it.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

}  // namespace

// Keys have the form "_" + ID. The pointer returned is not owned, because nodes_ owns the records.
QmtViewCtl::NodeRecord* QmtViewCtl::FindNode(const std::string& key) const {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// A tree item's lParam holds its serial, and nodesBySerial_ maps that serial to the record. The
// result is null for a null item, a failed read or an unknown serial.
QmtViewCtl::NodeRecord* QmtViewCtl::RecordOf(HTREEITEM item) const {
  TVITEMA it;
  it.mask = TVIF_PARAM;
  it.hItem = item;
  if (!item || !SendMessageA(tree_.Window(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  auto found = nodesBySerial_.find(it.lParam);
  return found == nodesBySerial_.end() ? nullptr : found->second;
}

HTREEITEM QmtViewCtl::NodeItem(const std::string& id) const {
  NodeRecord* r = FindNode(MakeNodeKey(id));
  return r ? r->item : nullptr;
}

bool QmtViewCtl::NodeTag(const std::string& id) const {
  NodeRecord* r = FindNode(MakeNodeKey(id));
  return r && r->tag;
}

// Reads up to 1023 characters. The zeroed buffer gives "" if the read fails.
std::string QmtViewCtl::NodeText(HTREEITEM item) const {
  char buf[1024] = {};
  TVITEMA it;
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(tree_.Window(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return buf;
}

// Joins the texts from the root down with backslashes, so a root "A" with a child "B" gives "A\B".
std::string QmtViewCtl::NodePath(HTREEITEM item) const {
  std::string path = NodeText(item);
  for (HTREEITEM p = Next(tree_.Window(), TVGN_PARENT, item); p; p = Next(tree_.Window(), TVGN_PARENT, p)) {
    path = NodeText(p) + "\\" + path;
  }
  return path;
}

bool QmtViewCtl::HasChildren(HTREEITEM item) const { return Next(tree_.Window(), TVGN_CHILD, item) != nullptr; }

// info holds newline-separated fields: 0 is the parent ID (empty for a root node), 1 the text, 2
// the image key and 3 the selected-image key. The item is inserted with no image (-1), and the
// images are set afterwards.
void QmtViewCtl::AddNode(const std::string& id, const std::string& info) {
  try {
    Extractor fields;
    fields.Extract(info, "\n");
    const std::string key = MakeNodeKey(id);
    const std::string parentKey = fields.Item(0).empty() ? std::string() : MakeNodeKey(fields.Item(0));

    // The column titles stand over the row columns.
    paramTitle_[0].visible = true;
    // The titles are placed before any check, so even a refused AddNode places them.
    paramTitle_[3].visible = true;
    const ParameterField* first = rows_.front();
    paramTitle_[1].r.left = first->Place().Left() + first->TermValuesPos() - 30;
    paramTitle_[2].r.left = first->Place().Left() + first->QMTValuesPos();
    paramTitles_.Invalidate();

    NodeRecord* parent = nullptr;
    if (!parentKey.empty()) {
      parent = FindNode(parentKey);
      if (!parent) Raise(kErrElementNotFound, "Element not found: parent '" + fields.Item(0) + "'");
    }
    // A duplicate is refused before the insertion, so the tree and the maps stay unchanged.
    if (FindNode(key)) Raise(kErrKeyNotUnique, "Key is not unique in collection: '" + id + "'");

    auto record = std::make_unique<NodeRecord>();
    record->key = key;
    // A serial is used up even when the insertion then fails.
    const LPARAM serial = nextSerial_++;
    TVINSERTSTRUCTA ins;
    ins.hParent = parent ? parent->item : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    const std::string text = fields.Item(1);
    ins.item.pszText = const_cast<char*>(text.c_str());
    ins.item.iImage = -1;
    ins.item.iSelectedImage = -1;
    ins.item.lParam = serial;
    record->item =
        reinterpret_cast<HTREEITEM>(SendMessageA(tree_.Window(), TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
    if (!record->item) Raise(kErrInvalidCall, "Invalid procedure call or argument: the node could not be added");
    NodeRecord* node = record.get();
    // The record enters both maps only after the tree accepted the item. OnNodeDeleted removes it
    // by the same serial.
    nodesBySerial_[serial] = node;
    nodes_[key] = std::move(record);
    // A root-level node selects the first root item, which is not necessarily the one just added.
    if (!parent) {
      SendMessageA(tree_.Window(), TVM_SELECTITEM, TVGN_CARET,
                   reinterpret_cast<LPARAM>(Next(tree_.Window(), TVGN_ROOT, nullptr)));
    }
    TVITEMA it;
    it.hItem = node->item;
    // If ImageOf raises here, the node stays inserted and recorded, and the error is reported.
    if (!fields.Item(2).empty()) {
      it.mask = TVIF_IMAGE;
      it.iImage = ImageOf(fields.Item(2));
      SendMessageA(tree_.Window(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    if (!fields.Item(3).empty()) {
      it.mask = TVIF_SELECTEDIMAGE;
      it.iSelectedImage = ImageOf(fields.Item(3));
      SendMessageA(tree_.Window(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    // A new node's children list is unsorted until the first column of the children list is
    // clicked.
    node->tag = false;
  } catch (const ControlFailure& f) {
    ReportException(f.Error(), "AddNode: ");
  }
}

void QmtViewCtl::SetNodeText(const std::string& id, const std::string& text) {
  try {
    NodeRecord* node = FindNode(MakeNodeKey(id));
    if (!node) Raise(kErrElementNotFound, "Element not found: '" + id + "'");
    TVITEMA it;
    it.mask = TVIF_TEXT;
    it.hItem = node->item;
    it.pszText = const_cast<char*>(text.c_str());
    SendMessageA(tree_.Window(), TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  } catch (const ControlFailure& f) {
    ReportException(f.Error(), "SetNodeText: ");
  }
}

void QmtViewCtl::ExpandNode(const std::string& id) {
  NodeRecord* node = FindNode(MakeNodeKey(id));
  if (!node) return;
  // A node without children has no first child to show: that step fails
  // and, its error ignored, the selection still follows.
  if (HTREEITEM child = Next(tree_.Window(), TVGN_CHILD, node->item)) {
    SendMessageA(tree_.Window(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(child));
  }
  SendMessageA(tree_.Window(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node->item));
}

// Deletes the first child until none is left, and stops at the first refused delete so the loop
// cannot repeat forever.
void QmtViewCtl::ClearNode(const std::string& id) {
  NodeRecord* node = FindNode(MakeNodeKey(id));
  if (!node) return;
  HTREEITEM item = node->item;
  while (HTREEITEM child = Next(tree_.Window(), TVGN_CHILD, item)) {
    if (!SendMessageA(tree_.Window(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child))) return;
  }
}

void QmtViewCtl::RemoveNode(const std::string& id) {
  NodeRecord* node = FindNode(MakeNodeKey(id));
  if (!node) return;
  SendMessageA(tree_.Window(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->item));
}

// Both maps are cleared here as well, so no record outlives the tree's items.
void QmtViewCtl::ClearTree() {
  try {
    SendMessageA(tree_.Window(), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    nodes_.clear();
    nodesBySerial_.clear();
  } catch (const ControlFailure& f) {
    ReportException(f.Error(), "ClearTree: ");
  }
}

// The key is copied first because nodes_.erase destroys the record that holds it. An unknown
// serial is ignored.
void QmtViewCtl::OnNodeDeleted(LPARAM serial) {
  auto it = nodesBySerial_.find(serial);
  if (it == nodesBySerial_.end()) return;
  const std::string key = it->second->key;
  nodesBySerial_.erase(it);
  nodes_.erase(key);
}

// The children list is rebuilt only when the selected node has children; otherwise the list, its
// visibility and the views stay as they were. Each list line carries the child's serial as its
// lParam, which the double click uses to find the node again.
void QmtViewCtl::Update() {
  try {
    HWND tree = tree_.Window();
    HWND list = list_.Window();
    auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (selected && HasChildren(selected)) {
      SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
      NodeRecord* node = RecordOf(selected);
      LONG style = GetWindowLongA(list, GWL_STYLE) & ~static_cast<LONG>(LVS_SORTASCENDING | LVS_SORTDESCENDING);
      // The sort style is first cleared and then set only for a tagged node, in the direction the
      // last column click chose.
      if (node && node->tag) style |= static_cast<LONG>(listSortDescending_ ? LVS_SORTDESCENDING : LVS_SORTASCENDING);
      SetWindowLongA(list, GWL_STYLE, style);
      int at = 0;
      for (HTREEITEM child = Next(tree, TVGN_CHILD, selected); child; child = Next(tree, TVGN_NEXT, child)) {
        char text[1024] = {};
        TVITEMA ti;
        ti.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM;
        ti.hItem = child;
        ti.pszText = text;
        ti.cchTextMax = sizeof text;
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&ti));
        LVITEMA li;
        li.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        li.iItem = at++;
        li.pszText = text;
        li.iImage = ti.iImage;
        li.lParam = ti.lParam;
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&li));
      }
      // The children list takes the right side, hiding the picture view and the parameter list.
      list_.SetVisible(true);
      view_.Place().SetVisible(false);
      paramList_.SetVisible(false);
    }
    InvalidateRect(tree, nullptr, TRUE);
    InvalidateRect(list, nullptr, TRUE);
    view_.Invalidate();
    // The views are laid out again whether or not the list was rebuilt.
    ArrangeViews(splitter_.left);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

// A node with children sends NodeExpand and a leaf sends NodeClick, with its path and the ID taken
// from its key minus "_". Nothing is sent without a record or without events.
void QmtViewCtl::OnNodeClick(HTREEITEM item) {
  if (FieldRefusesLeaving()) return;  // the element of that field stays
  NodeRecord* node = RecordOf(item);
  if (!node || !events_) return;
  const std::string path = NodePath(item);
  const std::string id = IdOfKey(node->key);
  if (HasChildren(item)) {
    events_->NodeExpand(path, id);
  } else {
    events_->NodeClick(path, id);
  }
}

void QmtViewCtl::OnNodeOpen(HTREEITEM item) {
  if (FieldRefusesLeaving()) return;
  SendMessageA(tree_.Window(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  OnNodeClick(item);
}

// Acts only while itemClickPending_ is set. A selected line whose serial has no record raises
// kErrElementNotFound.
void QmtViewCtl::OnListDoubleClick() {
  try {
    if (!itemClickPending_) return;
    int sel = static_cast<int>(SendMessageA(list_.Window(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (sel < 0) return;
    LVITEMA li;
    li.mask = LVIF_PARAM;
    li.iItem = sel;
    SendMessageA(list_.Window(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
    auto it = nodesBySerial_.find(li.lParam);
    if (it == nodesBySerial_.end()) Raise(kErrElementNotFound);
    // The element opened from the list stands opened in the tree too, with
    // the children its event drew.
    const HTREEITEM item = it->second->item;
    OnNodeOpen(item);
    // The record is looked up again because the host's event, which runs inside OnNodeOpen, may
    // have removed the node.
    if (RecordOf(item)) SendMessageA(tree_.Window(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

// Only the first column sorts. Each click flips the direction, with the first click giving
// descending, and tags the selected node so that Update applies the sort style.
void QmtViewCtl::OnListColumnClick(int column) {
  if (column != 0) return;
  listSortDescending_ = !listSortDescending_;
  auto selected = reinterpret_cast<HTREEITEM>(SendMessageA(tree_.Window(), TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (NodeRecord* node = RecordOf(selected)) node->tag = true;
  Update();
}

namespace {
// The context passed to the comparison: a copy of the lines' texts, indexed by each line's lParam.
struct ParamSort {
  const std::vector<std::vector<std::string>>* texts;
  int column;
  bool descending;
};
// Compares the chosen column without regard to case. A column a line lacks counts as empty, and
// the result is negated for descending order.
int CALLBACK_CompareLines(LPARAM a, LPARAM b, LPARAM context) {
  const auto* s = reinterpret_cast<const ParamSort*>(context);
  const auto& ta = (*s->texts)[static_cast<size_t>(a)];
  const auto& tb = (*s->texts)[static_cast<size_t>(b)];
  const std::string& x =
      static_cast<size_t>(s->column) < ta.size() ? ta[static_cast<size_t>(s->column)] : std::string();
  const std::string& y =
      static_cast<size_t>(s->column) < tb.size() ? tb[static_cast<size_t>(s->column)] : std::string();
  int c = tqv::text::CompareNoCase(x, y);
  return s->descending ? -c : c;
}
}  // namespace

// The first click on any column sorts ascending. Each later click flips the direction, whichever
// column it is on: for example, column 2 gives ascending, then column 0 gives descending, then
// column 0 again gives ascending.
void QmtViewCtl::OnParamColumnClick(int column) {
  paramSortDescending_ = paramSortColumn_ >= 0 && !paramSortDescending_;
  paramSortColumn_ = column;
  std::vector<std::vector<std::string>> texts;
  texts.reserve(paramLines_.size());
  for (const auto& l : paramLines_) texts.push_back(l.texts);
  ParamSort sort{&texts, column, paramSortDescending_};
  SendMessageA(paramList_.Window(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort),
               reinterpret_cast<LPARAM>(&CALLBACK_CompareLines));
}

// info holds newline-separated fields. Field 2 is the line's text and its tool tip, and field 8 is
// split into the three sub-item texts. The lParam is the line's index in paramLines_, so the
// lookups still work after sorting.
void QmtViewCtl::AddListItem(const std::string& info) {
  try {
    Extractor fields;
    fields.Extract(info, "\n");
    viewTypeManager_.Separate(fields.Item(8));
    ParamLine line;
    line.texts = {fields.Item(2), viewTypeManager_.Entry(0), viewTypeManager_.Entry(1), viewTypeManager_.Entry(2)};
    line.toolTip = fields.Item(2);
    HWND list = paramList_.Window();
    LVITEMA li;
    li.mask = LVIF_TEXT | LVIF_PARAM;
    li.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    li.pszText = const_cast<char*>(line.texts[0].c_str());
    li.lParam = static_cast<LPARAM>(paramLines_.size());
    int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&li)));
    for (int sub = 1; sub <= 3; ++sub) SetItemText(list, at, sub, line.texts[static_cast<size_t>(sub)]);
    // The line is stored only after it was inserted, so its index matches the lParam given.
    paramLines_.push_back(std::move(line));
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

// line is a display position, which may change after sorting; its lParam finds the stored tool
// tip. The result is empty when the read fails or the index is out of range.
std::string QmtViewCtl::ParamLineToolTip(int line) const {
  LVITEMA li;
  li.mask = LVIF_PARAM;
  li.iItem = line;
  if (!SendMessageA(paramList_.Window(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li))) return std::string();
  return static_cast<size_t>(li.lParam) < paramLines_.size() ? paramLines_[static_cast<size_t>(li.lParam)].toolTip
                                                             : std::string();
}

}  // namespace qmtview
