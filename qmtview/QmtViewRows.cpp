// QmtViewCtl: the parameter rows, the titles and the choice of the view.
#include "qmtview/ControlIds.h"
#include "qmtview/QmtViewCtl.h"

namespace qmtview {
namespace {

// SetParameterValue passes the row number here, which is one above the index its caller gave, so
// the message shows that row number.
[[noreturn]] void NoArrayElement(long index) {
  Raise(kErrNoArrayElement, "Control array element '" + std::to_string(index) + "' doesn't exist");
}

void SetColumnText(HWND list, long column, long columns, const std::string& text) {
  // The bound is the column count the caller passes. For example, the parameter list has 3
  // columns, so index 3 raises kErrIndexOutOfBounds before any message is sent.
  if (column < 0 || column >= columns) Raise(kErrIndexOutOfBounds);
  LVCOLUMNA col;
  col.mask = LVCF_TEXT;
  col.pszText = const_cast<char*>(text.c_str());
  SendMessageA(list, LVM_SETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col));
}

}  // namespace

void QmtViewCtl::AddParameter(const std::string& id, const std::string& info) {
  // View type "1" adds an item to the list instead of a row; any other type, including an empty
  // one, adds a row.
  if (viewType_ != "1") {
    AddParameterRow(id, info);
  } else {
    AddListItem(info);
  }
}

void QmtViewCtl::AddParameterRow(const std::string& id, const std::string& info) {
  try {
    const size_t n = rows_.size();
    // rows_[0] must already exist as the template row. Row 1 takes the template's top, and each
    // later row goes one height below the last. For example, with the template at top 100 and
    // height 300, row 1 is at 100 and row 2 at 400.
    const Placed& previous = rows_[n - 1]->Place();
    TwipsRect place{previous.Left(), n == 1 ? previous.Top() : previous.Top() + previous.Height(), previous.Width(),
                    previous.Height()};
    ParameterField* row =
        ParameterField::Create(parameters_.Window(), kIdFirstField + static_cast<int>(n), place, this, baseLevel_);
    if (!row) Raise(kErrInvalidCall, "Invalid procedure call or argument: the row could not be loaded");
    row->SetIndex(static_cast<int>(n));
    // The user's separator, read once for all rows of a fill.
    if (!rowSeparator_) rowSeparator_ = ValueController::UserNumericSeparator();
    row->SetNumericSeparator(*rowSeparator_);
    rows_.push_back(row);
    row->SetStrings(id, rowTexts_[0] + "\n" + rowTexts_[1] + "\n" + rowTexts_[2]);
    // The flag is only ever set here; only ClearForm clears it.
    if (row->SetData(id, info, language_)) hasWritableParameter_ = true;
    row->Place().SetVisible(true);
    // rowsWidth_ only grows, following the furthest right edge of any row.
    if (row->Place().Left() + row->Place().Width() > rowsWidth_)
      rowsWidth_ = row->Place().Left() + row->Place().Width();
    ArrangeViews(splitter_.left);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

void QmtViewCtl::SetParameterValue(long index, const std::string& value) {
  try {
    // The caller's index counts from 0 past the template row. With 4 entries in rows_, indices 0
    // to 2 are valid and address rows 1 to 3.
    const long row = index + 1;
    if (row < 1 || static_cast<size_t>(row) >= rows_.size()) NoArrayElement(row);
    rows_[static_cast<size_t>(row)]->ChangeValue(value);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

void QmtViewCtl::SetTitles(long type, long index, const std::string& text) {
  try {
    switch (type) {
      // Types: 0 sets the two title captions with ampersands doubled; 1 sets the list's 2 columns;
      // 2 sets four parameter titles without doubling; 3 sets the parameter list's 3 columns; 4
      // sets the three row texts. Other types change nothing, but the layout is still rearranged.
      case 0:
        if (index < 0 || index > 1) NoArrayElement(index);
        title_[index].SetCaption(DoubleAmpersands(text));
        titles_.Invalidate();
        break;
      case 1:
        SetColumnText(list_.Window(), index, 2, text);
        break;
      case 2:
        if (index < 0 || index > 3) NoArrayElement(index);
        paramTitle_[index].SetCaption(text);
        paramTitles_.Invalidate();
        break;
      case 3:
        SetColumnText(paramList_.Window(), index, 3, text);
        break;
      case 4:
        if (index < 0 || index > 2) Raise(kErrSubscript);
        // Only rows added afterwards get this text; existing rows keep the strings they were
        // given.
        rowTexts_[index] = text;
        break;
      default:
        break;
    }
    ArrangeViews(splitter_.left);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

void QmtViewCtl::SelectView(long selection) {
  try {
    // Selection 1 shows the row view or the parameter list, depending on the view type; selection
    // 2 shows the list. Any other value only rearranges the layout.
    if (selection == 1) {
      view_.Place().SetVisible(viewType_ != "1");
      paramList_.SetVisible(viewType_ == "1");
      list_.SetVisible(false);
    } else if (selection == 2) {
      list_.SetVisible(true);
      view_.Place().SetVisible(false);
      paramList_.SetVisible(false);
    }
    ArrangeViews(splitter_.left);
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

void QmtViewCtl::ClearForm() {
  try {
    // rows_[0], the template, is kept; later rows are removed from the back and their windows
    // destroyed.
    while (rows_.size() > 1) {
      ParameterField* row = rows_.back();
      rows_.pop_back();
      DestroyWindow(row->Window());
    }
    SendMessageA(paramList_.Window(), LVM_DELETEALLITEMS, 0, 0);
    paramLines_.clear();
    hasWritableParameter_ = false;
    // The next fill reads the user's separator again.
    rowSeparator_.reset();
  } catch (const ControlFailure& f) {
    ReportException(f.Error());
  }
}

// The result is the failing row's position in rows_, which is one above the index
// SetParameterValue takes for that row; -1 means every row passed or there are no rows.
long QmtViewCtl::CheckParameters() {
  for (size_t i = 1; i < rows_.size(); ++i) {
    if (!rows_[i]->CheckValue()) return static_cast<long>(i);
  }
  return -1;
}

void QmtViewCtl::ValueChanged(ParameterField&, const std::string& id, const std::string& value) {
  if (events_) events_->ParameterChanged(id, value);
}

void QmtViewCtl::Exception(ParameterField& row, const ControlError& error) {
  ControlError e = error;
  // The row's index in rows_ is put into the description before it is reported.
  e.description = "Error in parameter field " + std::to_string(row.Index()) + ": '" + error.description + "'";
  ReportException(e);
}

}  // namespace qmtview
