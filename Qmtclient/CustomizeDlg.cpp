/*
 * Keeps a customize flag in the registry key kBaseKey. The constructor reads the first
 * ';'-separated field of CustomizeMask and the destructor writes the flag back as "n;". In
 * between, the dialog shows the flag as a check box on a single Options tab. A tab change only
 * reapplies visibility, which shows the check box and hides the language controls.
 */
#include "Qmtclient/CustomizeDlg.h"

#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/Extractor.h"
#include "common/Reg.h"
#include "platform/text/numbers.h"

namespace qmt {

namespace {

constexpr char kCaption[] = "Customize";

}  // namespace

CCustomizeDlg::CCustomizeDlg(HWND parent) : CClientDialog(Template(), parent) {
  CReg base;
  // When the key does not open, the box has no owner and m_customize keeps its initial 1.
  if (base.Open(kBaseKey) != 0) {
    MessageBoxA(nullptr, "Failed to open QMT Base registry key.", kCaption, MB_OK);
    return;
  }
  std::string mask;
  if (base.QueryString(mask, "CustomizeMask") == 0) {
    CExtractor fields;
    // A stored "0;" splits into field "0", which is widened byte by byte and gives flag 0. A
    // failed query leaves the flag at 1.
    fields.Extract(std::u16string(mask.begin(), mask.end()), u";");
    const std::u16string first = fields.At(0);
    m_customize = tqv::text::AtoI(std::string(first.begin(), first.end()));
  }
}

CCustomizeDlg::~CCustomizeDlg() {
  CReg base;
  if (base.Open(kBaseKey) != 0) {
    MessageBoxA(nullptr, "Failed to open QMT Base registry key", kCaption, MB_OK);
    return;
  }
  // Runs on every destruction, so a Cancel writes back the value read at construction.
  if (base.SetString(std::to_string(m_customize) + ";", "CustomizeMask") != 0)
    MessageBoxA(nullptr, "Failed to save settings to registry.", kCaption, MB_OK);
}

const DialogTemplate& CCustomizeDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Customize", 220, 120);
    d.items = {
        MakeDialogItem(WC_TABCONTROLA, "", IDC_TABS, WS_TABSTOP, 7, 7, 206, 86),
        MakeDialogItem("Button", "Read back after writing to the terminal", IDC_CUSTOMIZE,
                       BS_AUTOCHECKBOX | WS_TABSTOP, 17, 28, 186, 10),
        MakeDialogItem("Static", "Set language to use in menus, dialogs and for parameter presentation",
                       IDC_LANGUAGE_LABEL, SS_LEFT, 17, 44, 100, 40),
        MakeDialogItem("ListBox", "", IDC_LANGUAGES, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 122, 44, 80, 40),
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 108, 99, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 99, 50, 14),
    };
    return d;
  }();
  return t;
}

BOOL CCustomizeDlg::OnInitDialog() {
  CheckDlgButton(m_hWnd, IDC_CUSTOMIZE, m_customize ? BST_CHECKED : BST_UNCHECKED);
  std::string label = "Options";
  ServerText(2061, &label);
  TCITEMA item;
  item.mask = TCIF_TEXT;
  item.pszText = label.data();
  HWND tabs = GetDlgItem(m_hWnd, IDC_TABS);
  SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  SetTextFromServer(IDC_CUSTOMIZE, 2064);
  SetTextFromServer(0, 2060);
  SetTextFromServer(IDOK, 2066);
  SetTextFromServer(IDCANCEL, 2067);
  // m_tab starts at 0, the only tab inserted.
  SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(m_tab), 0);
  ApplyVisibility();
  return TRUE;
}

void CCustomizeDlg::ApplyVisibility() {
  ShowWindow(GetDlgItem(m_hWnd, IDC_CUSTOMIZE), SW_SHOW);
  ShowWindow(GetDlgItem(m_hWnd, IDC_LANGUAGES), SW_HIDE);
  ShowWindow(GetDlgItem(m_hWnd, IDC_LANGUAGE_LABEL), SW_HIDE);
}

INT_PTR CCustomizeDlg::OnMessage(UINT msg, WPARAM, LPARAM lParam, bool* handled) {
  *handled = false;
  if (msg != WM_NOTIFY) return 0;
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // Only a selection change of the tab control is handled; every other message stays unhandled.
  if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(IDC_TABS) || hdr->code != TCN_SELCHANGE) return 0;
  m_tab = static_cast<int>(SendMessageA(GetDlgItem(m_hWnd, IDC_TABS), TCM_GETCURSEL, 0, 0));
  ApplyVisibility();
  *handled = true;
  return 0;
}

void CCustomizeDlg::OnOK() {
  // Any state but checked counts as 0.
  m_customize = IsDlgButtonChecked(m_hWnd, IDC_CUSTOMIZE) == BST_CHECKED ? 1 : 0;
  EndDialog(m_hWnd, IDOK);
}

}  // namespace qmt
