// The message map of the parameter setting window: every command of menu
// 201, the tool bar and the keys, by command id, to the dialog's handler.
// A command whose handler is not there yet has an entry without one (the
// handler's name beside it); it is taken and does nothing. A handler is a
// member of CQmtDialog in the source file of its theme (QmtDialog.h lists
// them); plugging it in is filling its entry here.
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"

namespace qmt {

namespace {

using CommandHandler = void (*)(CQmtDialog&);
struct CommandEntry {
  UINT id;
  CommandHandler handler;
};
constexpr CommandEntry kCommandMap[] = {
    {ID_FILE_EXIT, [](CQmtDialog& d) { d.OnFileExit(); }},
    {ID_TOOLBAR_PRINT, [](CQmtDialog& d) { d.OnToolbarPrint(); }},
    {ID_FILE_SAVE, [](CQmtDialog& d) { d.OnFileSave(); }},
    {ID_FILE_PRINT, [](CQmtDialog& d) { d.OnFilePrint(); }},
    {ID_APP_ABOUT, nullptr},                        // OnAppAbout
    {ID_VIEW_TOOLBAR, nullptr},                     // OnViewToolbar
    {ID_EDIT_COPYSETTINGS, nullptr},                // OnEditCopysettings
    {ID_EDIT_CUSTOMIZE, nullptr},                   // OnEditCustomize
    {ID_EDIT_TERMINALOPTIONS, nullptr},             // OnEditTerminalOptions
    {ID_FILE_COMPRESS, nullptr},                    // OnFileCompress
    {ID_FILE_DECOMPRESS, nullptr},                  // OnFileDecompress
    {ID_FILE_TEMPLATE_OPEN, nullptr},               // OnFileTemplateOpen
    {ID_FILE_TEMPLATE_SAVE, nullptr},               // OnFileTemplateSave
    {ID_ONLINE_COMPARE, nullptr},                   // OnOnlineComparewithterminal
    {ID_ONLINE_READ_ALL, nullptr},                  // OnOnlineReadFromTerminalAll
    {ID_ONLINE_READ_SELECTION, nullptr},            // OnOnlineReadFromTerminalSelection
    {ID_ONLINE_SETUP, nullptr},                     // OnOnlineSetup
    {ID_ONLINE_WRITE_ALL, nullptr},                 // OnOnlineWriteToTerminalAll
    {ID_ONLINE_WRITE_SELECTION, nullptr},           // OnOnlineWriteToTerminalSelection
    {ID_VIEW_DIFFERENCES, nullptr},                 // OnViewDifferences
    {ID_VIEW_SETTINGGROUP, nullptr},                // OnViewSettinggroup
    {ID_VIEW_REFRESH, [](CQmtDialog& d) { d.OnViewRefresh(); }},
    {ID_ONLINE_READOPTIONS, nullptr},               // OnOnlineReadoptions
    {ID_HELP_CONTENTS, nullptr},                    // OnHelpContentsandindex
    {ID_FILE_SAVELATESTREAD, [](CQmtDialog& d) { d.OnFileSavelatestread(); }},
    {ID_EDIT_AMPERELEVEL, [](CQmtDialog& d) { d.OnEditAmperelevel(); }},
    {ID_EDIT_HEXMIRE, [](CQmtDialog& d) { d.OnEditHexmire(); }},
    {ID_EDIT_SYNCHRONIZATION, [](CQmtDialog& d) { d.OnEditSynchronization(); }},
};
// The setting-group combo's selection change.
constexpr CommandHandler kSettingGroupChanged = nullptr;  // OnToolbarCombo

}  // namespace

bool CQmtDialog::OnCommand(UINT id, UINT code) {
  // Enter and Escape reach the dialog as IDOK and IDCANCEL.
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  if (id == ID_TOOLBAR_COMBO) {
    if (code != CBN_SELCHANGE) return false;
    if (kSettingGroupChanged) kSettingGroupChanged(*this);
    return true;
  }
  for (const CommandEntry& e : kCommandMap) {
    if (e.id != id) continue;
    if (e.handler) e.handler(*this);
    return true;
  }
  return false;
}

}  // namespace qmt
