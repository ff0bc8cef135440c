#pragma once
// The client's resources: the command identifiers of menu 201 and the tool
// bar, the dialog's control ids, the string table (the texts the program
// carries itself), and menu 201 with its default English texts.
#include <string>

#include "platform/ui/ui.h"

namespace qmt {

// Dialog template 101 and its hosted view control, menu 201, bitmap 204 of
// the tool bar, accelerator table 245, the program's icon 225 and the
// difference list's icon 253.
inline constexpr int IDD_QMTCLIENT_DIALOG = 101;
inline constexpr int IDC_QMTVIEWCTL = 203;
inline constexpr int IDR_MAINMENU = 201;
inline constexpr int IDB_STYLEBAR = 204;
inline constexpr int IDI_MAINICON = 225;
inline constexpr int IDI_DIFFERENCES = 253;
// The colour of the client's icons (drawn in code).
inline constexpr COLORREF kClientIconColour = RGB(0, 84, 147);
inline constexpr int IDR_ACCELERATORS = 245;
// The control bars: the tool bar has the id of View Toolbar; the status bar
// and its nine panes. Control bars have ids from 0xE800 to 0xE8FF.
inline constexpr UINT kStatusBarId = 59393;
inline constexpr int kStatusPanes = 9;
inline constexpr UINT kFirstControlBarId = 0xE800;
inline constexpr UINT kLastControlBarId = 0xE8FF;

// Commands of menu 201 and the tool bar.
inline constexpr UINT ID_FILE_COMPRESS = 32769;
inline constexpr UINT ID_FILE_DECOMPRESS = 32770;
inline constexpr UINT ID_FILE_TEMPLATE_SAVE = 32771;
inline constexpr UINT ID_FILE_TEMPLATE_OPEN = 32772;
inline constexpr UINT ID_FILE_EXIT = 32774;
inline constexpr UINT ID_EDIT_COPYSETTINGS = 32775;
inline constexpr UINT ID_EDIT_CUSTOMIZE = 32776;
inline constexpr UINT ID_VIEW_DIFFERENCES = 32778;
inline constexpr UINT ID_VIEW_SETTINGGROUP = 32779;
inline constexpr UINT ID_ONLINE_READ_ALL = 32781;
inline constexpr UINT ID_ONLINE_READ_SELECTION = 32782;
inline constexpr UINT ID_ONLINE_WRITE_ALL = 32783;
inline constexpr UINT ID_ONLINE_WRITE_SELECTION = 32784;
inline constexpr UINT ID_ONLINE_COMPARE = 32785;
inline constexpr UINT ID_ONLINE_SETUP = 32786;
inline constexpr UINT ID_HELP_CONTENTS = 32787;
inline constexpr UINT ID_APP_ABOUT = 32788;
inline constexpr UINT ID_TOOLBAR_PRINT = 32789;
inline constexpr UINT ID_TOOLBAR_COMBO = 32790;
inline constexpr UINT ID_VIEW_REFRESH = 32792;
inline constexpr UINT ID_ONLINE_READOPTIONS = 32795;
inline constexpr UINT ID_FILE_SAVELATESTREAD = 32804;
inline constexpr UINT ID_EDIT_TERMINALOPTIONS = 32805;
inline constexpr UINT ID_EDIT_AMPERELEVEL = 32806;
inline constexpr UINT ID_EDIT_HEXMIRE = 32808;
inline constexpr UINT ID_EDIT_SYNCHRONIZATION = 32809;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_VIEW_TOOLBAR = 59392;

// String table entries.
inline constexpr int IDS_SOURCE_COMPONENT = 100;  // "QmtClient"
inline constexpr int IDS_LOG_FILE = 102;          // "qmtclient.log"
inline constexpr int IDS_COMBO_FONT = 109;        // "Arial"
inline constexpr int IDS_IMAGE_TERM = 113;        // "Term"
inline constexpr int IDS_IMAGE_CLOSED_FOLDER = 114;
inline constexpr int IDS_IMAGE_DOC = 115;
inline constexpr int IDS_IMAGE_SELECTED_TERM = 116;  // "Term"
inline constexpr int IDS_IMAGE_OPEN_FOLDER = 117;
inline constexpr int IDS_IMAGE_SELECTED_DOC = 118;
inline constexpr int IDS_DLGCOORDS = 119;            // registry value "DlgCoords"
inline constexpr int IDS_TOOLBARSTATUS = 32791;      // registry value "ToolbarStatus"
inline constexpr int IDS_IMAGE_SELECTED_SDOC = 32797;
inline constexpr int IDS_IMAGE_SDOC = 32798;
// Status pane 0 while another program changed the instance under the
// person's unsaved edits.
inline constexpr int IDS_CHANGED_ELSEWHERE = 32820;  // "Changed elsewhere: your unsaved edits are kept"
// Status pane 0 when the window's module server ended and no new one answers.
inline constexpr int IDS_MODULE_SERVER_ENDED = 32821;        // "The module server ended; no new one answers"
inline constexpr int IDS_MODULE_SERVER_ENDED_EDITS = 32822;  // "The module server ended: your edits are not saved"

// The text of a string table entry; empty (false) for an unknown id.
bool LoadClientString(int id, std::string* text);
std::string ClientString(int id);

// Menu 201 with its default English texts (a new menu bar the caller owns).
HMENU CreateMainMenu();
// Template 101, menu 201 and accelerator table 245 as resources of the
// program (LoadMenuA, LoadAcceleratorsA, DialogBoxParamA find them); once.
void RegisterClientResources();

}  // namespace qmt
