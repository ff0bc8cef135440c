// Printers and text printing.
#include "zentrix/app/zx_printer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/fs/files.h"
#include "platform/print/print.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace {

constexpr const char* kNone = "< none >";
constexpr const char* kCaption = "Zentrix - Disturbance Evaluator";
constexpr const char* kNoPrinter = "There is no default printer installed.";
constexpr int kMaxChoices = 20;

// Program-wide printer state. dc is the open printer's context; font and replaced are the selected
// printer font and the object it displaced; request and setupDc keep the set-up dialog's choice
// across calls.
struct PrinterState {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ replaced = nullptr;
  HWND main = nullptr;
  // Print set-up.
  bool setupDone = false;
  PRINTDLGA request;
  HDC setupDc = nullptr;
  // The abort dialog.
  bool aborted = false;
  HWND abortDialog = nullptr;
};

PrinterState& S() {
  static PrinterState state;
  return state;
}

// The buffer is zero-filled with one byte to spare, and at most size bytes are written into it, so
// the result always ends; longer values are cut.
std::string Profile(const char* section, const char* key, const char* fallback, DWORD size) {
  std::vector<char> buffer(size + 1, '\0');
  GetProfileStringA(section, key, fallback, buffer.data(), size);
  return buffer.data();
}

// The profile's printer devices (names of the [devices] section).
std::vector<std::string> DeviceNames(DWORD size) {
  // With a null key the section's key names come back, each ending with a zero byte; the loop
  // stops at the count returned or at an empty name.
  std::vector<char> buffer(size + 2, '\0');
  DWORD n = GetProfileStringA("devices", nullptr, "", buffer.data(), size);
  std::vector<std::string> names;
  for (DWORD i = 0; i < n && buffer[i] != '\0'; i += static_cast<DWORD>(std::strlen(&buffer[i])) + 1)
    names.push_back(&buffer[i]);
  return names;
}

// [windows] device: name, driver and port ("name,driver,port"; the driver
// ends at the next comma or blank).
struct DefaultDevice {
  std::string name, driver, port;
  bool complete() const { return !name.empty() && !driver.empty() && !port.empty(); }
};
// Example: "PR1,winspool,Ne00:" gives name "PR1", driver "winspool" and port "Ne00:". The fallback
// ",,," gives an empty name, so complete() is false.
DefaultDevice WindowsDevice() {
  const std::string entry = Profile("windows", "device", ",,,", 79);
  DefaultDevice d;
  size_t comma = entry.find(',');
  d.name = entry.substr(0, comma);
  if (comma == std::string::npos) return d;
  std::string rest = entry.substr(comma + 1);
  size_t end = rest.find_first_of(", ");
  d.driver = rest.substr(0, end);
  if (end != std::string::npos) d.port = rest.substr(end + 1);
  return d;
}

// Example: "a,,b" gives "a", "" and "b"; empty text gives one empty field.
std::vector<std::string> Fields(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t comma = text.find(',', pos);
    out.emplace_back(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    if (comma == std::string_view::npos) return out;
    pos = comma + 1;
  }
}

std::string Setting(const std::string& key, const std::string& fallback) {
  std::string v;
  ZXiniGet(key, v, fallback);
  return v;
}

HWND MainWindow() {
  DM_ToolkitData data;
  if (DM_GetToolkitData(DM_PathToID(0, "WiZentrix"), DM_ToolkitItem::Window, &data)) return data.hwnd;
  return nullptr;
}

void RunMainRule(const char* rule) { DM_ExecRule(DM_PathToID(0, rule), DM_PathToID(0, "WiZentrix")); }

// Any command (the Cancel button) ends printing: it sets aborted, enables the owner again and
// destroys the dialog. The close item is greyed, so the button is the only way out.
INT_PTR AbortDialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  PrinterState& s = S();
  switch (msg) {
    case WM_INITDIALOG:
      EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_GRAYED);
      return TRUE;
    case WM_COMMAND:
      s.aborted = true;
      EnableWindow(GetWindow(hwnd, GW_OWNER), TRUE);
      DestroyWindow(hwnd);
      s.abortDialog = nullptr;
      return TRUE;
    default: return FALSE;
  }
}

// Asked by the printer during printing: serves the waiting messages.
BOOL AbortProc(HDC, int) {
  PrinterState& s = S();
  MSG msg;
  // Serves messages so the Cancel button works while pages spool; the dialog's own messages go
  // through IsDialogMessageA. Returning FALSE after a cancel tells GDI to stop the job.
  while (!s.aborted && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (s.abortDialog == nullptr || !IsDialogMessageA(s.abortDialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return s.aborted ? FALSE : TRUE;
}

void RegisterAbortDialog() {
  // The template is registered once, under its name, and reused.
  if (tqv::ui::FindDialogTemplate("PrintDlgBox")) return;
  DialogTemplate t;
  t.caption = "";
  t.style = 0x80000000u | 0x10000000u | 0x00C00000u | 0x00080000u;  // WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
  t.x = 40;
  t.y = 40;
  t.cx = 120;
  t.cy = 40;
  t.items.push_back(MakeDialogItem("Static", "Cancel Printing", -1, SS_CENTER, 4, 6, 120, 12));
  t.items.push_back(MakeDialogItem("Button", "Cancel", IDCANCEL, BS_DEFPUSHBUTTON | WS_TABSTOP, 44, 22, 32, 14));
  tqv::ui::RegisterDialogTemplate("PrintDlgBox", t);
}

// NEWFRAME ends the current page; only a positive result counts as success.
bool PageDone(HDC dc) { return Escape(dc, NEWFRAME, 0, nullptr, nullptr) > 0; }

}  // namespace

bool ZXpriHaveDevices() {
  if (!DeviceNames(4095).empty()) return true;
  ZXmsgWarning(kCaption, kNoPrinter);
  return false;
}

// Returns 0 with dc set, 1 for an unknown kind or a printer stored as none, and 9 when no device
// matches or no context could be made. The "NONE" fallback matches no device unless one has that
// name, which gives 9.
int ZXpriOpen(int kind, int landscape) {
  PrinterState& s = S();
  std::string name, port;
  if (kind == ZX_PRI_AUTO1) {
    const DefaultDevice d = WindowsDevice();
    name = Setting("AUTOPRI1_NAME", d.complete() ? d.name : "NONE");
    port = Setting("AUTOPRI1_PORT", d.complete() ? d.port : "NONE");
  } else if (kind == ZX_PRI_AUTO2) {
    name = Setting("AUTOPRI2_NAME", "NONE");
    port = Setting("AUTOPRI2_PORT", "NONE");
  } else if (kind == ZX_PRI_DEFAULT) {
    name = "SYSTEM";
  } else {
    return 1;
  }
  // Both name and port must be the none text; one of them alone does not skip printing.
  if (name == kNone && port == kNone) return 1;
  s.main = MainWindow();
  const std::string upper = tqv::text::UpperAnsi(name);
  std::string device, driver;
  if (upper == "SYSTEM") {
    // After a set-up dialog, its context is used as it is, keeping the user's choice of printer
    // and options.
    if (s.setupDone && s.setupDc != nullptr) {
      s.dc = s.setupDc;
      return 0;
    }
    const DefaultDevice d = WindowsDevice();
    if (!d.complete()) return 9;
    device = d.name;
    driver = d.driver;
  } else {
    // The match ignores case; the driver is the device's entry up to its first comma or blank.
    for (const std::string& candidate : DeviceNames(4095)) {
      if (tqv::text::UpperAnsi(candidate) != upper) continue;
      device = candidate;
      const std::string entry = Profile("devices", candidate.c_str(), "", 79);
      driver = entry.substr(0, entry.find_first_of(", "));
      break;
    }
    if (device.empty()) return 9;
  }
  const std::string deviceUpper = tqv::text::UpperAnsi(device);
  HDC dc = nullptr;
  if (!landscape) {
    dc = CreateDCA(driver.c_str(), deviceUpper.c_str(), nullptr, nullptr);
  } else {
    HANDLE printer = nullptr;
    std::string printerName = device;
    if (OpenPrinterA(printerName.data(), &printer, nullptr)) {
      // A call with no output buffer reports the size the driver needs; the buffer is at least a
      // DEVMODEA.
      LONG size = DocumentPropertiesA(nullptr, printer, printerName.data(), nullptr, nullptr, 0);
      std::vector<char> buffer(static_cast<size_t>(std::max<LONG>(size, sizeof(DEVMODEA))), '\0');
      auto* mode = reinterpret_cast<DEVMODEA*>(buffer.data());
      if (DocumentPropertiesA(nullptr, printer, printerName.data(), mode, nullptr, DM_OUT_BUFFER) > 0) {
        // Only orientation is flagged, so the DM_UPDATE merge changes nothing else in the
        // printer's defaults.
        mode->dmFields = DM_ORIENTATION;
        mode->dmOrientation = DMORIENT_LANDSCAPE;
        DocumentPropertiesA(nullptr, printer, printerName.data(), mode, mode, DM_UPDATE);
        dc = CreateDCA(driver.c_str(), deviceUpper.c_str(), nullptr, mode);
      }
      ClosePrinter(printer);
    }
  }
  if (dc == nullptr) return 9;
  s.dc = dc;
  RunMainRule("RuPrintActive");
  return 0;
}

void ZXpriClose() {
  PrinterState& s = S();
  RunMainRule("RuPrintNotActive");
  // The set-up dialog's context serves all later printing.
  if (s.dc != nullptr && s.dc != s.setupDc) DeleteDC(s.dc);
  s.dc = nullptr;
}

HDC ZXpriGetDC() { return S().dc; }

// request is reset only on the first call, so later dialogs open with the previous choice. A
// cancel returns 0 and keeps the old setupDc. An older set-up context is deleted only when it is
// neither the new one nor the open printer's dc.
int ZXpriSetup(HWND owner) {
  PrinterState& s = S();
  if (!s.setupDone) s.request = PRINTDLGA{};
  s.request.lStructSize = 66;
  s.request.hwndOwner = owner;
  s.request.Flags = PD_RETURNDC | PD_PRINTSETUP;
  HDC before = s.request.hDC;
  if (!PrintDlgA(&s.request)) return 0;
  if (s.setupDc != nullptr && s.setupDc != s.request.hDC && s.setupDc != s.dc) DeleteDC(s.setupDc);
  (void)before;
  s.setupDone = true;
  s.setupDc = s.request.hDC;
  return 1;
}

// The settings give height, width, weight and face; the face is cut to LF_FACESIZE - 1 bytes, and
// the zeroed struct ends it. Kit languages 1 to 5 get the OEM character set with fixed pitch;
// languages other than 1 to 6 keep the zero-initialised charset and pitch.
void ZXpriFontSelect() {
  PrinterState& s = S();
  if (s.dc == nullptr) return;
  LOGFONTA lf{};
  lf.lfHeight = tqv::text::AtoI(Setting("PRI_HEIGHT", "10"));
  lf.lfWidth = tqv::text::AtoI(Setting("PRI_WIDTH", "6"));
  lf.lfWeight = tqv::text::AtoI(Setting("PRI_WEIGHT", "0"));
  const std::string face = Setting("PRI_FONT", "Courier New Bold");
  std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  const int language = ZXstart().kitLanguage;
  if (language >= 1 && language <= 5) {
    lf.lfCharSet = OEM_CHARSET;
    lf.lfPitchAndFamily = FIXED_PITCH;
  } else if (language == 6) {
    lf.lfCharSet = 204;
    lf.lfPitchAndFamily = FF_MODERN;
  }
  s.font = CreateFontIndirectA(&lf);
  s.replaced = SelectObject(s.dc, s.font);
}

void ZXpriFontRelease() {
  PrinterState& s = S();
  // The displaced object is selected back before the font is deleted, so the font is never deleted
  // while still selected.
  if (s.dc != nullptr && s.replaced != nullptr) SelectObject(s.dc, s.replaced);
  if (s.font != nullptr) DeleteObject(s.font);
  s.font = nullptr;
  s.replaced = nullptr;
}

int ZXpriLineHeight() {
  TEXTMETRICA tm;
  if (S().dc == nullptr || !GetTextMetricsA(S().dc, &tm)) return 0;
  return tm.tmHeight + tm.tmExternalLeading;
}

// Disables the main window, opens the modeless cancel dialog, installs AbortProc and starts the
// document under the window's title (at most 39 characters). On failure it undoes the window
// changes and returns 0; callers still call ZXpriEndDoc(0).
int ZXpriStartDoc() {
  PrinterState& s = S();
  if (s.dc == nullptr) return 0;
  if (s.main == nullptr) s.main = MainWindow();
  EnableWindow(s.main, FALSE);
  s.aborted = false;
  RegisterAbortDialog();
  s.abortDialog = CreateDialogParamA(nullptr, "PrintDlgBox", s.main, &AbortDialogProc, 0);
  Escape(s.dc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&AbortProc), nullptr);
  char title[40] = "";
  if (s.main != nullptr) GetWindowTextA(s.main, title, sizeof title);
  int r = Escape(s.dc, STARTDOC, static_cast<int>(std::strlen(title)), title, nullptr);
  if (r > 0) return 1;
  ZXlog("Error from Startdoc " + std::to_string(r), 0);
  EnableWindow(s.main, TRUE);
  if (s.abortDialog != nullptr) DestroyWindow(s.abortDialog);
  s.abortDialog = nullptr;
  return 0;
}

void ZXpriEndDoc(int success) {
  PrinterState& s = S();
  if (s.dc != nullptr) Escape(s.dc, success ? ENDDOC : ABORTDOC, 0, nullptr, nullptr);
  // After a cancel, AbortDialogProc has already enabled the owner and destroyed the dialog.
  if (!s.aborted) {
    EnableWindow(s.main, TRUE);
    if (s.abortDialog != nullptr) DestroyWindow(s.abortDialog);
    s.abortDialog = nullptr;
  }
}

// 1100 x 1100 logical units are stretched over the printable area (with HORZRES 4800 one unit is
// about 4.4 pixels). SaveDC pairs with ZXpriRestoreMapping's RestoreDC(-1), so each call needs
// exactly one restore.
void ZXpriTextMapping() {
  HDC dc = S().dc;
  if (dc == nullptr) return;
  SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1100, 1100, nullptr);
  SetViewportExtEx(dc, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
}

void ZXpriRestoreMapping() {
  if (S().dc != nullptr) RestoreDC(S().dc, -1);
}

// Returns 20 without a printer, on a failed page, on a failed start or on a cancel, else 0. An
// empty or unreadable file starts and ends a document with no page and returns 0.
int ZXpriTextFile(std::string_view fileName) {
  PrinterState& s = S();
  if (s.dc == nullptr) return 20;
  ZXpriTextMapping();
  ZXpriFontSelect();
  TEXTMETRICA tm;
  GetTextMetricsA(s.dc, &tm);
  // h is at least 1 so the division cannot fail. With an average width of 12, c = 91, so a line
  // holds 90 characters; a width above 55 gives c below 20, and 80 is used instead.
  const int h = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
  int c = tm.tmAveCharWidth > 0 ? 1100 / tm.tmAveCharWidth : 80;
  if (c < 20) c = 80;
  const int lines = std::max(1, 1050 / h);
  bool failed = false;
  if (!ZXpriStartDoc()) {
    ZXpriEndDoc(0);
    failed = true;
  } else {
    ZXpath path;
    ZXpathSplit(path, fileName);
    // The file's text: up to a zero byte, where a saved comment ends.
    std::string bytes;
    if (!ZXreadFile(ZXpathFull(path), bytes, ZX_TEXT_FILE_BOUND)) bytes.clear();
    const std::string_view text = ZXstrUpToZero(bytes);
    // A printed line takes at most c - 1 characters; a longer line goes on.
    size_t pos = 0;
    // Example with c = 91: a 200-character line with no newline prints as pieces of 90, 90 and 20.
    // A line ending in "\r\n" loses both characters.
    auto next = [&](std::string& line) {
      if (pos >= text.size()) return false;
      size_t take = std::min(static_cast<size_t>(c - 1), text.size() - pos);
      if (const size_t nl = text.find('\n', pos); nl != std::string::npos && nl < pos + take) take = nl - pos + 1;
      line = std::string(text.substr(pos, take));
      pos += take;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    };
    std::string line;
    bool more = next(line);
    while (more && !s.aborted) {
      // Font and mapping are set up again before every page, so each page starts from the same
      // mapping and font.
      ZXpriFontRelease();
      ZXpriRestoreMapping();
      ZXpriTextMapping();
      ZXpriFontSelect();
      for (int i = 0; i < lines && more; ++i) {
        TextOutA(s.dc, 100, i * h + 50, line.c_str(), static_cast<int>(line.size()));
        more = next(line);
      }
      if (!PageDone(s.dc)) {
        failed = true;
        break;
      }
    }
    ZXpriEndDoc(failed || s.aborted ? 0 : 1);
  }
  ZXpriFontRelease();
  ZXpriRestoreMapping();
  return failed || s.aborted ? 20 : 0;
}

// Prints with the context's current mapping and font; nothing is set here. Returns 1 without a
// printer, on a failed start, on a failed page or on a cancel. When the item count cannot be read,
// the document is started and ended with no page.
int ZXpriList(DM_ID list, std::string_view title) {
  PrinterState& s = S();
  if (s.dc == nullptr) return 1;
  TEXTMETRICA tm;
  GetTextMetricsA(s.dc, &tm);
  const int h = std::max(1, static_cast<int>(tm.tmHeight + tm.tmExternalLeading));
  const int lines = std::max(1, 1100 / h);
  if (!ZXpriStartDoc()) {
    ZXpriEndDoc(0);
    return 1;
  }
  bool failed = false;
  DM_Value count;
  if (DM_GetValue(list, DM_Attr::itemcount, 0, &count)) {
    const long long items = count.AsInt();
    long long next = 0;  // 0: the title, then the items 1..count
    bool more = true;
    while (more && !s.aborted) {
      for (int j = 0; j < lines && more; ++j) {
        std::string text;
        if (next == 0) {
          text = std::string(title);
        } else {
          DM_Value item;
          if (!DM_GetValue(list, DM_Attr::content, static_cast<int>(next), &item)) {
            more = false;
            break;
          }
          text = item.AsString();
        }
        TextOutA(s.dc, 100, h * (j + 5), text.c_str(), static_cast<int>(text.size()));
        // Example with 3 items: the title, then items 1, 2 and 3; next becomes 4, which is above
        // 3, so printing stops after 4 rows. A content read that fails ends the print early.
        more = ++next <= items;
      }
      if (!PageDone(s.dc)) {
        failed = true;
        break;
      }
    }
  }
  ZXpriEndDoc(failed || s.aborted ? 0 : 1);
  return failed || s.aborted ? 1 : 0;
}

bool ZXpriAborted() { return S().aborted; }
HWND ZXpriAbortDialog() { return S().abortDialog; }
HWND ZXpriMainWindow() { return S().main ? S().main : MainWindow(); }

// Returns 1 even when the dialog is cancelled.
long TaskWinPrintSetup() {
  ZXpriSetup(MainWindow());
  return 1;
}

// Returns 0 only when no printer is installed; a printer that fails to open still gives 1.
long TaskWinPrintList(DM_ID list, std::string_view title) {
  if (!ZXpriHaveDevices()) return 0;
  if (ZXpriOpen(ZX_PRI_DEFAULT, 0) == 0) {
    ZXpriList(list, title);
    ZXpriClose();
  }
  return 1;
}

long TaskWinAutoPrintSetup(DM_ID list1, DM_ID list2) {
  // Each device entry is a driver followed by ports; each port after the first field becomes one
  // choice "device,port", with the device name cut to 79 characters and the port to 9, and 20
  // choices at most. The scan stops at the first device with an empty entry.
  const std::vector<std::string> devices = DeviceNames(199);
  if (devices.empty()) {
    ZXmsgWarning(kCaption, kNoPrinter);
    return 0;
  }
  std::vector<std::string> choices;
  for (const std::string& device : devices) {
    const std::string entry = Profile("devices", device.c_str(), "", 79);
    if (entry.empty()) break;
    std::vector<std::string> fields = Fields(entry);
    for (size_t i = 1; i < fields.size() && static_cast<int>(choices.size()) < kMaxChoices; ++i)
      choices.push_back(device.substr(0, 79) + "," + fields[i].substr(0, 9));
  }
  const std::vector<std::string> device = Fields(Profile("windows", "device", ",,,", 79));
  const std::string defName = !device.empty() ? device[0] : "";
  const std::string defPort = device.size() > 2 ? device[2] : "";
  const std::string current[2] = {Setting("AUTOPRI1_NAME", defName) + "," + Setting("AUTOPRI1_PORT", defPort),
                                  Setting("AUTOPRI2_NAME", defName) + "," + Setting("AUTOPRI2_PORT", defPort)};
  const DM_ID lists[2] = {list1, list2};
  for (int k = 0; k < 2; ++k) {
    std::vector<DM_ContentItem> items;
    items.push_back({ZXtext("StNonePrinter"), false});
    size_t active = 1;
    for (size_t i = 0; i < choices.size(); ++i) {
      items.push_back({choices[i], false});
      // Item 1 is "none", and choices[i] is item i + 2; the first match wins. Example: a stored
      // "PR1,LPT1:" equal to choices[0] makes item 2 active. With no match, "none" stays active.
      if (choices[i] == current[k] && active == 1) active = i + 2;
    }
    DM_SetContent(lists[k], items);
    ZXkitSetInt(lists[k], DM_Attr::activeitem, static_cast<long long>(active));
  }
  return 1;
}

// "PR1,LPT1:" stores NAME "PR1" and PORT "LPT1:"; a choice without both fields, such as the "none"
// item, stores the none text for both, which ZXpriOpen then treats as no printer.
long TaskWinAutoPrintStore(std::string_view choice1, std::string_view choice2) {
  const std::string_view choices[2] = {choice1, choice2};
  for (int k = 0; k < 2; ++k) {
    const std::vector<std::string> fields = Fields(choices[k]);
    const bool both = fields.size() >= 2 && !fields[0].empty() && !fields[1].empty();
    const std::string prefix = k == 0 ? "AUTOPRI1_" : "AUTOPRI2_";
    ZXiniSet(prefix + "NAME", both ? fields[0] : kNone);
    ZXiniSet(prefix + "PORT", both ? fields[1] : kNone);
  }
  return 1;
}

void ZXprinterReset() {
  PrinterState& s = S();
  // A dc that is also the set-up context is deleted only once, through setupDc; the full reset
  // makes the next set-up dialog start from defaults.
  if (s.dc != nullptr && s.dc != s.setupDc) DeleteDC(s.dc);
  if (s.setupDc != nullptr) DeleteDC(s.setupDc);
  if (s.font != nullptr) DeleteObject(s.font);
  s = PrinterState{};
}
