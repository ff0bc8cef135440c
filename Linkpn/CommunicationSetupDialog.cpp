/*
 * Runs the communication setup dialog. OnInitDialog fills the protocol combo from
 * supportedProtocols and the connection combo from the chosen protocol's connection list. The code
 * of each row is kept in protocolCodes_ and connectionCodes_, so a selection index maps back to a
 * code. Selection changes write selectedProtocol and currentConnection straight into the shared
 * settings. Configure opens the matching QRB, modem or Trimora dialog on those same settings, and
 * Ctrl+D, caught by the pre-translate hook, opens the developer setup. Only the unlock check box
 * is kept aside until the caller reads it after OK.
 */
#include "Linkpn/CommunicationSetupDialog.h"

#include "Linkpn/DialogTemplates.h"
#include "Linkpn/ProtocolDialogs.h"
#include "platform/text/codepage.h"

namespace linkpane {

namespace {

constexpr int kProtocolList = 204;
constexpr int kConnectionList = 206;
constexpr int kConfigure = 205;
constexpr int kUnlock = 261;
constexpr WPARAM kCtrlD = 4;

std::string Ansi(std::u16string_view text) { return tqv::text::WideToAnsi(text); }

// An unknown protocol code still gets a row, so row indices stay aligned with protocolCodes_.
std::string ProtocolEntry(long code) {
  if (auto name = ProtocolName(code)) return Ansi(*name);
  return "Communication Not available";
}

std::string ConnectionEntry(long code, ILanguageServer* texts) {
  // Direct and Modem show the server's texts 906 and 907; the other known codes show their table
  // names.
  switch (code) {
    case kConnectionDirect: return ServerText(texts, 906);
    case kConnectionModem: return ServerText(texts, 907);
    case kUnknownCode: return "Connection Not available";
  }
  if (auto name = ConnectionName(code)) return Ansi(*name);
  return "Connection Not available";
}

// As the C library prints a text that may be missing.
std::string LogText(const Text& text) { return text ? Ansi(*text) : "(null)"; }

}  // namespace

std::vector<std::u16string> SplitList(const Text& list) {
  std::vector<std::u16string> parts;
  // An absent list counts as an empty one, so it still gives one empty part. For example,
  // "Direct;Modem" gives "Direct" and "Modem", and "Direct;" gives "Direct" and "".
  const std::u16string text = list.value_or(u"");
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u';', start);
    // end - start is the part's length; npos takes the rest of the text.
    parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return parts;
}

CommunicationSetupDialog::CommunicationSetupDialog(CommSettings& settings, ILanguageServer* texts)
    : settings_(settings),
      texts_(texts),
      accessRight_(settings.general.accessRight),
      unlock_(settings.general.unlockRequest) {}

// With no owner window, the dialog is top-level.
INT_PTR CommunicationSetupDialog::Show() { return DoModal(SetupDialogTemplate(), nullptr); }

void CommunicationSetupDialog::FillProtocols() {
  // The code list is rebuilt together with the combo, so each index keeps matching its row.
  protocolCodes_.clear();
  SendDlgItemMessageA(hwnd_, kProtocolList, CB_RESETCONTENT, 0, 0);
  // Moru as the selected protocol shows only Moru, whatever supportedProtocols holds.
  if (settings_.general.selectedProtocol == kProtocolMoru) {
    ComboAdd(hwnd_, kProtocolList, "Moru");
    protocolCodes_.push_back(kProtocolMoru);
    ComboSelect(hwnd_, kProtocolList, 0);
    return;
  }
  const auto parts = SplitList(settings_.general.supportedProtocols);
  // With one supported protocol, that row is selected even when it differs from selectedProtocol,
  // which is left unchanged. With more, the row matching selectedProtocol is selected, or none
  // (-1). For example, "QRB;LON" with selectedProtocol 2 selects row 1.
  int selected = parts.size() == 1 ? 0 : -1;
  for (size_t i = 0; i < parts.size(); ++i) {
    const long code = ProtocolCode(parts[i]);
    ComboAdd(hwnd_, kProtocolList, ProtocolEntry(code));
    protocolCodes_.push_back(code);
    if (parts.size() > 1 && code == settings_.general.selectedProtocol) selected = int(i);
  }
  ComboSelect(hwnd_, kProtocolList, selected);
}

void CommunicationSetupDialog::FillConnections(long protocol) {
  connectionCodes_.clear();
  SendDlgItemMessageA(hwnd_, kConnectionList, CB_RESETCONTENT, 0, 0);
  const Text* list = nullptr;
  long groupConnection = 0;
  // Only QRB and LON have a connection list; an unknown protocol leaves the combo empty and
  // currentConnection unchanged.
  switch (protocol) {
    case kProtocolQRB:
      log_.Line("Selected protocol is QRB");
      list = &settings_.qrb.connectionList;
      groupConnection = settings_.qrb.connection;
      break;
    case kProtocolLON:
      log_.Line("Selected protocol is LON");
      list = &settings_.lon.connectionList;
      groupConnection = settings_.lon.connection;
      break;
    case kProtocolMoru:
      log_.Line("Selected protocol is Moru");
      ComboAdd(hwnd_, kConnectionList, "Moru");
      connectionCodes_.push_back(kConnectionMoru);
      ComboSelect(hwnd_, kConnectionList, 0);
      // Moru has one fixed connection and sets currentConnection without consulting any group.
      settings_.general.currentConnection = kConnectionMoru;
      return;
    default:
      return;
  }
  const auto parts = SplitList(*list);
  for (const auto& part : parts) {
    const long code = ConnectionCode(part);
    ComboAdd(hwnd_, kConnectionList, ConnectionEntry(code, texts_));
    connectionCodes_.push_back(code);
  }
  // A single entry is selected and becomes currentConnection, even when its code is kUnknownCode.
  if (parts.size() == 1) {
    ComboSelect(hwnd_, kConnectionList, 0);
    settings_.general.currentConnection = connectionCodes_[0];
    return;
  }
  int selected = -1;
  // With several entries, the group's stored connection picks the row (the last match wins). When
  // none matches, nothing is selected and currentConnection keeps its previous value.
  for (size_t i = 0; i < connectionCodes_.size(); ++i)
    if (connectionCodes_[i] == groupConnection) selected = int(i);
  ComboSelect(hwnd_, kConnectionList, selected);
  if (selected >= 0) settings_.general.currentConnection = groupConnection;
}

BOOL CommunicationSetupDialog::OnInitDialog() {
  tqv::ui::DialogHooks hooks;
  // This hook is the only path by which PreTranslate, and with it Ctrl+D, is reached.
  hooks.preTranslate = [this](MSG* msg) { return PreTranslate(msg); };
  tqv::ui::SetDialogHooks(hwnd_, std::move(hooks));

  // Protocols are filled first; FillConnections then reads selectedProtocol, which FillProtocols
  // never changes.
  FillProtocols();
  log_.Line("QRBConnections:= " + LogText(settings_.qrb.connectionList));
  log_.Line("LONConnections:= " + LogText(settings_.lon.connectionList));
  FillConnections(settings_.general.selectedProtocol);
  SetForegroundWindow(hwnd_);
  // Only the exact text "True" checks the box; an absent or any other text leaves it unchecked.
  CheckDlgButton(hwnd_, kUnlock, unlock_ && *unlock_ == u"True" ? BST_CHECKED : BST_UNCHECKED);
  if (accessRight_ == 0) {
    // Texts 900, 904 and 905 form the message, and 901 is its caption.
    const std::string text = ServerText(texts_, 900) + "\n" + ServerText(texts_, 904) + "\n" + ServerText(texts_, 905);
    MessageBoxA(hwnd_, text.c_str(), ServerText(texts_, 901).c_str(), MB_OK);
    // The settings are shown only; asking the terminal to unlock, the
    // settings dialogs (whose fields are disabled in turn) and the
    // developer setup stay usable.
    EnableControls(hwnd_, {kProtocolList, kConnectionList}, false);
  }
  // The title is text 2501; each pair gives a control id and the number of its text.
  ApplyTexts(hwnd_, texts_, 2501,
             {{203, 2512}, {260, 2510}, {259, 2511}, {kConfigure, 2513}, {IDOK, 2580}, {IDCANCEL, 2581}, {3, 2582}});
  // Configure... (its text by number marks none) takes a letter of its own,
  // so Alt and it open the settings of the connection.
  tqv::ui::MarkFreeDialogLetters(hwnd_, {kConfigure});
  return TRUE;
}

void CommunicationSetupDialog::OnProtocolChanged() {
  // With one row or none, there is nothing to switch to.
  if (ComboCount(hwnd_, kProtocolList) <= 1) return;
  const int i = ComboSelection(hwnd_, kProtocolList);
  // This rejects CB_ERR (-1) and any index beyond the recorded codes.
  if (i < 0 || i >= int(protocolCodes_.size())) return;
  const long code = protocolCodes_[i];
  // A row with an unknown code, shown as "Communication Not available", never becomes
  // selectedProtocol.
  if (code != kProtocolQRB && code != kProtocolLON && code != kProtocolMoru) return;
  settings_.general.selectedProtocol = code;
  // The connections of the chosen protocol, as on opening: another
  // protocol's connection cannot be handed back with it.
  FillConnections(code);
}

void CommunicationSetupDialog::OnConnectionChanged() {
  const int i = ComboSelection(hwnd_, kConnectionList);
  if (i < 0 || i >= int(connectionCodes_.size())) return;
  const long code = connectionCodes_[i];
  // Only codes 10 to 15 are taken, so choosing an unknown (-1) row leaves currentConnection as it
  // was.
  if (code >= kConnectionDirect && code <= kConnectionMoru) settings_.general.currentConnection = code;
}

void CommunicationSetupDialog::OnConfigure() {
  // Both port dialogs are built before the choice is made, whichever one is shown; each edits its
  // own group of settings_.
  PortSetupDialog qrb(settings_.qrb, accessRight_, texts_);
  PortSetupDialog modem(settings_.modem, accessRight_, texts_);
  const long protocol = settings_.general.selectedProtocol;
  const long connection = settings_.general.currentConnection;
  // Under QRB, Direct edits the QRB port and Modem the modem port. Trimora and TQV710 both edit
  // the Trimora group (TQV710 with true as the fourth argument), and LONMark and Moru open
  // nothing.
  if (protocol == kProtocolQRB) {
    switch (connection) {
      case kConnectionDirect: qrb.Show(hwnd_); break;
      case kConnectionTrimora: TrimoraSetupDialog(settings_.trimora, accessRight_, texts_, false).Show(hwnd_); break;
      case kConnectionTQV710: TrimoraSetupDialog(settings_.trimora, accessRight_, texts_, true).Show(hwnd_); break;
      case kConnectionModem: modem.Show(hwnd_); break;
    }
  } else if (protocol == kProtocolLON &&
             (connection == kConnectionTrimora || connection == kConnectionTQV710)) {
    TrimoraSetupDialog(settings_.trimora, accessRight_, texts_, false).Show(hwnd_);
  }
}

BOOL CommunicationSetupDialog::PreTranslate(MSG* msg) {
  // Ctrl+D arrives as the character 4; a key press with Ctrl held is taken
  // too, since that is what translating it would give.
  const bool character = msg->message == WM_CHAR && msg->wParam == kCtrlD;
  // 0x8000 is the bit GetKeyState sets while a key is down; with Alt also held, Ctrl+Alt+D is not
  // taken.
  const bool key = msg->message == WM_KEYDOWN && msg->wParam == 'D' && (GetKeyState(VK_CONTROL) & 0x8000) &&
                   !(GetKeyState(VK_MENU) & 0x8000);
  if (!character && !key) return FALSE;
  // The developer flag is edited in place, whatever the access right.
  DeveloperSetupDialog(settings_.general.developer).Show(hwnd_);
  return TRUE;
}

BOOL CommunicationSetupDialog::OnCommand(int id, int code) {
  // Combo selection changes are handled first; everything after this point must be a button click.
  if (id == kProtocolList && code == CBN_SELCHANGE) {
    OnProtocolChanged();
    return TRUE;
  }
  if (id == kConnectionList && code == CBN_SELCHANGE) {
    OnConnectionChanged();
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kConfigure:
      OnConfigure();
      return TRUE;
    case kUnlock:
      // The value goes only into unlock_; settings_ receives it from the caller after OK.
      unlock_ = IsDlgButtonChecked(hwnd_, kUnlock) == BST_CHECKED ? u"True" : u"False";
      return TRUE;
    case IDOK:
    case IDCANCEL:
      // The button id becomes the result of DoModal and Show.
      EndDialog(hwnd_, id);
      return TRUE;
  }
  return FALSE;
}

}  // namespace linkpane
