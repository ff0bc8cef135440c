/*
 * Builds the print server's three dialog templates in code, item by item in dialog units, through
 * small factories that fix each control's class and usual styles. Each public accessor builds its
 * template on its first call into a function-local static and returns that one object. The print
 * setup and print dialogs share the printer group, which the setup dialog gets disabled.
 * RegisterPrintTemplate hands the print template to the UI layer under its own name.
 */
#include "inkwell/DialogTemplates.h"

#include "platform/ui/controls.h"

namespace inkwell {
namespace {

// The caption bar's context help button.
constexpr DWORD kExContextHelp = 0x00000400;

DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  return MakeDialogItem(cls, text, id, style, x, y, cx, cy);
}
DialogItem Group(const char* text, int id, int x, int y, int cx, int cy, DWORD extra = 0) {
  return Item("Button", text, id, BS_GROUPBOX | extra, x, y, cx, cy);
}
// Labels get a fixed height of 8 units, so callers choose only position and width.
DialogItem Label(const char* text, int id, int x, int y, int cx, DWORD extra = 0) {
  return Item("Static", text, id, SS_LEFT | extra, x, y, cx, 8);
}
DialogItem Check(const char* text, int id, int x, int y, int cx, int cy = 10, DWORD extra = 0) {
  return Item("Button", text, id, BS_AUTOCHECKBOX | WS_TABSTOP | extra, x, y, cx, cy);
}
DialogItem Push(const char* text, int id, int x, int y, int cx, int cy, DWORD extra = 0) {
  return Item("Button", text, id, BS_PUSHBUTTON | WS_TABSTOP | extra, x, y, cx, cy);
}
// ES_AUTOHSCROLL lets text scroll sideways past the field's width instead of stopping at its edge.
DialogItem EditBox(int id, int x, int y, int cx, int cy, DWORD extra = 0) {
  return Item("Edit", "", id, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | extra, x, y, cx, cy);
}

// The printer group both print dialogs share; disabled in the setup dialog
// (its value fields stay enabled).
void PrinterGroup(DialogTemplate& t, DWORD disabled) {
  // disabled goes only into the group box, the labels and the printer combo; the value fields
  // below never get it.
  t.items.push_back(Group("Printer", 1075, 6, 4, 277, 84, disabled));
  t.items.push_back(Label("&Name:", 1093, 14, 19, 36, disabled));
  t.items.push_back(Item("ComboBox", "", 1139, CBS_DROPDOWNLIST | WS_TABSTOP | disabled, 52, 17, 152, 80));
  // A value shows on its one line, and one longer than its room ends in
  // "..."; the comment, below the buttons beside the other values, has the
  // group's whole width (a printer's comment is often a sentence or a path).
  const struct {
    const char* label;
    int labelId, valueId, y, width;
  } rows[] = {{"Status:", 1095, 1099, 36, 150},
              {"Type:", 1094, 1098, 48, 150},
              {"Where:", 1097, 1101, 60, 150},
              {"Comment:", 1096, 1100, 72, 225}};
  // Each row puts a label at x 14 and its value at x 52, where the 38 unit label ends (14 + 38 =
  // 52).
  for (const auto& r : rows) {
    t.items.push_back(Label(r.label, r.labelId, 14, r.y, 38, disabled));
    // SS_NOPREFIX keeps an & in a value from being drawn as an underlined mnemonic.
    t.items.push_back(Label("", r.valueId, 52, r.y, r.width, SS_NOPREFIX | SS_ENDELLIPSIS));
  }
}

DialogTemplate MakePrintSetup() {
  DialogTemplate t;
  t.caption = "Print";
  t.style |= DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 291;
  t.cy = 290;
  PrinterGroup(t, WS_DISABLED);
  t.items.push_back(Push("&Header/Footer", 232, 210, 17, 64, 13, WS_DISABLED));
  t.items.push_back(Group("Print range", 1072, 6, 92, 92, 30));
  // BS_RADIOBUTTON is not checked by a click on its own, and WS_GROUP on both puts each in a group
  // of its own, unlike the print dialog's automatic pair.
  t.items.push_back(Item("Button", "&All", 1059, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 105, 27, 12));
  t.items.push_back(Item("Button", "&Selection", 1060, BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 50, 105, 44, 12));
  t.items.push_back(Group("Copies", 1073, 104, 92, 178, 31, WS_DISABLED));
  t.items.push_back(Label("Number of &copies:", 1092, 112, 106, 68, WS_DISABLED));
  t.items.push_back(EditBox(1154, 182, 104, 30, 12, WS_DISABLED | WS_GROUP));
  t.items.push_back(Check("C&ollate", 1041, 226, 105, 50, 12, WS_DISABLED));
  t.items.push_back(Group("Setting Groups", 233, 6, 127, 275, 37));
  // The four boxes step 67 units from x 10, landing at 10, 77, 144 and 211.
  for (int i = 0; i < 4; ++i) {
    static const char* const names[4] = {"Setting Group 1", "Setting Group 2", "Setting Group 3", "Setting Group 4"};
    // Only the first box has WS_GROUP, so the four form one group for the arrow keys.
    t.items.push_back(Check(names[i], 234 + i, 10 + 67 * i, 143, 68, 10, i == 0 ? WS_GROUP : 0));
  }
  t.items.push_back(Group("Value Selection", 248, 7, 170, 276, 35));
  t.items.push_back(Check("Terminal values", 245, 13, 180, 110, 10, WS_GROUP));
  t.items.push_back(Check("QMT values", 249, 143, 180, 110));
  t.items.push_back(Group("Print to file", 218, 7, 209, 276, 46));
  t.items.push_back(Check("Print to file:", 239, 13, 236, 57, 8, WS_GROUP));
  t.items.push_back(EditBox(238, 79, 231, 154, 14));
  t.items.push_back(Push("Browse...", 240, 239, 232, 35, 14));
  // BS_DEFPUSHBUTTON makes OK the button that Enter presses.
  t.items.push_back(Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 83, 269, 50, 14));
  t.items.push_back(Push("Cancel", IDCANCEL, 138, 269, 50, 14));
  return t;
}

// Controls that match the setup dialog's often carry other ids here (1056 and 1057 against 1059
// and 1060, 201 onwards against 234 onwards), which is why the print text table has two columns of
// controls.
DialogTemplate MakePrint() {
  DialogTemplate t;
  t.caption = "Print";
  t.style |= DS_MODALFRAME | DS_SETFONT;
  t.exStyle = kExContextHelp;
  t.x = 32;
  t.y = 32;
  t.cx = 288;
  t.cy = 287;
  // With 0 the printer group stays enabled, so a printer can be picked here.
  PrinterGroup(t, 0);
  t.items.push_back(Push("&Properties", 1025, 212, 47, 60, 17));
  t.items.push_back(Push("&Header/Footer", 222, 210, 17, 64, 13));
  t.items.push_back(Group("Print range", 1072, 5, 92, 92, 30));
  t.items.push_back(Item("Button", "&All", 1056, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 105, 27, 12));
  // Without WS_GROUP this button stays in All's group, so the automatic style clears All when
  // Selection is clicked, and the reverse.
  t.items.push_back(Item("Button", "&Selection", 1057, BS_AUTORADIOBUTTON, 47, 105, 48, 12));
  t.items.push_back(Group("Copies", 1073, 104, 92, 178, 31));
  t.items.push_back(Label("Number of &copies:", 1092, 112, 106, 68));
  t.items.push_back(EditBox(1154, 182, 104, 30, 12, WS_GROUP));
  t.items.push_back(Label("", 1086, 214, 101, 10));  // the collate picture: none here
  t.items.push_back(Check("C&ollate", 1041, 228, 105, 50, 12));
  t.items.push_back(Group("Setting Groups", 202, 4, 127, 278, 38));
  const int ids[4] = {201, 205, 207, 208};
  for (int i = 0; i < 4; ++i) {
    static const char* const names[4] = {"Setting Group 1", "Setting Group 2", "Setting Group 3", "Setting Group 4"};
    t.items.push_back(Check(names[i], ids[i], 8 + 68 * i, 143, 68, 10, i == 0 ? WS_GROUP : 0));
  }
  t.items.push_back(Group("Value Selection", 248, 4, 171, 277, 36));
  t.items.push_back(Check("Terminal values", 245, 11, 185, 110, 10, WS_GROUP));
  t.items.push_back(Check("QMT values", 249, 143, 185, 110));
  t.items.push_back(Group("Print to file", 218, 4, 211, 276, 37));
  t.items.push_back(Check("Print to file:", 219, 12, 229, 67, 8, WS_GROUP));
  t.items.push_back(EditBox(220, 82, 226, 151, 14, WS_DISABLED));
  t.items.push_back(Push("Browse...", 221, 239, 225, 35, 14));
  t.items.push_back(Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 82, 264, 48, 14));
  t.items.push_back(Push("Cancel", IDCANCEL, 137, 264, 48, 14));
  return t;
}

// A title row in the Header group, then eleven label and field rows in the Footer group.
DialogTemplate MakeHeaderFooter() {
  DialogTemplate t;
  t.caption = "Header/ Footer information";
  t.style |= DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 321;
  t.cy = 255;
  t.items.push_back(Group("Header", 242, 4, 7, 308, 34));
  t.items.push_back(Label("&Title (Max 80 ch):", 209, 12, 21, 124));
  t.items.push_back(EditBox(215, 140, 19, 168, 12));
  t.items.push_back(Group("Footer", 243, 4, 44, 309, 187));
  const struct {
    const char* label;
    int labelId, editId;
  } rows[] = {{"&Company name (Max 24 ch):", 210, 234},       {"Document &number (Max 17 ch):", 220, 269},
              {"&Station/Bay (Max 50 ch):", 221, 270},        {"&Prepared by (Max 50 ch):", 222, 271},
              {"&Approved by (Max 50 ch):", 223, 272},        {"&Revision (Max 5 ch):", 225, 274},
              {"C&ustomer (Max 32 ch):", 226, 275},           {"Customer re&ference (Max 32 ch):", 227, 276},
              {"&Document (Max 37 ch):", 228, 277},           {"&Language (Max 7 ch):", 229, 278},
              {"&BMP file:", 230, 279}};
  int y = 58;
  // Rows step 15 units from y 58, each label 2 units lower than its field; the bitmap label is
  // only 60 wide, ending at x 72, before Browse at 76.
  for (const auto& r : rows) {
    t.items.push_back(Label(r.label, r.labelId, 12, y + 2, r.labelId == 230 ? 60 : 124));
    t.items.push_back(EditBox(r.editId, 140, y, 168, 12));
    y += 15;
  }
  // After the loop y is 58 + 11 * 15 = 223, so y - 15 = 208, the bitmap row.
  t.items.push_back(Push("Browse...", 231, 76, y - 15, 50, 12));  // beside the bitmap label; never visible
  t.items.push_back(Item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 99, 234, 50, 14));
  t.items.push_back(Push("Cancel", IDCANCEL, 153, 234, 50, 14));
  return t;
}

}  // namespace

const DialogTemplate& PrintSetupTemplate() {
  // Built on first use; later calls return the same object, and C++ makes that first build thread
  // safe.
  static const DialogTemplate t = MakePrintSetup();
  return t;
}
const DialogTemplate& PrintTemplate() {
  static const DialogTemplate t = MakePrint();
  return t;
}
const DialogTemplate& HeaderFooterTemplate() {
  static const DialogTemplate t = MakeHeaderFooter();
  return t;
}

void RegisterPrintTemplate() { tqv::ui::RegisterDialogTemplate(kPrintTemplateName, PrintTemplate()); }

}  // namespace inkwell
