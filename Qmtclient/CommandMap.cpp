// The message map of the parameter setting window: every command of menu
// 201, the tool bar and the keys, by command id, to the dialog's handler.
// A handler is a member of CQmtDialog in the source file of its theme
// (QmtDialog.h lists them); an entry without one is taken and does nothing.
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "platform/text/codepage.h"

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
    {ID_APP_ABOUT, [](CQmtDialog& d) { d.OnAppAbout(); }},
    {ID_VIEW_TOOLBAR, [](CQmtDialog& d) { d.OnViewToolbar(); }},
    {ID_EDIT_COPYSETTINGS, [](CQmtDialog& d) { d.OnEditCopysettings(); }},
    {ID_EDIT_CUSTOMIZE, [](CQmtDialog& d) { d.OnEditCustomize(); }},
    {ID_EDIT_TERMINALOPTIONS, [](CQmtDialog& d) { d.OnEditTerminalOptions(); }},
    {ID_FILE_COMPRESS, [](CQmtDialog& d) { d.OnFileCompress(); }},
    {ID_FILE_DECOMPRESS, [](CQmtDialog& d) { d.OnFileDecompress(); }},
    {ID_FILE_TEMPLATE_OPEN, [](CQmtDialog& d) { d.OnFileTemplateOpen(); }},
    {ID_FILE_TEMPLATE_SAVE, [](CQmtDialog& d) { d.OnFileTemplateSave(); }},
    {ID_ONLINE_COMPARE, [](CQmtDialog& d) { d.OnOnlineComparewithterminal(); }},
    {ID_ONLINE_READ_ALL, [](CQmtDialog& d) { d.OnOnlineReadFromTerminalAll(); }},
    {ID_ONLINE_READ_SELECTION, [](CQmtDialog& d) { d.OnOnlineReadFromTerminalSelection(); }},
    {ID_ONLINE_SETUP, [](CQmtDialog& d) { d.OnOnlineSetup(); }},
    {ID_ONLINE_WRITE_ALL, [](CQmtDialog& d) { d.OnOnlineWriteToTerminalAll(); }},
    {ID_ONLINE_WRITE_SELECTION, [](CQmtDialog& d) { d.OnOnlineWriteToTerminalSelection(); }},
    {ID_VIEW_DIFFERENCES, [](CQmtDialog& d) { d.OnViewDifferences(); }},
    {ID_VIEW_SETTINGGROUP, [](CQmtDialog& d) { d.OnViewSettinggroup(); }},
    {ID_VIEW_REFRESH, [](CQmtDialog& d) { d.OnViewRefresh(); }},
    {ID_ONLINE_READOPTIONS, [](CQmtDialog& d) { d.OnOnlineReadoptions(); }},
    {ID_HELP_CONTENTS, [](CQmtDialog& d) { d.OnHelpContentsandindex(); }},
    {ID_FILE_SAVELATESTREAD, [](CQmtDialog& d) { d.OnFileSavelatestread(); }},
    {ID_EDIT_AMPERELEVEL, [](CQmtDialog& d) { d.OnEditAmperelevel(); }},
    {ID_EDIT_HEXMIRE, [](CQmtDialog& d) { d.OnEditHexmire(); }},
    {ID_EDIT_SYNCHRONIZATION, [](CQmtDialog& d) { d.OnEditSynchronization(); }},
};
// The setting-group combo's selection change.
constexpr CommandHandler kSettingGroupChanged = [](CQmtDialog& d) { d.OnToolbarCombo(); };

}  // namespace

bool CQmtDialog::OnCommand(UINT id, UINT code) {
  // The window's activation leaves a running command alone.
  Running running(*this);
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
    // The group shown stays while a field refuses its value.
    if (!FieldAllowsCommand()) {
      ShowCurrentSettingGroup();
      return true;
    }
    kSettingGroupChanged(*this);
    return true;
  }
  for (const CommandEntry& e : kCommandMap) {
    if (e.id != id) continue;
    if (!FieldAllowsCommand()) return true;
    // A command may reach the module; File Exit closes even without one.
    if (!BindModuleServerAgain() && id != ID_FILE_EXIT) return true;
    if (e.handler) e.handler(*this);
    return true;
  }
  return false;
}

bool CQmtDialog::FieldAllowsCommand() {
  // A menu pick, a tool bar button or a key leaves the focus where it was:
  // in a field of the view, the command is a way out of that field, and the
  // field's check runs first (its box, then the focus back in the field).
  tqv::ui::HostedControl* view = View();
  HWND focus = GetFocus();
  if (!view || !focus || !IsChild(view->Window(), focus)) return true;
  char cls[16] = {};
  GetClassNameA(focus, cls, sizeof cls);
  if (!tqv::text::EqualsNoCase(cls, "Edit")) return true;
  return ValuesValid();
}

}  // namespace qmt
