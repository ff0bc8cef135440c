#include "qmdvkx700config/VersionMismatchDlg.h"

#include <cstdlib>
#include <optional>

#include "platform/base/win_errors.h"
#include "platform/com/dispatch.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/text/textfile.h"
#include "platform/ui/controls.h"
#include "qmdvkx700config/FileErrorBox.h"
#include "qmdvkx700config/ServerTexts.h"
#include "qmdvkx700config/ZptStreams.h"

namespace qmd {

namespace {

constexpr const char* kNewHeader = "These are the new parameters:\n\n";
constexpr const char* kRemovedHeader = "\n\nThese are the parameters removed:\n\n";
constexpr const char* kPathText = "This is the path to the file concerned:\n";

const DialogTemplate& Template() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.caption = "Version mismatch";
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d.cx = 185;
    d.cy = 81;
    d.items = {
        {"Static",
         "The file was compressed using an earlier terminal version. Updated version contains new values.", -1,
         SS_LEFT, 0, 7, 9, 163, 34},
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 60, 50, 14},
        {"Button", "Show", CVersionMismatchDlg::kShowButton, BS_PUSHBUTTON | WS_TABSTOP, 0, 67, 60, 50, 14},
        {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 127, 60, 50, 14},
    };
    return d;
  }();
  return t;
}

// The key of a value line: its text up to the first TAB, when that reads
// completely as a decimal number other than 0.
std::optional<long long> LineKey(const std::string& line) {
  const std::string field = line.substr(0, line.find('\t'));
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  if (i == field.size()) return std::nullopt;
  long long value = 0;
  for (; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    if (value > 100000000000000000LL) return std::nullopt;
    value = value * 10 + (field[i] - '0');
  }
  if (value == 0) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

CVersionMismatchDlg::CVersionMismatchDlg() = default;

CVersionMismatchDlg::~CVersionMismatchDlg() {
  if (m_storage) m_storage->Release();
  if (m_languageServer) m_languageServer->Release();
}

void CVersionMismatchDlg::SetStorage(IStorage* storage) {
  if (storage) storage->AddRef();
  if (m_storage) m_storage->Release();
  m_storage = storage;
}

HRESULT CVersionMismatchDlg::SetLanguageServer(IDispatch* server) {
  if (!server) return E_POINTER;
  server->AddRef();
  if (m_languageServer) m_languageServer->Release();
  m_languageServer = server;
  return S_OK;
}

std::string CVersionMismatchDlg::ViewerProgram() {
  const char* viewer = std::getenv("TQV_TEXT_VIEWER");
  return viewer && *viewer ? std::string(viewer) : std::string("notepad.exe");
}

std::string CVersionMismatchDlg::InFolder(const char* name) const {
  if (m_workFolder.empty()) return name;
  const char last = m_workFolder.back();
  return m_workFolder + (last == '\\' || last == '/' ? "" : "\\") + name;
}

INT_PTR CVersionMismatchDlg::Run(HWND parent) {
  return DialogBoxIndirectParamA(nullptr, &Template(), parent, &CVersionMismatchDlg::DialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

INT_PTR CVersionMismatchDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    reinterpret_cast<CVersionMismatchDlg*>(lParam)->OnInit(hwnd);
    return TRUE;
  }
  auto* self = reinterpret_cast<CVersionMismatchDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!self || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if (id == IDOK) {
    self->OnOK(hwnd);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(hwnd, IDCANCEL);
    return TRUE;
  }
  if (id == kShowButton && HIWORD(wParam) == BN_CLICKED) {
    self->OnShow(hwnd);
    return TRUE;
  }
  return FALSE;
}

void CVersionMismatchDlg::OnInit(HWND hwnd) {
  RECT own{};
  GetWindowRect(hwnd, &own);
  const int width = own.right - own.left, height = own.bottom - own.top;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT over = area;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner) GetWindowRect(owner, &over);
  int x = over.left + ((over.right - over.left) - width) / 2;
  int y = over.top + ((over.bottom - over.top) - height) / 2;
  if (x + width > area.right) x = area.right - width;
  if (y + height > area.bottom) y = area.bottom - height;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  BringWindowToTop(hwnd);
}

CVersionMismatchDlg::MergeResult CVersionMismatchDlg::MergeValueTexts(std::string_view target,
                                                                       std::string_view packed) {
  MergeResult result;
  std::vector<std::string> targetLines = tqv::text::SplitLines(target);
  // The packed text: its first line dropped, empty lines skipped.
  std::vector<std::string> packedLines;
  {
    size_t firstEnd = packed.find('\n');
    std::string_view rest = firstEnd == std::string_view::npos ? std::string_view() : packed.substr(firstEnd + 1);
    for (std::string& line : tqv::text::SplitLines(rest))
      if (!line.empty()) packedLines.push_back(std::move(line));
  }
  auto write = [&](const std::string& line) { result.merged += line + "\r\n"; };
  size_t t = 0, p = 0;
  if (!targetLines.empty()) write(targetLines[t++]);
  while (true) {
    if (p == packedLines.size()) {
      for (; t < targetLines.size(); ++t) {
        write(targetLines[t]);
        result.added.push_back(targetLines[t]);
      }
      break;
    }
    if (t == targetLines.size()) {
      for (; p < packedLines.size(); ++p) result.removed.push_back(packedLines[p]);
      break;
    }
    const std::optional<long long> targetKey = LineKey(targetLines[t]);
    if (!targetKey) {
      ++t;
      continue;
    }
    const std::optional<long long> packedKey = LineKey(packedLines[p]);
    if (!packedKey) {
      ++p;
      continue;
    }
    if (*targetKey == *packedKey) {
      write(packedLines[p]);
      ++t;
      ++p;
    } else if (*targetKey < *packedKey) {
      write(targetLines[t]);
      result.added.push_back(targetLines[t]);
      ++t;
    } else {
      result.removed.push_back(packedLines[p]);
      ++p;
    }
  }
  return result;
}

std::string CVersionMismatchDlg::ReportText(const MergeResult& result) const {
  std::string newHeader = kNewHeader, removedHeader = kRemovedHeader;
  std::string served1302, served1303;
  if (ServerText(m_languageServer, 1302, served1302) && ServerText(m_languageServer, 1303, served1303)) {
    newHeader = served1302;
    removedHeader = served1303;
  }
  std::string text = newHeader;
  for (const std::string& line : result.added) text += line + "\n";
  text += removedHeader;
  for (const std::string& line : result.removed) text += line + "\n";
  return text;
}

std::string CVersionMismatchDlg::Merge(const std::string& targetPath, const std::string& packed,
                                       const std::string& reportPath, const char* workName) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  std::string merged;
  std::string target;
  if (!tqv::fs::ReadFileBytes(targetPath, target)) {
    ShowFileError(GetLastError(), targetPath);
  } else {
    try {
      const MergeResult result = MergeValueTexts(target, packed);
      const std::string work = InFolder(workName);
      if (!tqv::fs::WriteFileAtomic(work, result.merged)) {
        ShowFileError(GetLastError(), work);
      } else if (!tqv::fs::WriteFileAtomic(reportPath, tqv::text::ToCrLf(ReportText(result)))) {
        ShowFileError(GetLastError(), reportPath);
        DeleteFileA(work.c_str());
      } else {
        merged = work;
      }
    } catch (const std::bad_alloc&) {
      ShowFileError(ERROR_NOT_ENOUGH_MEMORY, targetPath);
    }
  }
  SetCursor(previous);
  return merged;
}

HRESULT CVersionMismatchDlg::Prepare() {
  m_mergedTool.clear();
  m_mergedTerminal.clear();
  struct Side {
    const char16_t* stream;
    const char* reportName;
    const char* workName;
    const char* extension;
    std::string* report;
    std::string* merged;
  };
  const Side sides[] = {
      {u"dat", kToolReportName, kToolWorkName, ".dat", &m_toolReport, &m_mergedTool},
      {u"plc", kTerminalReportName, kTerminalWorkName, ".plc", &m_terminalReport, &m_mergedTerminal},
  };
  HRESULT datResult = E_FAIL;
  for (const Side& side : sides) {
    std::string packed;
    HRESULT hr = ReadTextStream(m_storage, side.stream, packed);
    if (side.extension == std::string(".dat")) datResult = hr;
    if (FAILED(hr)) continue;
    const std::string report = InFolder(side.reportName);
    if (!tqv::fs::WriteFileAtomic(report, "")) {
      ShowFileError(GetLastError(), report);
      return E_FAIL;
    }
    *side.report = report;
    *side.merged = Merge(m_instanceBase + side.extension, packed, report, side.workName);
  }
  return datResult;
}

void CVersionMismatchDlg::OpenReport(HWND dialog, const std::string& path) {
  tqv::process::StartInfo info;
  info.program = ViewerProgram();
  std::optional<std::string> native = tqv::fs::ToNative(path);
  info.args = {native ? *native : path};
  if (tqv::process::Process::Start(info)) return;
  std::string text;
  if (!ServerText(m_languageServer, 1304, text)) text = kPathText;
  MessageBoxA(dialog, (text + path).c_str(), "", MB_OK);
}

void CVersionMismatchDlg::OnShow(HWND hwnd) {
  m_shown = true;
  if (!m_storage || FAILED(Prepare())) return;
  OpenReport(hwnd, m_toolReport);
  if (!m_terminalReport.empty()) OpenReport(hwnd, m_terminalReport);
}

void CVersionMismatchDlg::OnOK(HWND hwnd) {
  if (!m_shown) {
    if (!m_storage || FAILED(Prepare())) {
      EndDialog(hwnd, IDOK);
      return;
    }
    for (const std::string* report : {&m_toolReport, &m_terminalReport})
      if (!report->empty()) DeleteFileA(report->c_str());
  }
  struct Apply {
    std::string* merged;
    const char* extension;
  };
  for (const Apply& a : {Apply{&m_mergedTool, ".dat"}, Apply{&m_mergedTerminal, ".plc"}}) {
    if (a.merged->empty()) continue;
    std::string bytes;
    // The instance's file is replaced whole or kept as it was.
    if (tqv::fs::ReadFileBytes(*a.merged, bytes)) tqv::fs::WriteFileAtomic(m_instanceBase + a.extension, bytes);
    DeleteFileA(a.merged->c_str());
  }
  EndDialog(hwnd, IDOK);
}

}  // namespace qmd
