/*
 * Builds the program's menus, accelerators, tool bar pictures and cursors at run time with plain
 * Win32 calls. Popup turns an id and caption list into a popup menu, treating id 0 as a separator,
 * and AddPopup hangs a popup on a bar; BuildMainMenu chains these into the File, View, Zones,
 * Setting Group, Tools and Help menus. ToolBarCommands is the one ordered list that both the tool
 * bar and ToolBarPictures walk, so the n-th 16-pixel cell of the strip belongs to the n-th nonzero
 * command.
 */
#include "hexmire/Resources.h"

#include "hexmire/HexmireConstants.h"

namespace hexmire {
namespace {

// Id 0 is the separator marker, so no real command in these lists may use it.
HMENU Popup(std::initializer_list<std::pair<UINT, const char*>> items) {
  HMENU menu = CreatePopupMenu();
  for (const auto& [id, caption] : items) {
    if (id == 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    else AppendMenuA(menu, MF_STRING, id, caption);
  }
  return menu;
}

void AddPopup(HMENU bar, HMENU popup, const char* caption) {
  // The popup handle goes in the id parameter, as MF_POPUP requires, and the bar then owns the
  // popup.
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), caption);
}

}  // namespace

HMENU BuildMainMenu() {
  HMENU bar = CreateMenu();
  AddPopup(bar,
           Popup({{cmd::kOpenFaults, "&Open faults..."},
                  {cmd::kOpenConfig, "Open &Config"},
                  {cmd::kSaveConfig, "&Save Config"},
                  {0, nullptr},
                  {cmd::kPageSetup, "Page set&up..."},
                  {cmd::kPrintPreview, "Print Pre&view"},
                  {cmd::kPrint, "&Print...\tCtrl+P"},
                  {0, nullptr},
                  {cmd::kClipboard, "Place on &Clipboard\tCtrl+C"},
                  {cmd::kExportAll, "Export all to &RIO..."},
                  {0, nullptr},
                  {cmd::kExit, "E&xit"}}),
           "&File");
  // View is built in steps: its first two items, then the Cursors submenu, then the rest in the
  // loop below, so Cursors comes third.
  HMENU view = Popup({{cmd::kFaultPoints, "&Fault points"}, {cmd::kLegend, "&Legend\tAlt+L"}});
  AddPopup(view, Popup({{cmd::kRCursors, "&Resistance axis (R)"}, {cmd::kXCursors, "Reactance &axis (X)"}}),
           "&Cursors");
  // Same separator rule as Popup, written out here because these items go on the View menu after
  // its submenu.
  for (const auto& [id, caption] : {std::pair<UINT, const char*>{cmd::kRevoke, "Re&voke..."},
                                    {cmd::kFaultsList, "Faults l&ist..."},
                                    {0, nullptr},
                                    {cmd::kPhPh, "Phase-to-P&hase"},
                                    {cmd::kPhE, "Phase-to-&Earth"},
                                    {cmd::kPerLoop, "per L&oop"},
                                    {cmd::kPerPhase, "per Ph&ase"},
                                    {0, nullptr},
                                    {cmd::kFullPlot, "F&ull plot"},
                                    {cmd::kStatusBar, "&Status Bar"},
                                    {cmd::kToolBar, "&Toolbar"},
                                    {cmd::kUndo, "U&ndo scaling\tBksp"},
                                    {cmd::kRefresh, "&Refresh\tF5"}}) {
    if (id == 0) AppendMenuA(view, MF_SEPARATOR, 0, nullptr);
    else AppendMenuA(view, MF_STRING, id, caption);
  }
  AddPopup(bar, view, "&View");
  // The four group commands are consecutive ids from kIdGroupFirst; ToolBarPictures matches them
  // by the same offsets.
  AddPopup(bar,
           Popup({{cmd::kListOfZones, "&List of Zones..."},
                  {0, nullptr},
                  {kIdGroupFirst, "&Impedance"},
                  {kIdGroupFirst + 1, "&Phase Selection"},
                  {kIdGroupFirst + 2, "&General Fault Criteria"},
                  {kIdGroupFirst + 3, "&Directional"}}),
           "&Zones");
  // Only the first setting group is listed, at the start of the kIdSettingGroupFirst range.
  AddPopup(bar, Popup({{kIdSettingGroupFirst, "Setting group &1"}}), "&Setting Group");
  AddPopup(bar, Popup({{cmd::kOptions, "&Options..."}, {cmd::kLoadZone, "&Configuration of load zone..."}}), "&Tools");
  AddPopup(bar, Popup({{cmd::kHelp, "&Index"}, {0, nullptr}, {cmd::kAbout, "&About..."}}), "&Help");
  return bar;
}

HMENU BuildPreviewMenu() {
  HMENU bar = CreateMenu();
  // A plain command item on the bar, not a popup; the preview frame's WM_COMMAND does nothing with
  // it.
  AppendMenuA(bar, MF_STRING, cmd::kPreviewFile, "File");
  return bar;
}

HACCEL MainAccelerators() {
  // Two keys reach the same command in two cases: Ctrl+C and Ctrl+Insert copy to the clipboard,
  // Backspace and Ctrl+Z undo; the menu texts show only one of each.
  const ACCEL entries[] = {
      {FVIRTKEY | FCONTROL, 'C', static_cast<WORD>(cmd::kClipboard)},
      {FVIRTKEY | FALT, 'L', static_cast<WORD>(cmd::kLegend)},
      {FVIRTKEY | FCONTROL, 'P', static_cast<WORD>(cmd::kPrint)},
      {FVIRTKEY, VK_BACK, static_cast<WORD>(cmd::kUndo)},
      {FVIRTKEY, VK_F5, static_cast<WORD>(cmd::kRefresh)},
      {FVIRTKEY | FCONTROL, VK_INSERT, static_cast<WORD>(cmd::kClipboard)},
      {FVIRTKEY | FCONTROL, 'Z', static_cast<WORD>(cmd::kUndo)},
  };
  // The count is the array's length, seven entries.
  return CreateAcceleratorTableA(entries, static_cast<int>(sizeof entries / sizeof entries[0]));
}

const std::vector<UINT>& ToolBarCommands() {
  // Built once on first use. Zeros are separators; the 18 nonzero commands here give a strip 288
  // pixels wide.
  static const std::vector<UINT> commands = {
      cmd::kUndo,     0,           cmd::kFullPlot,       0,         cmd::kPerLoop,     cmd::kPerPhase,  0,
      cmd::kPhPh,     cmd::kPhE,   0,                    cmd::kListOfZones, cmd::kRevoke, 0,
      cmd::kFaultPoints, cmd::kLegend, 0,                kIdGroupFirst, kIdGroupFirst + 1, kIdGroupFirst + 2,
      kIdGroupFirst + 3, 0,        cmd::kRCursors,       cmd::kXCursors, 0,               cmd::kExportAll, 0,
      cmd::kHelp};
  return commands;
}

HBITMAP ToolBarPictures() {
  // Small pictograms drawn once: a label or a simple shape per command.
  int count = 0;
  // A first pass counts the nonzero commands to size the strip, one 16 x 16 cell each.
  for (UINT c : ToolBarCommands())
    if (c != 0) ++count;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(nullptr, 16 * count, 16);
  HGDIOBJ oldBitmap = SelectObject(dc, strip);
  RECT all{0, 0, 16 * count, 16};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(dc, &all, face);
  DeleteObject(face);
  // A 9-pixel bold font, so labels of up to three letters fit a 16-pixel cell.
  HFONT font = CreateFontA(9, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 128));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 128));
  int i = 0;
  for (UINT c : ToolBarCommands()) {
    if (c == 0) continue;
    // i advances only for drawn commands, so x is 16 times the command's index among the nonzero
    // ones: kUndo at 0, kFullPlot at 16, kPerLoop at 32.
    int x = 16 * i++;
    auto label = [&](const char* t) {
      RECT r{x, 0, x + 16, 16};
      DrawTextA(dc, t, -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    };
    switch (c) {
      case cmd::kUndo:
        MoveToEx(dc, x + 3, 8, nullptr), LineTo(dc, x + 13, 8);
        MoveToEx(dc, x + 3, 8, nullptr), LineTo(dc, x + 7, 4);
        MoveToEx(dc, x + 3, 8, nullptr), LineTo(dc, x + 7, 12);
        break;
      case cmd::kFullPlot:
        Rectangle(dc, x + 2, 2, x + 14, 14);
        MoveToEx(dc, x + 8, 2, nullptr), LineTo(dc, x + 8, 14);
        MoveToEx(dc, x + 2, 8, nullptr), LineTo(dc, x + 14, 8);
        break;
      case cmd::kFaultPoints: Ellipse(dc, x + 3, 3, x + 13, 13); break;
      case cmd::kLegend:
        for (int y = 4; y <= 12; y += 4) MoveToEx(dc, x + 2, y, nullptr), LineTo(dc, x + 14, y);
        break;
      case cmd::kRCursors:
        MoveToEx(dc, x + 5, 1, nullptr), LineTo(dc, x + 5, 15);
        MoveToEx(dc, x + 11, 1, nullptr), LineTo(dc, x + 11, 15);
        break;
      case cmd::kXCursors:
        MoveToEx(dc, x + 1, 5, nullptr), LineTo(dc, x + 15, 5);
        MoveToEx(dc, x + 1, 11, nullptr), LineTo(dc, x + 15, 11);
        break;
      case cmd::kPerLoop: label("L"); break;
      case cmd::kPerPhase: label("P"); break;
      case cmd::kPhPh: label("PP"); break;
      case cmd::kPhE: label("PE"); break;
      case cmd::kListOfZones: label("Z"); break;
      case cmd::kRevoke: label("Rv"); break;
      case kIdGroupFirst: label("ZM"); break;
      case kIdGroupFirst + 1: label("PS"); break;
      case kIdGroupFirst + 2: label("GF"); break;
      case kIdGroupFirst + 3: label("ZD"); break;
      case cmd::kExportAll: label("RIO"); break;
      // Any command without its own picture, kHelp in this list, gets a "?" label.
      default: label("?"); break;
    }
  }
  // The earlier objects are selected back before the pen and font are deleted, and the strip is
  // taken out of the context so the caller gets it unselected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(pen);
  DeleteObject(font);
  DeleteDC(dc);
  return strip;
}

// Maps the view cursor ids to system cursors; any other id gets the arrow.
HCURSOR ViewCursor(WORD id) {
  switch (id) {
    case res::kPanCursor: return LoadCursorA(nullptr, IDC_SIZEALL);
    case res::kDragCursor: return LoadCursorA(nullptr, IDC_SIZEWE);
    case res::kOverCursor: return LoadCursorA(nullptr, IDC_HAND);
    default: return LoadCursorA(nullptr, IDC_ARROW);
  }
}

}  // namespace hexmire
