// The Interfaces and Topics commands, the selection callbacks and the
// interface definition dialog (see config_dialogs.h).
#include "qrbbus/server/config_dialogs.h"

#include <cstdlib>
#include <utility>

#include "outside/ddeserverkit/ddekit.h"
#include "platform/profile/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/server/dialog_fields.h"
#include "platform/ui/dialog_state.h"
#include "qrbbus/server/parameters_dialog.h"
#include "qrbbus/server/slave_dialog.h"
#include "qrbbus/server/topic_dialog.h"

namespace qrbbus {

using tqv::ui::DialogState;
namespace {

ConfigDialogs* g_active = nullptr;

constexpr const char* kBitRates[] = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
constexpr const char* kParities[] = {"None", "Odd", "Even", "Mark", "Space"};
constexpr const char* kRtsModes[] = {"Idle", "Enable", "Handshake", "Toggle"};

std::string Format(const char* format, const std::string& value) {
  std::string text = format;
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The section's name after its prefix word and the blanks that follow it.
std::string AfterPrefix(const std::string& section, size_t prefixWord) {
  size_t i = prefixWord;
  while (i < section.size() && section[i] == ' ') ++i;
  return section.substr(i);
}

struct InterfaceState {
  ConfigDialogs* dialogs;
  std::string name;
  InterfaceSettings settings;
};

bool Fail(HWND dlg, const ConfigDialogs& d, const char* text, UINT icon, int focus) {
  return RefuseField(dlg, d, text, icon, focus);
}

void FillInterface(HWND dlg, const InterfaceState& s) {
  const InterfaceSettings& v = s.settings;
  HWND rate = GetDlgItem(dlg, kIfBitRate);
  for (const char* r : kBitRates) {
    LRESULT at = SendMessageA(rate, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
    if (std::atol(r) == static_cast<long>(v.bitRate)) SendMessageA(rate, CB_SETCURSEL, at, 0);
  }
  CheckRadioButton(dlg, kIfData7, kIfData8, v.dataBits == 8 ? kIfData8 : kIfData7);
  CheckRadioButton(dlg, kIfStop1, kIfStop2, v.stopBits == 2 ? kIfStop2 : kIfStop1);
  HWND parity = GetDlgItem(dlg, kIfParity);
  for (const char* p : kParities) SendMessageA(parity, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
  if (v.parity <= kParitySpace) SendMessageA(parity, CB_SETCURSEL, v.parity, 0);
  HWND rts = GetDlgItem(dlg, kIfRts);
  for (const char* m : kRtsModes) SendMessageA(rts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m));
  if (v.rtsMode <= 3) SendMessageA(rts, CB_SETCURSEL, v.rtsMode, 0);
  CheckDlgButton(dlg, kIfChecksum, v.checksum ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemInt(dlg, kIfReplyTimeout, v.replyTimeout, FALSE);
  SetDlgItemInt(dlg, kIfRetries, static_cast<UINT>(v.retries), TRUE);
  SetDlgItemInt(dlg, kIfTimeSync, static_cast<UINT>(v.timeSyncRate), TRUE);
  CheckDlgButton(dlg, kIfSyncOnTimechange, v.syncOnTimechange ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dlg, kIfAlwaysReadEvents, v.alwaysReadEvents ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessageA(dlg, kIfEventFile, EM_LIMITTEXT, 259, 0);
  SetDlgItemTextA(dlg, kIfEventFile, v.eventFile.c_str());
  SetDlgItemInt(dlg, kIfEventUpdateRate, static_cast<UINT>(v.eventUpdateRate), TRUE);
  EnableWindow(GetDlgItem(dlg, kIfBrowse), FALSE);
  EnableWindow(GetDlgItem(dlg, IDOK), s.dialogs->allowed());
}

// The checks of OK in their order; on success the section is written.
bool ApplyInterface(HWND dlg, InterfaceState& s) {
  const ConfigDialogs& d = *s.dialogs;
  InterfaceSettings v = s.settings;
  LRESULT rate = SendDlgItemMessageA(dlg, kIfBitRate, CB_GETCURSEL, 0, 0);
  if (rate < 0 || rate >= 8) return Fail(dlg, d, txt::kBadBaudRate.text, MB_ICONSTOP, kIfBitRate);
  LRESULT parity = SendDlgItemMessageA(dlg, kIfParity, CB_GETCURSEL, 0, 0);
  if (parity < 0 || parity > kParitySpace) return Fail(dlg, d, txt::kBadParity.text, MB_ICONEXCLAMATION, kIfParity);
  LRESULT rts = SendDlgItemMessageA(dlg, kIfRts, CB_GETCURSEL, 0, 0);
  if (rts < 0 || rts > 3) return Fail(dlg, d, txt::kBadControlRts.text, MB_ICONEXCLAMATION, kIfRts);
  long long reply = 0, retries = 0, sync = 0, events = 0;
  // The whole range 100-60000: a larger time-out is not stored.
  if (!CheckedNumber(dlg, d, kIfReplyTimeout, 100, 60000, txt::kBadReplyTimeout.text, MB_ICONEXCLAMATION, reply) ||
      !CheckedNumber(dlg, d, kIfRetries, 0, 9, txt::kBadRetries.text, MB_ICONEXCLAMATION, retries) ||
      !CheckedNumber(dlg, d, kIfTimeSync, 0, 3600, txt::kBadTimeSyncRate.text, MB_ICONEXCLAMATION, sync) ||
      !CheckedNumber(dlg, d, kIfEventUpdateRate, 0, 60000, txt::kBadEventUpdateRate.text, MB_ICONEXCLAMATION,
                     events))
    return false;
  v.bitRate = static_cast<DWORD>(std::atol(kBitRates[rate]));
  v.dataBits = IsDlgButtonChecked(dlg, kIfData8) == BST_CHECKED ? 8 : 7;
  v.stopBits = IsDlgButtonChecked(dlg, kIfStop2) == BST_CHECKED ? 2 : 0;
  v.parity = static_cast<BYTE>(parity);
  v.rtsMode = static_cast<DWORD>(rts);
  v.checksum = IsDlgButtonChecked(dlg, kIfChecksum) == BST_CHECKED ? 1 : 0;
  v.replyTimeout = static_cast<DWORD>(reply);
  v.retries = static_cast<int>(retries);
  v.timeSyncRate = static_cast<int>(sync);
  v.syncOnTimechange = IsDlgButtonChecked(dlg, kIfSyncOnTimechange) == BST_CHECKED ? 1 : 0;
  v.alwaysReadEvents = IsDlgButtonChecked(dlg, kIfAlwaysReadEvents) == BST_CHECKED ? 1 : 0;
  char file[260] = {};
  GetDlgItemTextA(dlg, kIfEventFile, file, sizeof file);
  v.eventFile = file;
  v.eventUpdateRate = static_cast<int>(events);
  if (!s.dialogs->config().WriteInterface(s.name, v))
    return Fail(dlg, d, txt::kUnableToSave.text, MB_ICONEXCLAMATION, IDCANCEL);
  s.settings = v;
  return true;
}

INT_PTR InterfaceProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = DialogState<InterfaceState>(dlg, msg, lParam);
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dlg, Format(txt::kInterfaceDefinitionOf.text, s->name).c_str());
    FillInterface(dlg, *s);
    ddekit::WWCenterDialog(dlg);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    default:
      return DefinitionButton(dlg, LOWORD(wParam), *s->dialogs, [&] { return ApplyInterface(dlg, *s); }, kIfHelp, 2000);
  }
}

DialogTemplate InterfaceTemplate() {
  DialogTemplate t;
  t.caption = txt::kInterfaceDefinition.text;
  t.style |= DS_MODALFRAME;
  t.cx = 330;
  t.cy = 196;
  auto label = [&](const char* text, int x, int y, int cx) {
    t.items.push_back(MakeDialogItem("Static", text, -1, 0, x, y + 2, cx, 10));
  };
  auto combo = [&](int id, int x, int y) {
    t.items.push_back(MakeDialogItem("ComboBox", "", id, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, x, y, 70, 80));
  };
  auto edit = [&](int id, int x, int y, int cx) {
    t.items.push_back(MakeDialogItem("Edit", "", id, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, x, y, cx, 12));
  };
  auto check = [&](int id, const char* text, int y) {
    t.items.push_back(MakeDialogItem("Button", text, id, BS_AUTOCHECKBOX | WS_TABSTOP, 8, y, 130, 12));
  };
  label("&Bit rate (bits/s):", 8, 8, 80);
  combo(kIfBitRate, 90, 8);
  t.items.push_back(MakeDialogItem("Button", "Data bits", -1, BS_GROUPBOX, 8, 26, 64, 34));
  t.items.push_back(MakeDialogItem("Button", "&7", kIfData7, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 40, 24, 12));
  t.items.push_back(MakeDialogItem("Button", "&8", kIfData8, BS_AUTORADIOBUTTON, 40, 40, 24, 12));
  t.items.push_back(MakeDialogItem("Button", "Stop bits", -1, BS_GROUPBOX, 80, 26, 64, 34));
  t.items.push_back(MakeDialogItem("Button", "&1", kIfStop1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 86, 40, 24, 12));
  t.items.push_back(MakeDialogItem("Button", "&2", kIfStop2, BS_AUTORADIOBUTTON, 112, 40, 24, 12));
  label("&Parity generation:", 8, 66, 80);
  combo(kIfParity, 90, 66);
  label("R&TS Control:", 8, 84, 80);
  combo(kIfRts, 90, 84);
  check(kIfChecksum, "Generate &checksum:", 102);
  label("&Reply timeout (ms):", 172, 8, 100);
  edit(kIfReplyTimeout, 276, 8, 46);
  label("&Number of retries:", 172, 26, 100);
  edit(kIfRetries, 276, 26, 46);
  label("&Broadcast time each (s):", 172, 44, 100);
  edit(kIfTimeSync, 276, 44, 46);
  check(kIfSyncOnTimechange, "Broadcast on timechange:", 118);
  check(kIfAlwaysReadEvents, "Always read events:", 134);
  label("Store in &file:", 8, 150, 60);
  edit(kIfEventFile, 70, 150, 200);
  t.items.push_back(MakeDialogItem("Button", "&Browse", kIfBrowse, BS_PUSHBUTTON | WS_TABSTOP, 276, 149, 46, 14));
  label("Update &interval (ms):", 172, 62, 100);
  edit(kIfEventUpdateRate, 276, 62, 46);
  t.items.push_back(MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 80, 174, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 140, 174, 50, 14));
  t.items.push_back(MakeDialogItem("Button", "&Help", kIfHelp, BS_PUSHBUTTON | WS_TABSTOP, 200, 174, 50, 14));
  return t;
}

}  // namespace

ConfigDialogs::ConfigDialogs(BusConfig& config, std::string driverName)
    : config_(config), driverName_(std::move(driverName)) {
  g_active = this;
}

ConfigDialogs::~ConfigDialogs() {
  if (g_active == this) g_active = nullptr;
}

ConfigDialogs* ActiveConfigDialogs() { return g_active; }

void ConfigDialogs::SetAllowedFor(HWND owner, int topicsInUse) {
  allowed_ = topicsInUse == 0;
  if (!allowed_) ddekit::WWDisplayConfigNotAllow(owner, driverName_);
}

bool ConfigDialogs::Interfaces(HWND owner, int topicsInUse) {
  SetAllowedFor(owner, topicsInUse);
  interfaces_ = BusConfig::InterfaceList();
  if (interfaces_.empty()) {
    MessageBoxA(owner, txt::kNoPortsToConfigure.text, driverName_.c_str(), MB_OK | MB_ICONSTOP);
  } else if (interfaces_.size() == 1) {
    InterfaceDialog(owner, interfaces_.front());
  } else {
    ddekit::WWSelect(InterfaceSelection(owner));
  }
  return allowed_;
}

bool ConfigDialogs::Topics(HWND owner, int topicsInUse) {
  SetAllowedFor(owner, topicsInUse);
  ddekit::WWSelect(TopicSelection(owner, allowed_ ? 1 : 0));
  sections_[0].clear();  // the listing is over
  return allowed_;
}

void ConfigDialogs::InterfaceDialog(HWND owner, const std::string& name) {
  InterfaceState state{this, name, {}};
  config_.ReadInterface(name, state.settings);
  DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kInterfaceDialog), owner, &InterfaceProc,
                  reinterpret_cast<LPARAM>(&state));
}

ddekit::WWHANDLE ConfigDialogs::HeadInterface() {
  interfaces_ = BusConfig::InterfaceList();
  return interfaces_.empty() ? 0 : 1;
}

ddekit::WWHANDLE ConfigDialogs::NextInterface(ddekit::WWHANDLE h) const {
  return h > 0 && h < static_cast<ddekit::WWHANDLE>(interfaces_.size()) ? h + 1 : 0;
}

const char* ConfigDialogs::InterfaceName(ddekit::WWHANDLE h) {
  if (h <= 0 || h > static_cast<ddekit::WWHANDLE>(interfaces_.size())) return nullptr;
  const std::string& name = interfaces_[static_cast<size_t>(h - 1)];
  InterfaceSettings s;
  bool configured = config_.ReadInterface(name, s);
  nameText_ = Format(configured ? txt::kInterfaceConfigured.text : txt::kInterfaceNotConfigured.text, name);
  return nameText_.c_str();
}

void ConfigDialogs::ModifyInterface(HWND owner, ddekit::WWHANDLE h) {
  bool known = h > 0 && h <= static_cast<ddekit::WWHANDLE>(interfaces_.size());
  InterfaceDialog(owner, known ? interfaces_[static_cast<size_t>(h - 1)] : std::string("|"));
}

ddekit::WWHANDLE ConfigDialogs::HeadSection(bool slaves) {
  std::vector<std::string>& list = sections_[slaves ? 1 : 0];
  const std::string& file = slaves ? config_.pointerFile() : config_.configurationFile();
  list.clear();
  for (std::string& s : BusConfig::SectionsWithPrefix(file, slaves ? "Slave " : "Topic ")) {
    // Slave types need a name after the prefix.
    if (slaves && AfterPrefix(s, 5).empty()) continue;
    list.push_back(std::move(s));
  }
  return list.empty() ? 0 : 1;
}

ddekit::WWHANDLE ConfigDialogs::NextSection(bool slaves, ddekit::WWHANDLE h) const {
  const std::vector<std::string>& list = sections_[slaves ? 1 : 0];
  return h > 0 && h < static_cast<ddekit::WWHANDLE>(list.size()) ? h + 1 : 0;
}

bool ConfigDialogs::SectionName(bool slaves, ddekit::WWHANDLE h, std::string& name) const {
  const std::vector<std::string>& list = sections_[slaves ? 1 : 0];
  if (h <= 0 || h > static_cast<ddekit::WWHANDLE>(list.size())) return false;
  name = AfterPrefix(list[static_cast<size_t>(h - 1)], 5);
  return true;
}

const char* ConfigDialogs::SectionNameText(bool slaves, ddekit::WWHANDLE h) {
  std::string name;
  if (!SectionName(slaves, h, name)) return slaves ? nullptr : "???";
  nameText_ = name;
  return nameText_.c_str();
}

void ConfigDialogs::DeleteSection(HWND owner, bool slaves, ddekit::WWHANDLE h) {
  const std::string& file = slaves ? config_.pointerFile() : config_.configurationFile();
  std::string name;
  if (!SectionName(slaves, h, name)) {
    ddekit::WWDisplayErrorReading(owner, driverName_, file);
    return;
  }
  std::string section = Format(slaves ? txt::kSlaveSection.text : txt::kTopicSection.text, name);
  WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str());
}

void ConfigDialogs::ModifySection(HWND owner, bool slaves, ddekit::WWHANDLE h, BOOL flag) {
  const std::string& file = slaves ? config_.pointerFile() : config_.configurationFile();
  std::string name;
  if (!SectionName(slaves, h, name)) {
    ddekit::WWDisplayErrorReading(owner, driverName_, file);
    return;
  }
  allowed_ = flag != 0;
  if (slaves)
    SlaveDialog(owner, *this, name, false);
  else
    TopicDialog(owner, *this, name, false);
}

// --- The callbacks ------------------------------------------------------------

ddekit::WWHANDLE GetHeadInterface() { return g_active ? g_active->HeadInterface() : 0; }
ddekit::WWHANDLE GetNextInterface(ddekit::WWHANDLE h) { return g_active ? g_active->NextInterface(h) : 0; }
const char* GetInterfaceName(ddekit::WWHANDLE h) { return g_active ? g_active->InterfaceName(h) : nullptr; }
void AddInterface(HWND owner) {
  MessageBoxA(owner, txt::kCannotAddInterfaces.text, g_active ? g_active->driverName().c_str() : "",
              MB_OK | MB_ICONSTOP);
}
void ModifyInterface(HWND owner, ddekit::WWHANDLE h, BOOL) {
  if (g_active) g_active->ModifyInterface(owner, h);
}
void DeleteInterface(HWND owner, ddekit::WWHANDLE) {
  MessageBoxA(owner, txt::kCannotRemoveInterfaces.text, g_active ? g_active->driverName().c_str() : "",
              MB_OK | MB_ICONSTOP);
}
ddekit::WWHANDLE GetHeadTopic() { return g_active ? g_active->HeadSection(false) : 0; }
ddekit::WWHANDLE GetNextTopic(ddekit::WWHANDLE h) { return g_active ? g_active->NextSection(false, h) : 0; }
const char* GetTopicName(ddekit::WWHANDLE h) { return g_active ? g_active->SectionNameText(false, h) : "???"; }
void AddTopic(HWND owner) {
  if (g_active) TopicDialog(owner, *g_active, "", true);
}
void ModifyTopic(HWND owner, ddekit::WWHANDLE h, BOOL flag) {
  if (g_active) g_active->ModifySection(owner, false, h, flag);
}
void DeleteTopic(HWND owner, ddekit::WWHANDLE h) {
  if (g_active) g_active->DeleteSection(owner, false, h);
}
ddekit::WWHANDLE GetHeadSlave() { return g_active ? g_active->HeadSection(true) : 0; }
ddekit::WWHANDLE GetNextSlave(ddekit::WWHANDLE h) { return g_active ? g_active->NextSection(true, h) : 0; }
const char* GetSlaveName(ddekit::WWHANDLE h) { return g_active ? g_active->SectionNameText(true, h) : nullptr; }
void AddSlave(HWND owner) {
  if (g_active) SlaveDialog(owner, *g_active, "", true);
}
void ModifySlave(HWND owner, ddekit::WWHANDLE h, BOOL flag) {
  if (g_active) g_active->ModifySection(owner, true, h, flag);
}
void DeleteSlave(HWND owner, ddekit::WWHANDLE h) {
  if (g_active) g_active->DeleteSection(owner, true, h);
}

ddekit::WWSelectRecord InterfaceSelection(HWND owner) {
  ddekit::WWSelectRecord r;
  r.owner = owner;
  r.caption = txt::kInterfaceDefinition.text;
  r.listLabel = txt::kInterfacesLabel.text;
  r.getHead = &GetHeadInterface;
  r.getNext = &GetNextInterface;
  r.getName = &GetInterfaceName;
  r.add = &AddInterface;
  r.modify = &ModifyInterface;
  r.remove = &DeleteInterface;
  r.flag = 0;
  return r;
}

ddekit::WWSelectRecord TopicSelection(HWND owner, BOOL allowed) {
  ddekit::WWSelectRecord r;
  r.owner = owner;
  r.caption = txt::kTopicDefinition.text;
  r.listLabel = txt::kTopicsLabel.text;
  r.getHead = &GetHeadTopic;
  r.getNext = &GetNextTopic;
  r.getName = &GetTopicName;
  r.add = &AddTopic;
  r.modify = &ModifyTopic;
  r.remove = &DeleteTopic;
  r.flag = allowed;
  r.deleteQuestion = txt::kReallyDeleteTopic.text;
  return r;
}

ddekit::WWSelectRecord SlaveSelection(HWND owner, BOOL allowed) {
  ddekit::WWSelectRecord r;
  r.owner = owner;
  r.caption = txt::kSlaveDefinition.text;
  r.listLabel = txt::kSlaveTypesLabel.text;
  r.getHead = &GetHeadSlave;
  r.getNext = &GetNextSlave;
  r.getName = &GetSlaveName;
  r.add = &AddSlave;
  r.modify = &ModifySlave;
  r.remove = &DeleteSlave;
  r.flag = allowed;
  r.deleteQuestion = txt::kReallyDeleteSlaveType.text;
  return r;
}

void RegisterConfigDialogs() {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(kInterfaceDialog), InterfaceTemplate());
  RegisterTopicDialog();
  RegisterSlaveDialog();
  RegisterParametersDialog();
}

}  // namespace qrbbus
