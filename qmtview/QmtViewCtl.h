#pragma once
// QmtViewCtl: the parameter view control's window and logic. The host fills
// it (through the COM object, QmtViewObject.h): a tree of the terminal's
// elements, the list of the children of a node, and the parameter view, one
// ParameterField row per parameter or, for elements of view type "1", one
// list line per parameter. What the user does goes out through ViewEvents.
//
// Every member of the dispatch interface catches the errors it meets and
// reports them through ViewEvents::Exception (number, source, description,
// help file, help context), then returns normally; the layout, the
// splitter, the resize and ExpandNode/RemoveNode/ClearNode ignore theirs.
// Sizes and positions are twips (Twips.h); the layout keeps a twips model of
// every child and moves the windows after it.
//
// The splitter position and the list column widths are per-user settings
// (application "QMT", section "QmtView"): read when the control starts,
// written when it ends (Terminate). The rows' access level is read once,
// when the control starts.
//
// Runs on the host's user-interface thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "qmtview/ControlError.h"
#include "qmtview/LightLabel.h"
#include "qmtview/ParameterField.h"
#include "qmtview/ViewPanel.h"
#include "qmtview/ViewTypeManager1.h"

namespace qmtview {

// What the control reports to its host.
struct ViewEvents {
  virtual ~ViewEvents() = default;
  virtual void NodeClick(const std::string& path, const std::string& id) = 0;
  virtual void NodeExpand(const std::string& path, const std::string& id) = 0;
  virtual void ParameterChanged(const std::string& id, const std::string& value) = 0;
  virtual void Exception(const ControlError& error) = 0;
};

// The per-user settings of the layout.
inline constexpr const char* kSettingsApp = "QMT";
inline constexpr const char* kSettingsSection = "QmtView";

class QmtViewCtl final : private ParameterFieldEvents {
 public:
  // Makes the control's window (a child of parent with this id and
  // rectangle in pixels) and runs its initialisation; errors of the
  // initialisation are reported through events and stop it there.
  static std::unique_ptr<QmtViewCtl> Create(HWND parent, int id, const RECT& rect, ViewEvents* events);
  static QmtViewCtl* FromWindow(HWND hwnd);
  ~QmtViewCtl() override;
  QmtViewCtl(const QmtViewCtl&) = delete;
  QmtViewCtl& operator=(const QmtViewCtl&) = delete;

  HWND Window() const { return hwnd_; }
  // False once the window is gone.
  bool Alive() const { return hwnd_ != nullptr; }
  // Termination: writes the layout settings, then clears the rows; once.
  void Terminate();

  // The members of the dispatch interface.
  void AddNode(const std::string& id, const std::string& info);
  void SetNodeText(const std::string& id, const std::string& text);
  void ExpandNode(const std::string& id);
  void ClearNode(const std::string& id);
  void RemoveNode(const std::string& id);
  void ClearTree();
  void SetSplitter(long pos);
  void AddParameter(const std::string& id, const std::string& info);
  void SetParameterValue(long index, const std::string& value);
  void SetTitles(long type, long index, const std::string& text);
  void SelectView(long selection);
  void ClearForm();
  void Update();
  long CheckParameters();
  void SetLanguage(const std::string& language) { language_ = language; }
  void SetViewType(const std::string& viewType) { viewType_ = viewType; }
  bool HasWritableParameter() const { return hasWritableParameter_; }
  void SetHasWritableParameter(bool value) { hasWritableParameter_ = value; }

  // Node keys: "_" + the host's ID; the ID is the key less its first character.
  static std::string MakeNodeKey(const std::string& id) { return "_" + id; }
  static std::string IdOfKey(const std::string& key) { return key.empty() ? key : key.substr(1); }

  // State, for tests and the layout.
  const std::string& Language() const { return language_; }
  const std::string& ViewType() const { return viewType_; }
  long RowsTop() const { return rowsTop_; }
  long RowsLeft() const { return rowsLeft_; }
  long RowsWidth() const { return rowsWidth_; }
  bool SplitterDragging() const { return splitterDragging_; }
  bool ItemClickPending() const { return itemClickPending_; }
  short BaseLevel() const { return baseLevel_; }
  // The rows loaded, the template row 0 included.
  size_t RowCount() const { return rows_.size(); }
  ParameterField* Row(size_t index) const { return index < rows_.size() ? rows_[index] : nullptr; }
  const TwipsRect& Splitter() const { return splitter_; }
  const Placed& Control() const { return self_; }
  const Placed& TreeView() const { return tree_; }
  const Placed& ListView() const { return list_; }
  const Placed& ParamView1() const { return paramList_; }
  const ViewPanel& Titles() const { return titles_; }
  const ViewPanel& PictureView() const { return view_; }
  const ViewPanel& ParamTitles() const { return paramTitles_; }
  const ViewPanel& Parameters() const { return parameters_; }
  const ViewPanel& Fill() const { return fill_; }
  const ViewPanel& SplitterBar() const { return splitterBar_; }
  const Placed& HScroll() const { return hScroll_; }
  const Placed& VScroll() const { return vScroll_; }
  const LightLabel& Title(int i) const { return title_[i]; }
  const LightLabel& ParamTitle(int i) const { return paramTitle_[i]; }
  const std::string& RowText(int i) const { return rowTexts_[i]; }
  // Column widths in twips (lvListView: 2, lvParamView1: 3).
  long ListColumnWidth(int column) const;
  long ParamColumnWidth(int column) const;
  // The scroll bars' changes (twips).
  long HSmallChange() const { return hSmall_; }
  long HLargeChange() const { return hLarge_; }
  long VSmallChange() const { return vSmall_; }
  long VLargeChange() const { return vLarge_; }
  // The tree item of a node ID, or null.
  HTREEITEM NodeItem(const std::string& id) const;
  bool NodeTag(const std::string& id) const;
  // The tool tip of a lvParamView1 line.
  std::string ParamLineToolTip(int line) const;

 private:
  struct NodeRecord {
    std::string key;
    HTREEITEM item = nullptr;
    bool tag = false;  // the list of the node's children is kept sorted
  };
  struct ParamLine {
    std::vector<std::string> texts;  // text and the three sub-items
    std::string toolTip;
  };

  explicit QmtViewCtl(ViewEvents* events);
  bool MakeWindows(HWND parent, int id, const RECT& rect);
  void Initialise();
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnNotify(const NMHDR* hdr);
  LRESULT OnPanelMessage(ViewPanel& panel, UINT msg, WPARAM wParam, LPARAM lParam);
  void ReportException(const ControlError& e);
  void ReportException(const ControlError& e, const std::string& prefix);

  // Settings (QmtViewSettings.cpp).
  void ReadSettings();
  void WriteSettings();

  // The keyboard (QmtViewFocus.cpp): Tab among the control's places, Enter
  // in the tree, a field that may not be left.
  void OnFocusArrives(HWND from);
  std::vector<HWND> TabStops() const;
  // A field of this control has the focus and holds a value its check
  // refused: whatever would leave it (a node click, keys in the tree) is
  // refused too.
  bool FieldRefusesLeaving() const;
  // The tree asks the dialog for Enter, which opens the selected node.
  void TakeEnterInTree();

  // Nodes and lists (QmtViewNodes.cpp).
  NodeRecord* FindNode(const std::string& key) const;
  NodeRecord* RecordOf(HTREEITEM item) const;
  std::string NodePath(HTREEITEM item) const;
  std::string NodeText(HTREEITEM item) const;
  bool HasChildren(HTREEITEM item) const;
  void OnNodeClick(HTREEITEM item);
  void OnNodeOpen(HTREEITEM item);
  void OnListDoubleClick();
  void OnListColumnClick(int column);
  void OnParamColumnClick(int column);
  void OnNodeDeleted(LPARAM serial);
  void AddListItem(const std::string& info);

  // Rows (QmtViewRows.cpp).
  void AddParameterRow(const std::string& id, const std::string& info);
  void ValueChanged(ParameterField& row, const std::string& id, const std::string& value) override;
  void Exception(ParameterField& row, const ControlError& error) override;

  // Layout (QmtViewLayout.cpp).
  void ArrangeViews(long splitterPos);
  void SetScrollBars();
  void OnScroll(bool vertical, int code, int thumb);
  void ApplyScroll(bool vertical, long value);
  void OnResize();
  void OnSplitterDown(long x, long y);
  void OnSplitterMove(long x);
  void OnSplitterUp();

  ViewEvents* events_ = nullptr;
  HWND hwnd_ = nullptr;
  bool initialised_ = false;
  bool terminated_ = false;

  // Children (the design's names in comments).
  Placed self_;                 // the control itself
  ViewPanel titles_;            // picTitles
  LightLabel title_[2];         // lblTitle(0), lblTitle(1)
  Placed tree_;                 // tvTreeView
  TwipsRect splitter_;          // imgSplitter (windowless)
  ViewPanel splitterBar_;       // picSplitter
  Placed list_;                 // lvListView
  Placed paramList_;            // lvParamView1
  ViewPanel view_;              // picView
  ViewPanel paramTitles_;       // picParamTitles
  LightLabel paramTitle_[4];    // lblParamTitle(0..3)
  ViewPanel parameters_;        // picParameters
  Placed hScroll_;              // scrHorisontal
  Placed vScroll_;              // scrVertical
  ViewPanel fill_;              // picFill
  HIMAGELIST icons_ = nullptr;  // imlIcons

  // Member data.
  std::string language_ = "en";
  std::string viewType_;
  bool hasWritableParameter_ = false;
  std::string rowTexts_[3];
  long rowsTop_ = 0;
  long rowsLeft_ = 0;
  long rowsWidth_ = 0;
  bool splitterDragging_ = false;
  bool itemClickPending_ = false;
  short baseLevel_ = 1;
  long listColumns_[2] = {3500, 3500};
  long paramColumns_[3] = {2000, 2000, 2000};
  long hSmall_ = 10, hLarge_ = 50, vSmall_ = 5, vLarge_ = 50;
  bool listSortDescending_ = false;
  int paramSortColumn_ = -1;
  bool paramSortDescending_ = false;

  std::vector<ParameterField*> rows_;  // ctlField; the windows own the rows
  std::optional<char> rowSeparator_;   // the user's decimal separator for the rows of this fill
  std::map<std::string, std::unique_ptr<NodeRecord>> nodes_;
  std::map<LPARAM, NodeRecord*> nodesBySerial_;
  LPARAM nextSerial_ = 1;
  std::vector<ParamLine> paramLines_;
  ViewTypeManager1 viewTypeManager_;
};

}  // namespace qmtview
