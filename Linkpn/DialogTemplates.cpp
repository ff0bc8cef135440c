/*
 * Builds the Linkpane dialog templates in code. Small helpers fix the window class and style of
 * each kind of item, and all of them end in MakeDialogItem. Each Make function sets the caption,
 * style and size in dialog units, then appends items in dialog order, which is also their tab
 * order. The public accessors build each template once, on their first call, and return const
 * references to it, so all callers share one template.
 */
#include "Linkpn/DialogTemplates.h"

#include "platform/ui/controls.h"

namespace linkpane {

namespace {

// The progress bar style of a bar without blocks.
constexpr DWORD PBS_SMOOTH = 0x01;
// The modal dialogs OR this into DialogTemplate's starting style; the progress and debug windows
// assign their whole style instead.
constexpr DWORD kModal = DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;

// Every helper ends here. Sizes are in dialog units, so they scale with the font that DS_SETFONT
// puts in the template.
DialogItem Item(const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
  return MakeDialogItem(cls, text, id, style, x, y, cx, cy);
}
DialogItem Group(const char* text, int id, int x, int y, int cx, int cy) {
  return Item("Button", text, id, BS_GROUPBOX, x, y, cx, cy);
}
// The default height of 8 fits one line of text. SS_LEFT wraps words, so taller labels, such as
// the 26-unit one in the setup dialog, hold several lines.
DialogItem Label(const char* text, int id, int x, int y, int cx, int cy = 8) {
  return Item("Static", text, id, SS_LEFT, x, y, cx, cy);
}
// A drop-down list (no editing); its height is that of the open list.
DialogItem DropList(int id, int x, int y, int cx, int cy = 100) {
  return Item("ComboBox", "", id, CBS_DROPDOWNLIST | WS_TABSTOP, x, y, cx, cy);
}
// extra adds BS_DEFPUSHBUTTON or WS_DISABLED. BS_PUSHBUTTON is zero, so OR-ing in BS_DEFPUSHBUTTON
// yields a default button.
DialogItem Push(const char* text, int id, int x, int y, int cx = 50, int cy = 14, DWORD extra = 0) {
  return Item("Button", text, id, BS_PUSHBUTTON | WS_TABSTOP | extra, x, y, cx, cy);
}
// OK, Cancel and the disabled Help button in a column at x.
void ButtonColumn(DialogTemplate& t, int x) {
  t.items.push_back(Push("OK", IDOK, x, 7, 50, 14, BS_DEFPUSHBUTTON));
  t.items.push_back(Push("Cancel", IDCANCEL, x, 24, 50, 14));
  t.items.push_back(Push("Help", 3, x, 41, 50, 14, WS_DISABLED));
}

DialogTemplate MakeSetup() {
  DialogTemplate t;
  t.caption = "Communication Setup";
  t.style |= kModal;
  t.cx = 172;
  t.cy = 140;
  t.items.push_back(Group("Selection", 203, 7, 3, 158, 67));
  t.items.push_back(Label("Protocol", 260, 14, 19, 50));
  t.items.push_back(DropList(204, 68, 17, 90));
  t.items.push_back(Label("Connection", 259, 14, 37, 50));
  t.items.push_back(DropList(206, 68, 35, 90));
  t.items.push_back(Push("Configure...", 205, 68, 52, 90, 14));
  t.items.push_back(Group("Unlock Terminal", 209, 7, 71, 158, 47));
  t.items.push_back(Item("Button", "Unlock", 261, BS_AUTOCHECKBOX | WS_TABSTOP, 14, 80, 60, 10));
  t.items.push_back(
      Label("This will release the locked settinggroup if a connection error has occured.", 262, 14, 91, 146, 26));
  // The bottom buttons sit 54 units apart, at 7, 61 and 115; the last one ends at 165, flush with
  // the right edge of the group boxes.
  t.items.push_back(Push("OK", IDOK, 7, 121, 50, 14, BS_DEFPUSHBUTTON));
  t.items.push_back(Push("Cancel", IDCANCEL, 61, 121, 50, 14));
  t.items.push_back(Push("Help", 3, 115, 121, 50, 14, WS_DISABLED));
  return t;
}

// The port configuration lists of the QRB and modem dialogs, in rows of
// (label id, label text, list id): left column, then right column.
struct PortRow {
  int labelId;
  const char* label;
  int listId;
};
// Lays out two columns of three rows, 19 units apart, starting 12 below the group's top. For i = 4
// (Parity): x = 112, label width 50, rowY = y + 31. The label sits 2 lower so its text lines up
// with the list at x 164, whose width 52 ends at 216, inside the group's edge at 221.
void PortGroup(DialogTemplate& t, int groupId, int y, const PortRow (&rows)[6]) {
  t.items.push_back(Group("Port Configuration", groupId, 7, y, 214, 72));
  for (int i = 0; i < 6; ++i) {
    const bool left = i < 3;
    const int x = left ? 14 : 112;
    const int labelWidth = left ? 42 : 50;
    const int rowY = y + 12 + (i % 3) * 19;
    t.items.push_back(Label(rows[i].label, rows[i].labelId, x, rowY + 2, labelWidth));
    t.items.push_back(DropList(rows[i].listId, x + labelWidth + 2, rowY, left ? 48 : 52));
  }
}

DialogTemplate MakeQrb() {
  DialogTemplate t;
  t.caption = "QRB Settings";
  t.style |= kModal;
  t.cx = 284;
  t.cy = 136;
  t.items.push_back(Group("Slave Number", 201, 7, 4, 90, 30));
  t.items.push_back(DropList(202, 14, 15, 76));
  const PortRow rows[6] = {{208, "COM Port", 211}, {214, "Data bits", 217}, {215, "StopBits", 218},
                           {209, "Baud Rate", 212}, {210, "Parity", 213},   {216, "Flow Control", 219}};
  PortGroup(t, 207, 38, rows);
  t.items.push_back(Push("Default Values", 222, 7, 115, 70, 14));
  ButtonColumn(t, 227);
  return t;
}

DialogTemplate MakeModem() {
  DialogTemplate t;
  t.caption = "Modem Settings";
  t.style |= kModal;
  t.cx = 284;
  t.cy = 170;
  t.items.push_back(Group("Telephone Number", 252, 7, 4, 214, 30));
  t.items.push_back(Item("Edit", "", 246, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 14, 15, 200, 12));
  t.items.push_back(Group("Slave Number", 247, 7, 38, 90, 30));
  t.items.push_back(DropList(250, 14, 49, 76));
  const PortRow rows[6] = {{257, "COM Port", 211}, {258, "Data bits", 256}, {261, "Stop bits", 218},
                           {259, "Baud Rate", 212}, {260, "Parity", 213},   {262, "Flow Control", 214}};
  // The group starts at 72, 34 units below its place in the QRB dialog, to leave room for the
  // telephone group; Default Values follows at 72 + 72 + 5 = 149.
  PortGroup(t, 254, 72, rows);
  t.items.push_back(Push("Default Values", 222, 7, 149, 70, 14));
  ButtonColumn(t, 227);
  return t;
}

DialogTemplate MakeTrimora() {
  DialogTemplate t;
  t.caption = "Trimora Setup";
  t.style |= kModal;
  t.cx = 170;
  t.cy = 80;
  t.items.push_back(Group("Application Number", 229, 7, 4, 100, 30));
  // Unlike DropList, CBS_DROPDOWN has an edit field, so a value that is not in the list can be
  // typed.
  t.items.push_back(Item("ComboBox", "", 242, CBS_DROPDOWN | WS_TABSTOP, 14, 15, 86, 100));
  t.items.push_back(Group("Node Number", 230, 7, 40, 100, 30));
  t.items.push_back(Item("ComboBox", "", 201, CBS_DROPDOWN | WS_TABSTOP, 14, 51, 86, 100));
  ButtonColumn(t, 113);
  return t;
}

DialogTemplate MakeDeveloper() {
  DialogTemplate t;
  t.caption = "Developer Setup";
  t.style |= kModal;
  t.cx = 130;
  t.cy = 56;
  t.items.push_back(Group("Developer", -1, 7, 4, 60, 44));
  // WS_GROUP on Yes starts the radio group that No joins; with auto radio buttons, checking one
  // clears the other.
  t.items.push_back(Item("Button", "Yes", 227, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 16, 40, 10));
  t.items.push_back(Item("Button", "No", 228, BS_AUTORADIOBUTTON, 14, 31, 40, 10));
  t.items.push_back(Push("OK", IDOK, 73, 7, 50, 14, BS_DEFPUSHBUTTON));
  return t;
}

DialogTemplate MakeProgress() {
  DialogTemplate t;
  t.caption = "Communication Progress";
  // A caption bar without system menu and buttons; visible once made.
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  t.cx = 281;
  t.cy = 70;
  // Ids 1005 and 1003 are the status text and bar that ProgressWindow addresses; the 30-unit label
  // holds several wrapped lines.
  t.items.push_back(Label("", 1005, 17, 10, 246, 30));
  t.items.push_back(Item("msctls_progress32", "", 1003, PBS_SMOOTH | WS_BORDER, 13, 46, 255, 8));
  return t;
}

DialogTemplate MakeDebug() {
  DialogTemplate t;
  t.caption = "Linkhub -Developer Mode-";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | DS_SETFONT;
  t.cx = 187;
  t.cy = 253;
  // LBS_NOINTEGRALHEIGHT keeps the list at exactly 218 units instead of rounding it to whole rows;
  // LBS_NOTIFY makes it report clicks to the dialog.
  t.items.push_back(Item("ListBox", "", 243, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP,
                         5, 5, 177, 218));
  t.items.push_back(Push("&Clear", 244, 43, 228, 50, 17));
  t.items.push_back(Push("Save as...", 251, 96, 228, 50, 17));
  return t;
}

}  // namespace

// Built on the first call only; the reference stays valid until the program ends.
const DialogTemplate& SetupDialogTemplate() {
  static const DialogTemplate t = MakeSetup();
  return t;
}
const DialogTemplate& QrbSettingsTemplate() {
  static const DialogTemplate t = MakeQrb();
  return t;
}
const DialogTemplate& ModemSettingsTemplate() {
  static const DialogTemplate t = MakeModem();
  return t;
}
const DialogTemplate& TrimoraSetupTemplate() {
  static const DialogTemplate t = MakeTrimora();
  return t;
}
const DialogTemplate& DeveloperSetupTemplate() {
  static const DialogTemplate t = MakeDeveloper();
  return t;
}
const DialogTemplate& ProgressWindowTemplate() {
  static const DialogTemplate t = MakeProgress();
  return t;
}
const DialogTemplate& DebugWindowTemplate() {
  static const DialogTemplate t = MakeDebug();
  return t;
}

}  // namespace linkpane
