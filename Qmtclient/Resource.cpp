/*
 * Supplies the client's texts, menus, dialog template and accelerators from code instead of
 * compiled resources. A fixed table maps string ids to texts, and Popup and CreateMainMenu build
 * menus item by item. RegisterClientResources hands the template, the menu builder and the
 * accelerator table to the platform's UI layer under the ids from Resource.h. It has to run before
 * anything loads those resources by id, while CreateMainMenu builds a fresh bar on each call.
 */
#include "Qmtclient/Resource.h"

#include <map>
#include <mutex>

#include "platform/ui/control_host.h"

namespace qmt {

namespace {

// Built on the first call (a function-local static, so its initialisation happens once even with
// several threads) and never changed afterwards, so lookups need no lock. Two ids map to the same
// text "Term".
const std::map<int, const char*>& StringTable() {
  static const std::map<int, const char*> table = {
      {IDS_SOURCE_COMPONENT, "QmtClient"},
      {IDS_LOG_FILE, "qmtclient.log"},
      {IDS_COMBO_FONT, "Arial"},
      {IDS_IMAGE_TERM, "Term"},
      {IDS_IMAGE_CLOSED_FOLDER, "ClsdFold"},
      {IDS_IMAGE_DOC, "Doc"},
      {IDS_IMAGE_SELECTED_TERM, "Term"},
      {IDS_IMAGE_OPEN_FOLDER, "OpenFold"},
      {IDS_IMAGE_SELECTED_DOC, "SelDoc"},
      {IDS_DLGCOORDS, "DlgCoords"},
      {IDS_TOOLBARSTATUS, "ToolbarStatus"},
      {IDS_IMAGE_SELECTED_SDOC, "SelSDoc"},
      {IDS_IMAGE_SDOC, "SDoc"},
      {IDS_CHANGED_ELSEWHERE, "Changed elsewhere: your unsaved edits are kept"},
      {IDS_MODULE_SERVER_ENDED, "The module server ended; no new one answers"},
      {IDS_MODULE_SERVER_ENDED_EDITS, "The module server ended: your edits are not saved"},
  };
  return table;
}

// Items go in the order given, and an id of 0 makes a separator whose text is ignored. The caller
// owns the returned menu until it is attached to a parent with MF_POPUP, after which it is
// destroyed with that parent.
HMENU Popup(std::initializer_list<std::pair<UINT, const char*>> items) {
  HMENU popup = CreatePopupMenu();
  for (const auto& [id, text] : items) {
    if (id == 0)
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenuA(popup, MF_STRING, id, text);
  }
  return popup;
}

}  // namespace

// An unknown id returns false and leaves *text as it was; text must not be null.
bool LoadClientString(int id, std::string* text) {
  auto it = StringTable().find(id);
  if (it == StringTable().end()) return false;
  *text = it->second;
  return true;
}

// Ignores the lookup's result, so an unknown id gives an empty string.
std::string ClientString(int id) {
  std::string text;
  LoadClientString(id, &text);
  return text;
}

// The popups are attached with MF_POPUP and go with the bar, so the caller frees only the returned
// bar.
HMENU CreateMainMenu() {
  HMENU bar = CreateMenu();

  HMENU file = Popup({{ID_FILE_SAVE, "&Save\tCtrl+S"}, {ID_FILE_SAVELATESTREAD, "Save latest read"}, {0, nullptr},
                      {ID_FILE_COMPRESS, "&Compress..."}, {ID_FILE_DECOMPRESS, "&Decompress..."}, {0, nullptr}});
  // Save latest read starts greyed, as do Read Selection and Write Selection below.
  EnableMenuItem(file, ID_FILE_SAVELATESTREAD, MF_BYCOMMAND | MF_GRAYED);
  // The Template submenu is appended after the second separator that Popup already added.
  AppendMenuA(file, MF_POPUP, UINT_PTR(Popup({{ID_FILE_TEMPLATE_SAVE, "&Save..."}, {ID_FILE_TEMPLATE_OPEN, "&Open..."}})),
              "&Template");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, ID_FILE_PRINT, "&Print...\tCtrl+P");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, ID_FILE_EXIT, "E&xit");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(file), "&File");

  HMENU edit = Popup({{ID_EDIT_COPYSETTINGS, "&Copy Settings..."}, {ID_EDIT_CUSTOMIZE, "Customi&ze..."},
                      {ID_EDIT_TERMINALOPTIONS, "&Terminal Options..."}, {ID_EDIT_AMPERELEVEL, "Ampere Level"},
                      {0, nullptr}, {ID_EDIT_HEXMIRE, "Hexmire"}, {ID_EDIT_SYNCHRONIZATION, "Synchronization"}});
  AppendMenuA(bar, MF_POPUP, UINT_PTR(edit), "&Edit");

  HMENU view = Popup({{ID_VIEW_TOOLBAR, "&Toolbar"}, {0, nullptr}, {ID_VIEW_DIFFERENCES, "&Differences..."},
                      {ID_VIEW_SETTINGGROUP, "&Setting Group..."}, {0, nullptr}, {ID_VIEW_REFRESH, "&Refresh\tF5"}});
  CheckMenuItem(view, ID_VIEW_TOOLBAR, MF_BYCOMMAND | MF_CHECKED);
  AppendMenuA(bar, MF_POPUP, UINT_PTR(view), "&View");

  // Built with CreatePopupMenu directly because it mixes two submenus with plain items, which
  // Popup's (id, text) pairs cannot express.
  HMENU online = CreatePopupMenu();
  HMENU read = Popup({{ID_ONLINE_READ_ALL, "&All"}, {ID_ONLINE_READ_SELECTION, "&Selection\tCtrl+R"}});
  EnableMenuItem(read, ID_ONLINE_READ_SELECTION, MF_BYCOMMAND | MF_GRAYED);
  HMENU write = Popup({{ID_ONLINE_WRITE_ALL, "&All"}, {ID_ONLINE_WRITE_SELECTION, "&Selection\tCtrl+W"}});
  EnableMenuItem(write, ID_ONLINE_WRITE_SELECTION, MF_BYCOMMAND | MF_GRAYED);
  AppendMenuA(online, MF_POPUP, UINT_PTR(read), "&Read from Terminal");
  AppendMenuA(online, MF_POPUP, UINT_PTR(write), "&Write to Terminal");
  AppendMenuA(online, MF_STRING, ID_ONLINE_READOPTIONS, "Read O&ptions");
  AppendMenuA(online, MF_STRING, ID_ONLINE_COMPARE, "&Compare with Terminal\tF7");
  AppendMenuA(online, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(online, MF_STRING, ID_ONLINE_SETUP, "&Setup...");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(online), "&On-line");

  HMENU help = Popup({{ID_HELP_CONTENTS, "&Contents and index"}, {0, nullptr}, {ID_APP_ABOUT, "About QMT"}});
  AppendMenuA(bar, MF_POPUP, UINT_PTR(help), "&Help");
  return bar;
}

// std::call_once makes any later or concurrent call return without registering a second time.
void RegisterClientResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Template 101: 251 x 201 dialog units, caption "Qumetra", a resizable
    // overlapped window with minimise and maximise boxes, hosting the view
    // control (by its class id) as control 203.
    DialogTemplate t;
    t.caption = "Qumetra";
    t.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    t.cx = 251;
    t.cy = 201;
    // The control fills the dialog with a 7-unit margin on every side: 7 + 237 + 7 = 251 wide and
    // 7 + 187 + 7 = 201 high.
    t.items.push_back(MakeDialogItem("{889BD869-7258-11D3-82DF-0008C7A0B6C4}", "", IDC_QMTVIEWCTL, WS_TABSTOP, 7, 7,
                                     237, 187));
    // MAKEINTRESOURCEA gives the integer id the name form used by lookups by id, such as
    // LoadMenuA.
    tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(IDD_QMTCLIENT_DIALOG), t);
    tqv::ui::RegisterMenu(MAKEINTRESOURCEA(IDR_MAINMENU), &CreateMainMenu);
    // Ctrl+S: File Save; F5: View Refresh.
    tqv::ui::RegisterAccelerators(MAKEINTRESOURCEA(IDR_ACCELERATORS),
                                  {ACCEL{FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(ID_FILE_SAVE)},
                                   ACCEL{FVIRTKEY, VK_F5, static_cast<WORD>(ID_VIEW_REFRESH)}});
  });
}

}  // namespace qmt
