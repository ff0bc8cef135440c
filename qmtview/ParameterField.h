#pragma once
// ParameterField: one parameter as one row of the view control: its name,
// the present (terminal) value, the new value the user may edit (a text box,
// or a drop-down list for enumerated parameters) and its unit. It checks and
// formats what is typed with a ValueController, draws the new value blue and
// bold when it differs from the stored one, shows the whole present value in
// a small tool tip when it does not fit, and reports value changes and
// errors to its owner (ParameterFieldEvents).
//
// The row is a child window; its labels and tool tip are windowless (drawn
// by the row), the text box and the list are child windows made when the
// row first needs them. The object lives as long as its window. Positions
// are in twips (Twips.h). Everything runs on the window's thread.
//
// The access level of the row (BaseLevel) is given by the owner, which reads
// it once for all its rows (RegistryHandling::ReadBaseLevel); a row made
// without one has level 1.
#include <string>
#include <vector>

#include "qmtview/ControlError.h"
#include "qmtview/LightLabel.h"
#include "qmtview/Twips.h"
#include "qmtview/ValueController.h"

namespace qmtview {

class ParameterField;

// What a row reports to its owner.
struct ParameterFieldEvents {
  virtual ~ParameterFieldEvents() = default;
  virtual void ValueChanged(ParameterField& row, const std::string& id, const std::string& value) = 0;
  virtual void Exception(ParameterField& row, const ControlError& error) = 0;
};

class ParameterField {
 public:
  // Makes a hidden row window (id, place in twips) in parent.
  static ParameterField* Create(HWND parent, int id, const TwipsRect& place, ParameterFieldEvents* events,
                                short baseLevel);
  // The row of a row window, or null.
  static ParameterField* FromWindow(HWND hwnd);

  // Fills the row from a parameter info string; true when the user may change the value.
  bool SetData(const std::string& id, const std::string& info, const std::string& language);
  // The three tool-tip words (maximum length, range, step) joined by "\n".
  void SetStrings(const std::string& id, const std::string& texts);
  // Sets the new value without reporting it; throws ControlFailure when a
  // list has no entry for it (the row reports changes again afterwards).
  void ChangeValue(const std::string& newValue);
  void Refresh();
  // Checks the typed value; on failure the box "Illegal value" shows why and
  // the text box keeps the focus.
  bool CheckValue();
  // The text box has the focus and holds a value the check refuses: the
  // person may not leave the field (its focus was kept there); whatever
  // the person did instead is refused too.
  bool RefusesLeaving();
  long TermValuesPos() const { return value_.r.left; }
  long QMTValuesPos() const { return kTextBoxPlace.left; }

  // Place and visibility (twips).
  HWND Window() const { return place_.Window(); }
  Placed& Place() { return place_; }
  const Placed& Place() const { return place_; }
  int Index() const { return index_; }
  void SetIndex(int i) { index_ = i; }
  // The decimal separator the row's values use (ValueController::SetNumericSeparator).
  void SetNumericSeparator(char separator) { controller_.SetNumericSeparator(separator); }

  // State, for the owner and for tests.
  const std::string& ParameterID() const { return parameterId_; }
  const std::string& PresentValue() const { return presentValue_; }
  const std::string& StoredValue() const { return storedValue_; }
  bool EventsOn() const { return eventsOn_; }
  short BaseLevel() const { return baseLevel_; }
  const ValueController& Controller() const { return controller_; }
  const LightLabel& NameLabel() const { return name_; }
  const LightLabel& EqualLabel() const { return equal_; }
  const LightLabel& ValueLabel() const { return value_; }
  const LightLabel& DotsLabel() const { return dots_; }
  const LightLabel& UnitLabel() const { return unit_; }
  const std::string& NameToolTip() const { return nameToolTip_; }
  const std::string& ValueToolTip() const { return valueToolTip_; }
  // The present value's tool tip (picToolTip) and its text.
  bool ToolTipShown() const { return toolTipShown_; }
  const LightLabel& ToolTipLabel() const { return toolTip_; }
  long ToolTipWidth() const { return toolTipPlace_.width; }
  HWND TextBox() const { return textBox_; }
  HWND ComboBox() const { return comboBox_; }
  // The text box is read-only or the list refuses picks (no write level).
  bool Locked() const { return locked_; }
  // The new value drawn blue and bold.
  bool ValueMarked() const { return marked_; }
  COLORREF ValueBackColor() const { return valueBack_; }
  const std::vector<long>& EnumValues() const { return enumValues_; }

  // The design's places (twips).
  static constexpr TwipsRect kTextBoxPlace{3720, 15, 1575, 315};
  static constexpr TwipsRect kComboBoxPlace{3720, 15, 1815, 315};

 private:
  ParameterField(HWND parent, int id, const TwipsRect& place, ParameterFieldEvents* events, short baseLevel);
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();

  void ShowLabelRow(const std::string& caption);
  bool SetUpComboBox(const std::string& present, const std::string& stored, const std::string& enumeration,
                     const std::string& access);
  bool SetUpTextBox(const std::string& present, const std::string& stored, const std::string& access);
  void SetToolTip();
  void ClearRow();
  void HideToolTip();
  // The text box, made on first use with style added to its own.
  HWND EnsureTextBox(DWORD style = 0);
  HWND EnsureComboBox();
  std::string TextBoxText() const;
  void SetTextBoxText(const std::string& text);
  void MarkValue(HWND control, bool marked);

  void OnTextChange();
  void OnTextLeave();
  void OnListClick();
  void OnMouseMove(long x, long y);
  void RestoreFocus();
  // Puts the focus back into the text box with its text selected; false when
  // the focus cannot go there now.
  bool TakeFocusBack();
  // The "Illegal value" box; afterwards the focus is back in the text box.
  void ShowIllegalValue();
  void RaiseException(const ControlError& e);

  Placed place_;
  ParameterFieldEvents* events_ = nullptr;
  int index_ = 0;
  short baseLevel_ = 1;

  std::string parameterId_;
  std::string presentValue_;
  std::string storedValue_;
  ValueController controller_;
  std::string maxLengthText_, rangeText_, stepText_;
  std::vector<long> enumValues_;
  bool eventsOn_ = false;

  LightLabel name_, equal_, value_, dots_, unit_, toolTip_;
  TwipsRect toolTipPlace_{2185, 60, 1215, 195};
  bool toolTipShown_ = false;
  bool toolTipArmed_ = false;  // the present value does not fit ("Show")
  std::string nameToolTip_, valueToolTip_;

  HWND textBox_ = nullptr;
  HWND comboBox_ = nullptr;
  bool locked_ = false;
  bool marked_ = false;
  COLORREF valueBack_;
  int listSelection_ = -1;  // the last accepted pick of the list
  bool boxDue_ = false;      // a refused leaving's "Illegal value" box is still to come
};

}  // namespace qmtview
