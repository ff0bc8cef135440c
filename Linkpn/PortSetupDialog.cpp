/*
 * One dialog class serves two forms, chosen by a Layout that supplies the template, the control
 * ids and the text numbers. OnInitDialog copies the group into work_ and fills the lists.
 * SelectCurrent turns values into list positions, and TakeSelection turns each new choice back
 * into a value. OK copies work_ into the group, so Cancel leaves the group untouched.
 */
#include "Linkpn/DialogTemplates.h"
#include "Linkpn/ProtocolDialogs.h"
#include "platform/text/codepage.h"

namespace linkpane {

// Control ids and texts that differ between the QRB and the modem dialog.
struct PortSetupDialog::Layout {
  const DialogTemplate& (*tmpl)();
  int slaveList, slaveTop;
  int comList, baudList, parityList, dataList, stopList, flowList;
  int telephoneEdit;  // 0: none
  // The caption's text number, passed to ApplyTexts together with the pairs of control id and text
  // number.
  long titleNumber;
  TextTable texts;
};

namespace {

constexpr int kDefaultValues = 222;
// OnInitDialog adds these in order, so baud list entry i stands for kBaudRates[i]; for example,
// entry 4 is 9600.
constexpr long kBaudRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Parallel arrays: flow entry 0 shows server text 913 and stores "RTS-IDLE". The parities pair up
// the same way, and text 908 serves for NONE in both lists.
constexpr const char16_t* kFlowControls[] = {u"RTS-IDLE", u"NONE"};
constexpr long kFlowTexts[] = {913, 908};
constexpr const char16_t* kParities[] = {u"NONE", u"ODD", u"EVEN", u"MARK", u"SPACE"};
constexpr long kParityTexts[] = {908, 909, 910, 911, 912};

// In order: slave list 202 up to node 999, COM 211, baud 212, parity 213, data 217, stop 218, flow
// 219, no telephone edit, caption 2560.
const PortSetupDialog::Layout kQrbLayout{
    &QrbSettingsTemplate, 202, 999, 211, 212, 213, 217, 218, 219, 0, 2560,
    {{201, 2561}, {207, 2562}, {208, 2563}, {214, 2564}, {209, 2565}, {215, 2566}, {210, 2567}, {216, 2568},
     {kDefaultValues, 2569}, {IDOK, 2580}, {IDCANCEL, 2581}, {3, 2582}}};
// The modem form in the same order differs in slave list 250 up to 998, data 256, flow 214,
// telephone edit 246 and caption 2540.
const PortSetupDialog::Layout kModemLayout{
    &ModemSettingsTemplate, 250, 998, 211, 212, 213, 256, 218, 214, 246, 2540,
    {{252, 2549}, {247, 2548}, {254, 2550}, {257, 2546}, {258, 2547}, {259, 2544}, {261, 2545}, {260, 2542},
     {262, 2543}, {kDefaultValues, 2541}, {IDOK, 2580}, {IDCANCEL, 2581}, {3, 2582}}};

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// Index of the text among the names (without regard to case), or -1.
template <size_t N>
int IndexOfName(const Text& text, const char16_t* const (&names)[N]) {
  // The names must already be upper case, because only the text is folded. "odd" gives 1, and a
  // null text gives -1.
  if (!text) return -1;
  for (size_t i = 0; i < N; ++i) {
    std::u16string_view name = names[i];
    if (name.size() != text->size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size() && same; ++k) same = Upper((*text)[k]) == name[k];
    if (same) return int(i);
  }
  return -1;
}

int IndexOfBaud(long rate) {
  for (size_t i = 0; i < std::size(kBaudRates); ++i)
    if (kBaudRates[i] == rate) return int(i);
  return -1;
}

// Entry n - first for a value in [first, last], else -1.
int IndexInRange(long value, long first, long last) { return value >= first && value <= last ? int(value - first) : -1; }

}  // namespace

PortSetupDialog::PortSetupDialog(QrbSettings& group, long accessRight, ILanguageServer* texts)
    : layout_(kQrbLayout), group_(group), telephone_(nullptr), accessRight_(accessRight), texts_(texts) {}

PortSetupDialog::PortSetupDialog(ModemSettings& group, long accessRight, ILanguageServer* texts)
    : layout_(kModemLayout),
      group_(group),
      telephone_(&group.telephoneNumber),
      accessRight_(accessRight),
      texts_(texts) {}

INT_PTR PortSetupDialog::Show(HWND owner) { return DoModal(layout_.tmpl(), owner); }

BOOL PortSetupDialog::OnInitDialog() {
  const Layout& l = layout_;
  work_ = group_;
  if (telephone_) workTelephone_ = *telephone_;
  // COM entry i is port i + 1, data entry 0 is 7 bits and stop entry 0 is 1 bit, which match the
  // offsets in SelectCurrent and TakeSelection.
  for (int n = 1; n <= 8; ++n) ComboAdd(hwnd_, l.comList, std::to_string(n));
  for (long rate : kBaudRates) ComboAdd(hwnd_, l.baudList, std::to_string(rate));
  ComboAdd(hwnd_, l.dataList, "7");
  ComboAdd(hwnd_, l.dataList, "8");
  ComboAdd(hwnd_, l.stopList, "1");
  ComboAdd(hwnd_, l.stopList, "2");
  for (long number : kFlowTexts) ComboAdd(hwnd_, l.flowList, ServerText(texts_, number));
  for (long number : kParityTexts) ComboAdd(hwnd_, l.parityList, ServerText(texts_, number));
  ComboAddNumbers(hwnd_, l.slaveList, l.slaveTop);
  SelectCurrent();
  if (l.telephoneEdit)
    SetDlgItemTextA(hwnd_, l.telephoneEdit, tqv::text::WideToAnsi(workTelephone_.value_or(u"")).c_str());
  // A zero access right disables only the value controls; OK and Cancel stay usable.
  if (accessRight_ == 0) {
    EnableControls(hwnd_, {l.slaveList, l.comList, l.baudList, l.parityList, l.dataList, l.stopList, l.flowList,
                           kDefaultValues},
                   false);
    if (l.telephoneEdit) EnableControls(hwnd_, {l.telephoneEdit}, false);
  }
  ApplyTexts(hwnd_, texts_, l.titleNumber, l.texts);
  return TRUE;
}

void PortSetupDialog::SelectCurrent() {
  const Layout& l = layout_;
  // IndexInRange and IndexOfBaud give -1 for a value that no list holds, such as COM port 9 or
  // 14400 baud.
  ComboSelect(hwnd_, l.comList, IndexInRange(work_.comPort, 1, 8));
  ComboSelect(hwnd_, l.dataList, IndexInRange(work_.dataBits, 7, 8));
  ComboSelect(hwnd_, l.stopList, IndexInRange(work_.stopBits, 1, 2));
  ComboSelect(hwnd_, l.baudList, IndexOfBaud(work_.baudRate));
  ComboSelect(hwnd_, l.flowList, IndexOfName(work_.flowControl, kFlowControls));
  ComboSelect(hwnd_, l.parityList, IndexOfName(work_.parity, kParities));
  ComboSelect(hwnd_, l.slaveList, IndexInRange(work_.node, 1, l.slaveTop));
}

void PortSetupDialog::TakeSelection(int id) {
  const Layout& l = layout_;
  // i is negative when nothing is chosen, which leaves work_ as it is.
  const int i = ComboSelection(hwnd_, id);
  if (i < 0) return;
  if (id == l.comList) work_.comPort = i + 1;
  if (id == l.dataList) work_.dataBits = i + 7;
  if (id == l.stopList) work_.stopBits = i + 1;
  // Only the branch whose list id equals id applies. The bounds keep i inside the arrays even if a
  // list held extra entries.
  if (id == l.baudList && i < int(std::size(kBaudRates))) work_.baudRate = kBaudRates[i];
  if (id == l.flowList && i < 2) work_.flowControl = kFlowControls[i];
  if (id == l.parityList && i < 5) work_.parity = kParities[i];
  if (id == l.slaveList) work_.node = i + 1;
}

void PortSetupDialog::OnDefaultValues() {
  // The node survives the reset, whatever ApplyDefaultPortValues sets it to; the telephone number
  // is not touched.
  const long node = work_.node;
  ApplyDefaultPortValues(work_);
  work_.node = node;
  SelectCurrent();
}

void PortSetupDialog::OnOK() {
  PortSettings written = work_;
  if (telephone_) {
    // The modem dialog takes the node from its list; with no entry chosen
    // the stored number stays.
    const int i = ComboSelection(hwnd_, layout_.slaveList);
    written.node = i >= 0 ? i + 1 : group_.node;
    *telephone_ = workTelephone_;
  }
  // The group receives the edited copy in one assignment, after the node is settled.
  group_ = written;
  EndDialog(hwnd_, IDOK);
}

BOOL PortSetupDialog::OnCommand(int id, int code) {
  const Layout& l = layout_;
  // This is checked for any id; TakeSelection ignores ids that are not one of the lists.
  if (code == CBN_SELCHANGE) {
    TakeSelection(id);
    return TRUE;
  }
  if (l.telephoneEdit && id == l.telephoneEdit && code == EN_CHANGE) {
    HWND edit = GetDlgItem(hwnd_, id);
    // One byte more than the length leaves room for the terminating zero; the resize then cuts the
    // string to the count actually copied.
    std::string text(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    text.resize(GetWindowTextA(edit, text.data(), static_cast<int>(text.size())));
    workTelephone_ = tqv::text::AnsiToWide(text);
    return TRUE;
  }
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kDefaultValues:
      OnDefaultValues();
      return TRUE;
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      EndDialog(hwnd_, IDCANCEL);
      return TRUE;
  }
  return FALSE;
}

}  // namespace linkpane
