// The server parameters dialog (see parameters_dialog.h).
#include "qrbbus/server/parameters_dialog.h"

#include <string>

#include <strings.h>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/dialog_fields.h"
#include "platform/ui/dialog_state.h"

namespace qrbbus {

using tqv::ui::DialogState;
namespace {

struct ParametersState {
  ConfigDialogs* dialogs;
  bool serviceMode;
  ServerParameters params;
};

// The folder of a path: cut back to its last backslash, "/" or ":".
std::string FolderOf(const std::string& path) {
  auto at = path.find_last_of("\\/:");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

bool Fail(HWND dlg, const ParametersState& s, const char* text, UINT icon, int focus) {
  return RefuseField(dlg, *s.dialogs, text, icon, focus);
}

bool Apply(HWND dlg, ParametersState& s) {
  BusConfig& config = s.dialogs->config();
  long long tick = 0;
  if (!CheckedNumber(dlg, *s.dialogs, kParProtocolTimer, 10, 250, txt::kBadProtocolTimer.text, MB_ICONSTOP, tick))
    return false;
  ServerParameters p = s.params;
  p.protocolTimer = static_cast<int>(tick);
  p.validDataTimeout = IsDlgButtonChecked(dlg, kParNetDde) == BST_CHECKED ? 1 : 60000;
  p.writeRetryIndefinately = IsDlgButtonChecked(dlg, kParWriteRetry) == BST_CHECKED ? 1 : 0;
  char folderText[144] = {};
  GetDlgItemTextA(dlg, kParFolder, folderText, sizeof folderText);
  std::string folder = folderText;
  while (!folder.empty() && folder.back() == ' ') folder.pop_back();
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (!tqv::fs::IsFolder(folder))
    return Fail(dlg, s, txt::kBadDirectory.text, MB_ICONSTOP, kParFolder);
  std::string target = folder + "\\QRBBUS.ini";
  std::string current = config.configurationFile();
  if (strcasecmp(target.c_str(), current.c_str()) != 0) {
    // A copy asked for and not made moves nothing: the server would go on
    // from whatever file is there, not the configuration the person copied.
    if (tqv::fs::Exists(current) &&
        MessageBoxA(dlg, txt::kCopyConfiguration.text, s.dialogs->driverName().c_str(),
                    MB_YESNO | MB_ICONQUESTION) == IDYES &&
        !CopyFileA(current.c_str(), target.c_str(), FALSE))
      return Fail(dlg, s, txt::kUnableToSave.text, MB_ICONEXCLAMATION, kParFolder);
    config.SetConfigurationFile(target);
  }
  if (!config.WriteServerParameters(p)) return Fail(dlg, s, txt::kUnableToSave.text, MB_ICONEXCLAMATION, IDCANCEL);
  s.params = p;
  if (!s.serviceMode)
    MessageBoxA(dlg, txt::kChangesApplied.text, s.dialogs->driverName().c_str(), MB_OK | MB_ICONEXCLAMATION);
  return true;
}

INT_PTR ParametersProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = DialogState<ParametersState>(dlg, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetDlgItemInt(dlg, kParProtocolTimer, static_cast<UINT>(s->params.protocolTimer), TRUE);
    CheckDlgButton(dlg, kParNetDde, s->params.validDataTimeout == 1 ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageA(dlg, kParFolder, EM_LIMITTEXT, 143, 0);
    SetDlgItemTextA(dlg, kParFolder, FolderOf(s->dialogs->config().configurationFile()).c_str());
    CheckDlgButton(dlg, kParWriteRetry, s->params.writeRetryIndefinately ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dlg, IDOK), s->dialogs->allowed());
    ddekit::WWCenterDialog(dlg);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    default:
      return DefinitionButton(dlg, LOWORD(wParam), *s->dialogs, [&] { return Apply(dlg, *s); }, kParHelp, 1000);
  }
}

}  // namespace

bool ParametersDialog(HWND owner, ConfigDialogs& dialogs, bool serviceMode) {
  ParametersState state{&dialogs, serviceMode, dialogs.config().ReadServerParameters()};
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kParametersDialog), owner, &ParametersProc,
                         reinterpret_cast<LPARAM>(&state)) == IDOK;
}

void RegisterParametersDialog() {
  DialogTemplate t;
  t.caption = txt::kServerParametersCaption.text;
  t.style |= DS_MODALFRAME;
  t.cx = 250;
  t.cy = 110;
  t.items.push_back(MakeDialogItem("Static", "&Protocol Timer Tick:", -1, 0, 8, 10, 110, 10));
  t.items.push_back(MakeDialogItem("Edit", "", kParProtocolTimer, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 120, 8,
                                   40, 12));
  t.items.push_back(MakeDialogItem("Button", "&NetDDE being used", kParNetDde, BS_AUTOCHECKBOX | WS_TABSTOP, 8, 26,
                                   150, 12));
  t.items.push_back(MakeDialogItem("Static", "&Configuration File Directory:", -1, 0, 8, 44, 120, 10));
  t.items.push_back(MakeDialogItem("Edit", "", kParFolder, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 56, 234, 12));
  t.items.push_back(MakeDialogItem("Button", "Retry Failed Write Messages Indefinately", kParWriteRetry,
                                   BS_AUTOCHECKBOX | WS_TABSTOP, 8, 72, 234, 12));
  t.items.push_back(MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 90, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 100, 90, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "&Help", kParHelp, BS_PUSHBUTTON | WS_TABSTOP, 160, 90, 50, 14));
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(kParametersDialog), t);
}

}  // namespace qrbbus
