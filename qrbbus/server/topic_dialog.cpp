// The topic definition dialog (see topic_dialog.h).
#include "qrbbus/server/topic_dialog.h"

#include <cctype>
#include <cstring>

#include <strings.h>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/profile/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/bus_config.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/dialog_fields.h"
#include "platform/ui/dialog_state.h"

namespace qrbbus {

using tqv::ui::DialogState;
namespace {

struct TopicState {
  ConfigDialogs* dialogs;
  std::string name;
  bool isNew;
  TopicSettings settings;
};

std::string Selected(HWND combo) {
  LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return {};
  char text[64] = {};
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

void ShowTelephone(HWND dlg) {
  int show = Selected(GetDlgItem(dlg, kTopicInterface)) == "TAPI" ? SW_SHOW : SW_HIDE;
  ShowWindow(GetDlgItem(dlg, kTopicTelephoneLabel), show);
  ShowWindow(GetDlgItem(dlg, kTopicTelephone), show);
}

bool Fail(HWND dlg, const TopicState& s, const std::string& text, UINT icon, int focus) {
  return RefuseField(dlg, *s.dialogs, text, icon, focus);
}

bool Apply(HWND dlg, TopicState& s) {
  std::string name = s.name;
  if (s.isNew) {
    char text[40] = {};
    GetDlgItemTextA(dlg, kTopicName, text, sizeof text);
    name = text;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) return Fail(dlg, s, txt::kTopicFirstAlpha.text, MB_ICONEXCLAMATION, kTopicName);
    if (!std::isalpha(static_cast<unsigned char>(name[0])))
      return Fail(dlg, s, txt::kTopicFirstAlpha.text, MB_ICONSTOP, kTopicName);
    if (name.find_first_of("[]") != std::string::npos)
      return Fail(dlg, s, txt::kTopicBrackets.text, MB_ICONEXCLAMATION, kTopicName);
    std::string section = txt::kTopicSection.text;
    section.replace(section.find("%s"), 2, name);
    char probe[8] = {};
    if (GetPrivateProfileStringA(section.c_str(), txt::kKeyInterface.text, "", probe, sizeof probe,
                                 s.dialogs->config().configurationFile().c_str()) > 0) {
      std::string text = txt::kTopicExists.text;
      text.replace(text.find("%s"), 2, name);
      return Fail(dlg, s, text, MB_ICONEXCLAMATION, kTopicName);
    }
  }
  TopicSettings t = s.settings;
  t.interface = Selected(GetDlgItem(dlg, kTopicInterface));
  if (t.interface.empty()) return Fail(dlg, s, txt::kBadInterface.text, MB_ICONEXCLAMATION, kTopicInterface);
  long long slave = 0, interval = 0;
  if (!CheckedNumber(dlg, *s.dialogs, kTopicSlave, 1, 999, txt::kBadSlave.text, MB_ICONSTOP, slave)) return false;
  if (slave == 900) return Fail(dlg, s, txt::kBadSlave.text, MB_ICONSTOP, kTopicSlave);  // the broadcast address
  if (!CheckedNumber(dlg, *s.dialogs, kTopicUpdateInterval, 50, 86400000, txt::kBadUpdateInterval.text,
                     MB_ICONEXCLAMATION, interval)) {
    SendDlgItemMessageA(dlg, kTopicUpdateInterval, EM_SETSEL, 0, -1);
    return false;
  }
  // The field holds at most what the reader takes back: stored as shown.
  char phone[kConfigValueLength + 1] = {};
  GetDlgItemTextA(dlg, kTopicTelephone, phone, sizeof phone);
  t.telephoneNo = phone;
  t.slave = static_cast<int>(slave);
  t.updateInterval = static_cast<long>(interval);
  if (!s.dialogs->config().WriteTopic(name, t))
    return Fail(dlg, s, txt::kUnableToSave.text, MB_ICONEXCLAMATION, IDCANCEL);
  s.name = name;
  s.settings = t;
  return true;
}

INT_PTR TopicProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = DialogState<TopicState>(dlg, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextA(dlg, kTopicApplication, s->dialogs->driverName().c_str());
    SendDlgItemMessageA(dlg, kTopicName, EM_LIMITTEXT, 39, 0);
    SetDlgItemTextA(dlg, kTopicName, s->name.c_str());
    SendDlgItemMessageA(dlg, kTopicName, EM_SETREADONLY, s->isNew ? FALSE : TRUE, 0);
    HWND combo = GetDlgItem(dlg, kTopicInterface);
    for (const std::string& i : BusConfig::InterfaceList()) {
      LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i.c_str()));
      if (strcasecmp(i.c_str(), s->settings.interface.c_str()) == 0) SendMessageA(combo, CB_SETCURSEL, at, 0);
    }
    SendDlgItemMessageA(dlg, kTopicTelephone, EM_LIMITTEXT, kConfigValueLength, 0);
    SetDlgItemTextA(dlg, kTopicTelephone, s->settings.telephoneNo.c_str());
    SetDlgItemInt(dlg, kTopicSlave, static_cast<UINT>(s->settings.slave), TRUE);
    SetDlgItemTextA(dlg, kTopicUpdateInterval, std::to_string(s->settings.updateInterval).c_str());
    ShowTelephone(dlg);
    EnableWindow(GetDlgItem(dlg, IDOK), s->dialogs->allowed());
    ddekit::WWCenterDialog(dlg);
    SetFocus(GetDlgItem(dlg, s->isNew ? kTopicName : kTopicInterface));
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case kTopicInterface:
      if (HIWORD(wParam) == CBN_SELCHANGE) ShowTelephone(dlg);
      return TRUE;
    default:
      return DefinitionButton(dlg, LOWORD(wParam), *s->dialogs, [&] { return Apply(dlg, *s); }, kTopicHelp, 4000);
  }
}

}  // namespace

bool TopicDialog(HWND owner, ConfigDialogs& dialogs, const std::string& name, bool isNew) {
  TopicState state{&dialogs, name, isNew, {}};
  state.settings = isNew ? TopicSettings{} : dialogs.config().ReadTopic(name);
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTopicDialog), owner, &TopicProc,
                         reinterpret_cast<LPARAM>(&state)) == IDOK;
}

void RegisterTopicDialog() {
  DialogTemplate t;
  t.caption = txt::kTopicDefinition.text;
  t.style |= DS_MODALFRAME;
  t.cx = 200;
  t.cy = 130;
  auto label = [&](const char* text, int id, int y) {
    t.items.push_back(MakeDialogItem("Static", text, id, 0, 8, y + 2, 80, 10));
  };
  auto edit = [&](int id, int y) {
    t.items.push_back(MakeDialogItem("Edit", "", id, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 90, y, 100, 12));
  };
  label("Application Name:", -1, 8);
  t.items.push_back(MakeDialogItem("Static", "", kTopicApplication, 0, 90, 10, 100, 10));
  label("&Topic Name:", -1, 24);
  edit(kTopicName, 24);
  label("&Com Port:", -1, 40);
  t.items.push_back(
      MakeDialogItem("ComboBox", "", kTopicInterface, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 90, 40, 100, 80));
  label("Telephone &Number:", kTopicTelephoneLabel, 56);
  edit(kTopicTelephone, 56);
  label("&Slave Address:", -1, 72);
  edit(kTopicSlave, 72);
  label("&Update Interval:", -1, 88);
  edit(kTopicUpdateInterval, 88);
  t.items.push_back(MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 110, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 110, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "&Help", kTopicHelp, BS_PUSHBUTTON | WS_TABSTOP, 130, 110, 50, 14));
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(kTopicDialog), t);
}

}  // namespace qrbbus
