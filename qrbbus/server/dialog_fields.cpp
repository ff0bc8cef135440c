// Reading and checking the fields of the definition dialogs.
#include "qrbbus/server/dialog_fields.h"

#include <cstdlib>

#include "platform/ui/help.h"
#include "platform/ui/ui.h"
#include "qrbbus/server/config_dialogs.h"

namespace qrbbus {
namespace {

// A whole number from an edit; false when the text is none.
bool ReadNumber(HWND dlg, int id, long long& value) {
  char text[64] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  while (end && *end == ' ') ++end;
  return end != text && end && *end == '\0';
}

}  // namespace

bool RefuseField(HWND dlg, const ConfigDialogs& dialogs, const std::string& text, UINT icon, int focus) {
  MessageBoxA(dlg, text.c_str(), dialogs.driverName().c_str(), MB_OK | icon);
  SetFocus(GetDlgItem(dlg, focus));
  return false;
}

bool CheckedNumber(HWND dlg, const ConfigDialogs& dialogs, int id, long long low, long long high,
                   const std::string& text, UINT icon, long long& value) {
  if (ReadNumber(dlg, id, value) && value >= low && value <= high) return true;
  return RefuseField(dlg, dialogs, text, icon, id);
}

bool DefinitionButton(HWND dlg, int id, const ConfigDialogs& dialogs, const std::function<bool()>& apply,
                      int helpId, DWORD helpContext) {
  if (id == IDOK) {
    if (dialogs.allowed() && apply()) EndDialog(dlg, IDOK);
  } else if (id == IDCANCEL) {
    EndDialog(dlg, IDCANCEL);
  } else if (helpId != 0 && id == helpId) {
    HtmlHelpA(dlg, "QRBBUS.HLP", HH_HELP_CONTEXT, helpContext);
  } else {
    return false;
  }
  return true;
}

}  // namespace qrbbus
