/*
 * Builds two modal dialogs from templates written in code. The About box takes its version from
 * the base key's CurrentVersion and CurrentRevision, and its user and company from the first
 * HKEY_USERS subkey other than ".DEFAULT". It draws its picture into a bitmap it keeps until
 * destruction and retitles its labels from numbered server texts. CAmpereLevel shows the level
 * given to SetLevel as two radio buttons and stores the choice only on OK.
 */
#include "Qmtclient/AboutDlg.h"

#include <algorithm>

#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/Resource.h"
#include "common/Reg.h"
#include "platform/registry/registry.h"
#include "platform/ui/icons.h"

namespace qmt {

namespace {

constexpr char kUserInfo[] = "\\Software\\Microsoft\\MS Setup (ACME)\\User Info";

// A string value of an open key (empty when it cannot be read).
bool ReadString(HKEY key, const char* name, std::string* text) {
  char buffer[512] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  // A missing value or one longer than 512 bytes (ERROR_MORE_DATA) fails here, and *text is then
  // left as it was, not emptied.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  *text = std::string(buffer, strnlen(buffer, sizeof buffer));
  return true;
}

// The About box's picture: the tool's icon and its name, white, on the
// icon's colour, width x height pixels.
HBITMAP DrawPicture(int width, int height) {
  HDC screen = GetDC(nullptr);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, picture);
  RECT all{0, 0, width, height};
  HBRUSH back = CreateSolidBrush(kClientIconColour);
  FillRect(dc, &all, back);
  DeleteObject(back);
  // Centres the 32-pixel icon vertically and leaves the same gap on the left: a height of 80 gives
  // a margin of 24.
  const int margin = std::max(0, (height - 32) / 2);
  DrawIcon(dc, margin, margin, tqv::ui::LoadLetterIcon(IDI_MAINICON, "Q", kClientIconColour));
  // A negative height asks for a character height in pixels: half the picture, at least 12, so 80
  // gives 40.
  HFONT font = CreateFontA(-std::max(12, height / 2), 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  RECT text{2 * margin + 32, 0, width - margin, height};
  DrawTextA(dc, "QMT", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  return picture;
}

}  // namespace

// --- About --------------------------------------------------------------------

CAboutDlg::CAboutDlg(CDebugDialog* developer, HWND parent) : CClientDialog(Template(), parent), m_pDeveloper(developer) {}

CAboutDlg::~CAboutDlg() {
  // The static control does not free an image given by STM_SETIMAGE, so the bitmap is deleted
  // here.
  if (m_picture) DeleteObject(m_picture);
}

const DialogTemplate& CAboutDlg::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("About QMT", 217, 146);
    d.items = {
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 83, 125, 50, 14),
        MakeDialogItem("Static", "", IDC_PICTURE, SS_BITMAP, 7, 7, 203, 50),  // bitmap 231
        MakeDialogItem("Static", "Registration:", 230, SS_LEFT, 7, 62, 100, 8),
        MakeDialogItem("Button", "", -1, BS_GROUPBOX, 7, 72, 203, 48),
        MakeDialogItem("Static", "Name:", 231, SS_LEFT, 14, 82, 45, 8),
        MakeDialogItem("Static", "", IDC_USER, SS_LEFT, 62, 82, 140, 8),
        MakeDialogItem("Static", "Company:", 232, SS_LEFT, 14, 94, 45, 8),
        MakeDialogItem("Static", "", IDC_COMPANY, SS_LEFT, 62, 94, 140, 8),
        MakeDialogItem("Static", "Version:", 233, SS_LEFT, 14, 106, 45, 8),
        MakeDialogItem("Static", "", IDC_VERSION, SS_LEFT, 62, 106, 140, 8),
    };
    return d;
  }();
  return t;
}

BOOL CAboutDlg::OnInitDialog() {
  // The version, when both values read.
  CReg base;
  // Both reads must succeed: CurrentVersion "5" and CurrentRevision "2" give "5-2", otherwise the
  // version stays unchanged.
  if (base.Open(kBaseKey) == 0) {
    std::string version, revision;
    if (base.QueryString(version, "CurrentVersion") == 0 && base.QueryString(revision, "CurrentRevision") == 0)
      m_version = version + "-" + revision;

  }
  // The registered user: the first user key that is not ".DEFAULT".
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD size = sizeof name;
    // Running out of subkeys (ERROR_NO_MORE_ITEMS), or any other failure, ends the search with no
    // user.
    if (RegEnumKeyExA(HKEY_USERS, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (std::string(name) == ".DEFAULT") continue;
    HKEY info = nullptr;
    // kUserInfo begins with a backslash, so it appends to the subkey name as a relative path under
    // HKEY_USERS.
    if (RegOpenKeyExA(HKEY_USERS, (std::string(name) + kUserInfo).c_str(), 0, KEY_READ, &info) == ERROR_SUCCESS) {
      ReadString(info, "DefName", &m_userName);
      ReadString(info, "DefCompany", &m_company);
      RegCloseKey(info);
    }
    // Only the first subkey other than ".DEFAULT" is tried, whether or not its setup key opened.
    break;
  }
  HWND picture = GetDlgItem(m_hWnd, IDC_PICTURE);
  RECT area{};
  GetClientRect(picture, &area);
  if (!m_picture) m_picture = DrawPicture(area.right, area.bottom);
  SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture));
  SetTextFromServer(0, 2100);
  SetTextFromServer(230, 2101);
  SetTextFromServer(231, 2102);
  SetTextFromServer(232, 2103);
  SetTextFromServer(233, 2104);
  SetTextFromServer(IDOK, 2105);
  SetDlgItemTextA(m_hWnd, IDC_USER, m_userName.c_str());
  SetDlgItemTextA(m_hWnd, IDC_COMPANY, m_company.c_str());
  SetDlgItemTextA(m_hWnd, IDC_VERSION, m_version.c_str());
  return TRUE;
}

BOOL CAboutDlg::PreTranslateMessage(MSG* msg) {
  // Ctrl+D types the character 4.
  if (TypedCharacter(*msg) != 4 || !m_pDeveloper) return FALSE;
  m_pDeveloper->DoModal(m_hWnd);
  return TRUE;
}

// --- Ampere level -------------------------------------------------------------

CAmpereLevel::CAmpereLevel(HWND parent) : CClientDialog(Template(), parent) {}

const DialogTemplate& CAmpereLevel::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d = ModalTemplate("Set ampere level", 150, 76);
    d.items = {
        MakeDialogItem("Button", "Ampere level", 266, BS_GROUPBOX, 7, 7, 80, 50),
        MakeDialogItem("Button", "1", IDC_ONE, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 17, 20, 50, 10),
        MakeDialogItem("Button", "5", IDC_FIVE, BS_AUTORADIOBUTTON, 17, 36, 50, 10),
        MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 93, 7, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 93, 25, 50, 14),
    };
    return d;
  }();
  return t;
}

BOOL CAmpereLevel::OnInitDialog() {
  SetTextFromServer(0, 2037);
  SetTextFromServer(266, 2038);
  SetTextFromServer(IDOK, 2150);
  SetTextFromServer(IDCANCEL, 2142);
  // Any level other than "1", including the empty one before SetLevel, shows as 5.
  CheckRadioButton(m_hWnd, IDC_ONE, IDC_FIVE, m_level == u"1" ? IDC_ONE : IDC_FIVE);
  return TRUE;
}

void CAmpereLevel::OnOK() {
  // Both are auto radio buttons of one group, so an unchecked 1 means 5; Cancel leaves the level
  // as it was.
  m_level = IsDlgButtonChecked(m_hWnd, IDC_ONE) == BST_CHECKED ? u"1" : u"5";
  EndDialog(m_hWnd, IDOK);
}

}  // namespace qmt
