#pragma once
// Window class names and child window ids of the control and its rows, for
// hosts and tests that look at the windows (the automation finds them by id).
namespace qmtview {

inline constexpr const char* kViewClass = "QmtViewCtl";
inline constexpr const char* kPanelClass = "QmtViewPanel";
inline constexpr const char* kFieldClass = "QmtParameterField";

// Children of the control's window.
enum ViewChildId : int {
  kIdTitles = 1,       // picTitles (lblTitle(0), lblTitle(1))
  kIdTree = 2,         // tvTreeView
  kIdListView = 3,     // lvListView
  kIdParamView1 = 4,   // lvParamView1
  kIdView = 5,         // picView
  kIdSplitterBar = 6,  // picSplitter
};
// Children of picView.
enum PictureViewChildId : int {
  kIdParamTitles = 10,  // picParamTitles
  kIdParameters = 11,   // picParameters (holds the rows)
  kIdHScroll = 12,      // scrHorisontal
  kIdVScroll = 13,      // scrVertical
  kIdFill = 14,         // picFill
};
// Rows in picParameters: ctlField(i) has the id kIdFirstField + i.
inline constexpr int kIdFirstField = 1000;
// Children of a row.
enum FieldChildId : int {
  kIdTextBox = 1,   // txtValue
  kIdComboBox = 2,  // cmbValue
};

}  // namespace qmtview
