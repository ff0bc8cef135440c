/*
 * Shows the differences that a "cmp" stream lists, read from the storage given to SetStorage or
 * else from the compound file named in m_compoundFile. OnInitDialog builds the columns, the status
 * bar and the translated menu, then LoadCompareFile passes the stream text through a text file
 * beside the compound file, and FillList turns it into rows with FillDifferenceRows. The rows stay
 * in m_rows, which is the single source for the list, for Save (through DifferenceRowsText) and
 * for Print. Save and Print are reached from the menu through OnCommand and from Ctrl+S and Ctrl+P
 * through PreTranslateMessage.
 */
#include "Qmtclient/DifferenceList.h"

#include <cstdint>

#include "Qmtclient/ClientHelp.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Resource.h"
#include "platform/ui/icons.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/named_output.h"
#include "platform/gdi/gdi.h"
#include "platform/print/print.h"
#include "platform/text/codepage.h"
#include "platform/ui/common_dialogs.h"

namespace qmt {

namespace {

// Server text numbers of the five column headings, fetched through Text in OnInitDialog.
constexpr int kColumnTexts[5] = {849, 850, 851, 852, 853};
// Width 0 hides column 0, which holds the bare first field; column 1 shows the same field
// indented, so the visible list starts there.
constexpr int kColumnWidths[5] = {0, 250, 100, 100, 100};
constexpr int kColumnFormats[5] = {LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_LEFT, LVCFMT_CENTER};
// Printed positions (device units): the four columns and the line pitch.
constexpr int kPrintX[4] = {200, 1400, 2700, 3700};
// A page break follows each row whose index is a non-zero multiple of this count.
constexpr int kRowsPerPage = 31;

// The order of the items matters: OnInitDialog retranslates them by position, with Save at 0,
// Print at 1, the separator at 2 and Exit at 3 under File, and Contents at 0 under Help.
HMENU CreateDifferenceMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, CDifferenceList::ID_FILE_SAVE, "&Save...\tCtrl+S");
  AppendMenuA(file, MF_STRING, CDifferenceList::ID_FILE_PRINT, "&Print...\tCtrl+P");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, CDifferenceList::ID_FILE_EXIT, "E&xit");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(file), "&File");
  HMENU help = CreatePopupMenu();
  AppendMenuA(help, MF_STRING, CDifferenceList::ID_HELP_CONTENTS, "&Contents and index");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(help), "&Help");
  return bar;
}

}  // namespace

// --- The rows -------------------------------------------------------------------

int FillDifferenceRows(std::string_view text, std::vector<DifferenceRow>* rows) {
  // The header most recently seen; a header line equal to it adds no rows.
  std::string header;
  int differences = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A last line with no LF ends at text.size(), so start passes the end and the loop stops.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // A line without any TAB is a header line.
    const size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos) {
      if (line == header) continue;
      header.assign(line);
      // A blank row comes before each new header, followed by the header itself in columns 0 and
      // 1.
      rows->push_back(DifferenceRow{});
      DifferenceRow h;
      h.columns[0] = header;
      h.columns[1] = header;
      rows->push_back(std::move(h));
      continue;
    }
    // t3 is looked for only when t2 exists, so a line with one TAB also ends with t3 == npos.
    const size_t t2 = line.find('\t', t1 + 1);
    const size_t t3 = t2 == std::string_view::npos ? t2 : line.find('\t', t2 + 1);
    if (t3 == std::string_view::npos) continue;  // one or two TABs only
    const std::string f1(line.substr(0, t1));
    DifferenceRow r;
    // The fields go to the columns in reverse order. Example: "P1\tA\tB\tC D" gives {"P1", "
    // P1", "C D", "B", "A"}.
    r.columns[0] = f1;
    r.columns[1] = "     " + f1;
    r.columns[2].assign(line.substr(t3 + 1));
    r.columns[3].assign(line.substr(t2 + 1, t3 - t2 - 1));
    r.columns[4].assign(line.substr(t1 + 1, t2 - t1 - 1));
    rows->push_back(std::move(r));
    ++differences;
  }
  return differences;
}

// The reserve is exact: each column counts its size plus 1, five per row, which covers four ';'
// separators plus one byte. The extra rows.size() then makes up the two bytes of CR LF. Example:
// {"a","b","","",""} is estimated at 2+5+1 = 8 and saved as "a;b;;;\r\n", which is 8 bytes.
std::string DifferenceRowsText(const std::vector<DifferenceRow>& rows) {
  std::string out;
  size_t size = 0;
  for (const auto& r : rows)
    for (const auto& c : r.columns) size += c.size() + 1;
  out.reserve(size + rows.size());
  for (const auto& r : rows) {
    for (int i = 0; i < 5; ++i) {
      if (i) out += ';';
      out += r.columns[i];
    }
    out += "\r\n";
  }
  return out;
}

// The size check uses the stream's total size, so it assumes the stream is read from its start.
bool ReadCompareStream(IStream* stream, std::string* text) {
  STATSTG st{};
  if (FAILED(stream->Stat(&st, STATFLAG_NONAME))) return false;
  std::uint32_t count = 0;
  ULONG got = 0;
  if (FAILED(stream->Read(&count, 4, &got)) || got != 4) return false;
  // The count comes from a file: it is believed only as far as the bytes there.
  if (st.cbSize < 4 || count > st.cbSize - 4) return false;
  // An odd count drops its last byte. Example: count 7 gives 3 UTF-16 units and reads 6 bytes.
  std::u16string wide(count / 2, u'\0');
  if (count > 0 && (FAILED(stream->Read(wide.data(), count & ~1u, &got)) || got != (count & ~1u))) return false;
  // Everything from the first NUL on is cut off, terminator included.
  const size_t zero = wide.find(u'\0');
  if (zero != std::u16string::npos) wide.resize(zero);
  *text = tqv::text::WideToAnsi(wide);
  return true;
}

// --- The dialog -----------------------------------------------------------------

CDifferenceList::CDifferenceList(HWND parent) : CClientDialog(Template(), parent) {}

// The destructor releases the single reference that SetStorage took on the in-memory copy.
CDifferenceList::~CDifferenceList() {
  if (m_pRootStorage) m_pRootStorage->Release();
}

const DialogTemplate& CDifferenceList::Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.caption = "Differences";
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_SETFONT;
    d.cx = 400;
    d.cy = 220;
    d.items = {MakeDialogItem(WC_LISTVIEWA, "", IDC_LIST, LVS_REPORT | WS_BORDER | WS_TABSTOP, 0, 0, 400, 200)};
    return d;
  }();
  return t;
}

// The previous copy is released only once the new one is complete; if any step fails, the old
// storage stays in use and only the partly built copy is given up.
HRESULT CDifferenceList::SetStorage(IStorage* storage) {
  if (!storage) return E_POINTER;
  tqv::com::ComPtr<ILockBytes> bytes;
  // With TRUE, the memory goes when the last holder of the lock bytes lets go. The ComPtr's own
  // hold ends at return, but the docfile built on it keeps it alive.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  IStorage* copy = nullptr;
  hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &copy);
  if (FAILED(hr)) return hr;
  hr = storage->CopyTo(0, nullptr, nullptr, copy);
  if (FAILED(hr)) {
    copy->Release();
    return hr;
  }
  if (m_pRootStorage) m_pRootStorage->Release();
  m_pRootStorage = copy;
  return S_OK;
}

// A dot before the last slash or backslash is not taken as an extension. Example: "C:\x\f.stg"
// gives "C:\x\f.cmp", and "C:\a.b\data" gives "C:\a.b\data.cmp".
std::string CDifferenceList::TextFileName() const {
  const size_t dot = m_compoundFile.rfind('.');
  const size_t slash = m_compoundFile.find_last_of("\\/");
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? m_compoundFile.substr(0, dot) : m_compoundFile) + ".cmp";
}

// After this call, m_compoundFile holds the text file's name instead of the compound file's.
void CDifferenceList::DeleteFiles() {
  if (!m_compoundFile.empty()) DeleteFileA(m_compoundFile.c_str());
  m_compoundFile = TextFileName();
  DeleteFileA(m_compoundFile.c_str());
}

std::string CDifferenceList::Text(long number) const {
  std::string text;
  ServerText(number, &text);
  return text;
}

BOOL CDifferenceList::OnInitDialog() {
  // The large icon 253, drawn in code, is also the small one (no "diff.ico" file to load).
  const HICON icon = tqv::ui::LoadLetterIcon(IDI_DIFFERENCES, "D", kClientIconColour);
  SendMessageA(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageA(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  // The size message of the creation came before this object saw the dialog.
  m_resizeCount = 1;
  // The status bar must exist before Layout, which only places it once its window is there.
  if (!m_statusBar.Create(m_hWnd, kStatusBarId, 1)) {
    MessageBoxA(m_hWnd, "Failed to create StatusBar.", "CDifferenceList::OnInitDialog()", MB_OK);
    return FALSE;
  }
  m_statusBar.SetPaneInfo(0, kPaneStretch, 0);
  HWND list = GetDlgItem(m_hWnd, IDC_LIST);
  for (int i = 0; i < 5; ++i) {
    std::string heading = Text(kColumnTexts[i]);
    LVCOLUMNA column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = kColumnFormats[i];
    column.cx = kColumnWidths[i];
    column.pszText = heading.data();
    column.iSubItem = i;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  Layout();
  m_statusBar.SetPaneText(0, Text(848));

  // The menu's texts by number; "\t" pairs become the accelerator's TAB.
  SetMenu(m_hWnd, CreateDifferenceMenu());
  m_translator.SetWindow(m_hWnd);
  // Literal backslash-t pairs in the server texts become TABs. Example: "&Save...\tCtrl+S" as
  // stored becomes "&Save..." TAB "Ctrl+S".
  auto menuText = [&](long number) {
    std::u16string text = Wide(Text(number));
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == u'\\' && text[i + 1] == u't') text.replace(i, 2, 1, u'\t');
    return Ansi(text);
  };
  m_translator.ModifyMenuItem(0, menuText(2041));
  m_translator.ModifySubMenuItem(0, 0, menuText(2042));
  m_translator.ModifySubMenuItem(0, 1, menuText(2043));
  // Position 3 is Exit because position 2 is the separator.
  m_translator.ModifySubMenuItem(0, 3, menuText(2044));
  m_translator.ModifyMenuItem(1, menuText(2045));
  m_translator.ModifySubMenuItem(1, 0, menuText(2046));
  SetTextFromServer(0, 2040);

  std::string text;
  // A failed load makes initialisation return FALSE, before any rows are shown.
  if (FAILED(LoadCompareFile(&text))) return FALSE;
  FillList(text);
  return TRUE;
}

// The storage copy from SetStorage takes precedence; the compound file is opened only when there
// is none, and the file ComPtr keeps it open until the function returns.
HRESULT CDifferenceList::LoadCompareFile(std::string* text) {
  tqv::com::ComPtr<IStorage> file;
  IStorage* source = m_pRootStorage;
  HRESULT hr = S_OK;
  if (!source) {
    hr = StgOpenStorage(Wide(m_compoundFile).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, file.Put());
    if (FAILED(hr)) return hr;
    source = file.Get();
  }
  tqv::com::ComPtr<IStream> stream;
  hr = source->OpenStream(u"cmp", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put());
  if (FAILED(hr)) return hr;
  if (!ReadCompareStream(stream.Get(), text)) return STG_E_READFAULT;
  // The intermediate text file beside the compound file, read back from there.
  const std::string textFile = TextFileName();
  // The text the caller gets is what the file holds after this write and read-back, not the
  // converted stream text directly.
  if (!tqv::fs::WriteFileAtomic(textFile, *text)) return STG_E_WRITEFAULT;
  if (!tqv::fs::ReadFileBytes(textFile, *text)) return STG_E_READFAULT;
  return S_OK;
}

void CDifferenceList::FillList(const std::string& text) {
  m_rows.clear();
  // The number of difference rows, not the count of all rows, which also holds blank and header
  // rows.
  m_differences = FillDifferenceRows(text, &m_rows);
  HWND list = GetDlgItem(m_hWnd, IDC_LIST);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    LVITEMA item;
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = m_rows[i].columns[0].data();
    // Subitems go to the index the list returns for the new item, not to i.
    const int at = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int c = 1; c < 5; ++c) {
      LVITEMA sub;
      sub.iSubItem = c;
      sub.pszText = m_rows[i].columns[c].data();
      SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
  }
  // The status line has the form "<text 854>: <count>". snprintf cuts it at 511 characters.
  char status[512];
  std::snprintf(status, sizeof status, "%s: %d", Text(854).c_str(), m_differences);
  m_statusBar.SetPaneText(0, status);
}

void CDifferenceList::Layout() {
  RECT r{};
  GetClientRect(m_hWnd, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // The status bar takes the bottom 20 pixels and the list the rest, one pixel shorter. Example: a
  // height of 300 gives a list 279 high and a bar at y 280; small heights give 0.
  MoveWindow(GetDlgItem(m_hWnd, IDC_LIST), 0, 0, width, height > 21 ? height - 21 : 0, TRUE);
  if (m_statusBar.m_hWnd) {
    MoveWindow(m_statusBar.m_hWnd, 0, height > 20 ? height - 20 : 0, width, 20, TRUE);
    m_statusBar.SetPaneInfo(0, kPaneStretch, width);
  }
}

bool CDifferenceList::OnCommand(UINT id, UINT code) {
  switch (id) {
    case ID_FILE_SAVE: OnFileSave(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    case ID_FILE_EXIT: OnOK(); return true;
    case ID_HELP_CONTENTS: OnHelpContentsandindex(); return true;
    default: return CClientDialog::OnCommand(id, code);
  }
}

BOOL CDifferenceList::PreTranslateMessage(MSG* msg) {
  // Codes 16 and 19 run Print and Save, matching the Ctrl+P and Ctrl+S that the menu shows.
  switch (TypedCharacter(*msg)) {
    case 16: OnFilePrint(); return TRUE;
    case 19: OnFileSave(); return TRUE;
    default: break;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    OnHelpContentsandindex();
    return TRUE;
  }
  return FALSE;
}

INT_PTR CDifferenceList::OnMessage(UINT msg, WPARAM, LPARAM, bool* handled) {
  *handled = false;
  if (msg != WM_SIZE) return 0;
  // The first size message comes while the dialog is made.
  if (m_resizeCount++ > 0) Layout();
  return 0;
}

void CDifferenceList::OnFileSave() {
  // The save dialog opens in the temporary folder and adds ".txt" to a name given without an
  // extension.
  char file[MAX_PATH + 1] = {};
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  OPENFILENAMEA ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = temp;
  ofn.lpstrDefExt = "txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameA(&ofn)) return;
  // The output the person named: written whole or not at all, a link kept
  // and its file written, a pipe nobody reads refused at once.
  if (!tqv::fs::WriteNamedOutput(file, DifferenceRowsText(m_rows))) {
    const std::string message = std::string("An error occurred while accessing ") + file + ".";
    MessageBoxA(m_hWnd, message.c_str(), "Differences", MB_OK | MB_ICONEXCLAMATION);
  }
}

// Draws four headings with a 100-unit Roman font at y 200 and a rule at y 300, then restores the
// old font before deleting the new one.
void CDifferenceList::PrintHeading(HDC dc) const {
  HFONT font = CreateFontA(100, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const long texts[4] = {856, 851, 852, 857};
  for (int i = 0; i < 4; ++i) {
    const std::string t = Text(texts[i]);
    TextOutA(dc, kPrintX[i], 200, t.c_str(), static_cast<int>(t.size()));
  }
  MoveToEx(dc, 150, 300, nullptr);
  LineTo(dc, 4500, 300);
  SelectObject(dc, old);
  DeleteObject(font);
}

// Prints columns 1 to 4 of every row, so the hidden column 0 is never printed; each page begins
// with PrintHeading.
void CDifferenceList::OnFilePrint() {
  PRINTDLGA pd;
  pd.hwndOwner = m_hWnd;
  pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIES | PD_RETURNDC;
  if (!PrintDlgA(&pd) || !pd.hDC) return;
  HDC dc = pd.hDC;
  const std::string name = Text(855);
  DOCINFOA doc;
  doc.lpszDocName = name.c_str();
  // If the document cannot start, the printer DC from the dialog is still deleted.
  if (StartDocA(dc, &doc) <= 0) {
    DeleteDC(dc);
    return;
  }
  StartPage(dc);
  PrintHeading(dc);
  int line = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const int y = 400 + 200 * line++;
    for (int c = 1; c < 5; ++c) {
      const std::string& t = m_rows[i].columns[c];
      TextOutA(dc, kPrintX[c - 1], y, t.c_str(), static_cast<int>(t.size()));
    }
    // The first page holds rows 0 to 31, every later one 31 rows.
    if (i > 0 && i % kRowsPerPage == 0) {
      // After the break, line is 0 again, so the next row starts at y 400 under a fresh heading.
      EndPage(dc);
      StartPage(dc);
      PrintHeading(dc);
      line = 0;
    }
  }
  // The last page is closed even when it holds only the heading.
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
}

void CDifferenceList::OnHelpContentsandindex() {
  std::string file;
  // Failure to find the help file for the language, or to start it, gives the same message.
  if (ClientHelpFile(m_helpLanguage, &file) != 0 || !StartClientHelp(m_hWnd, file))
    MessageBoxA(m_hWnd, "Failed to start help.", "QMT", MB_OK);
}

}  // namespace qmt
