// The installed printers as win.ini describes them, their device modes, and
// printer handles.
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/machine/machine.h"
#include "platform/print/print_internal.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"

namespace tqv::print {
namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t c = s.find(',', start);
    out.push_back(Trim(s.substr(start, c == std::string::npos ? std::string::npos : c - start)));
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return out;
}

struct State {
  std::mutex mu;
  std::map<std::string, DEVMODEA> modes;  // upper-case printer name -> kept mode
  std::map<HANDLE, std::string> handles;
  std::uintptr_t nextHandle = 0x7000;
};
State& S() {
  static State* s = new State;
  return *s;
}

void PaperSize(SHORT paper, int* w, int* h) {  // tenths of a millimetre
  switch (paper) {
    case DMPAPER_LETTER: *w = 2159; *h = 2794; break;
    case DMPAPER_LEGAL: *w = 2159; *h = 3556; break;
    case DMPAPER_A3: *w = 2970; *h = 4200; break;
    case DMPAPER_A5: *w = 1480; *h = 2100; break;
    default: *w = 2100; *h = 2970; break;
  }
}

}  // namespace

std::vector<PrinterEntry> InstalledPrinters() {
  std::vector<PrinterEntry> out;
  std::vector<char> keys(32768);
  DWORD n = GetProfileStringA("devices", nullptr, "", keys.data(), static_cast<DWORD>(keys.size()));
  for (size_t i = 0; i < n && keys[i];) {
    std::string key(&keys[i]);
    i += key.size() + 1;
    char value[1024];
    GetProfileStringA("devices", key.c_str(), "", value, sizeof(value));
    auto fields = SplitCommas(value);
    PrinterEntry e;
    e.name = key;
    e.driver = fields.empty() ? "" : fields[0];
    for (size_t f = 1; f < fields.size(); ++f) {
      if (!fields[f].empty()) e.ports.push_back(fields[f]);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string DefaultPrinterName() {
  char value[1024];
  GetProfileStringA("windows", "device", "", value, sizeof(value));
  auto fields = SplitCommas(value);
  return fields.empty() ? "" : fields[0];
}

bool InstallPrinter(const std::string& name, const std::string& driver, const std::string& port, bool makeDefault) {
  if (name.empty() || name.find_first_of(",=[]\r\n") != std::string::npos) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return false;
  }
  if (!WriteProfileStringA("devices", name.c_str(), (driver + "," + port).c_str())) return false;
  if (makeDefault || DefaultPrinterName().empty()) {
    return WriteProfileStringA("windows", "device", (name + "," + driver + "," + port).c_str()) != 0;
  }
  return true;
}

std::string SpoolDir() { return tqv::machine::WindowsDir() + "\\SPOOL\\PRINTERS"; }

std::string PrinterComment(const PrinterEntry&) { return "PDF files in " + SpoolDir(); }

bool FindPrinter(const std::string& name, PrinterEntry* out) {
  for (auto& p : InstalledPrinters()) {
    if (tqv::text::EqualsNoCase(p.name, name)) {
      if (out) *out = p;
      return true;
    }
  }
  return false;
}

DEVMODEA DefaultDevMode(const std::string& printerName) {
  {
    std::lock_guard<std::mutex> lock(S().mu);
    auto it = S().modes.find(tqv::text::UpperAnsi(printerName));
    if (it != S().modes.end()) return it->second;
  }
  DEVMODEA m;
  std::strncpy(m.dmDeviceName, printerName.c_str(), CCHDEVICENAME - 1);
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
  m.dmOrientation = DMORIENT_PORTRAIT;
  m.dmPaperSize = DMPAPER_A4;
  m.dmCopies = 1;
  m.dmPrintQuality = 300;
  m.dmYResolution = 300;
  m.dmScale = 100;
  return m;
}

DEVMODEA MergeDevMode(DEVMODEA base, const DEVMODEA* in) {
  if (!in) return base;
  DWORD f = in->dmFields;
  if (f & DM_ORIENTATION) base.dmOrientation = in->dmOrientation;
  if (f & DM_PAPERSIZE) base.dmPaperSize = in->dmPaperSize;
  if (f & DM_PAPERLENGTH) base.dmPaperLength = in->dmPaperLength;
  if (f & DM_PAPERWIDTH) base.dmPaperWidth = in->dmPaperWidth;
  if (f & DM_SCALE) base.dmScale = in->dmScale;
  if (f & DM_COPIES) base.dmCopies = in->dmCopies;
  if (f & DM_DEFAULTSOURCE) base.dmDefaultSource = in->dmDefaultSource;
  if (f & DM_PRINTQUALITY) base.dmPrintQuality = in->dmPrintQuality;
  if (f & DM_COLOR) base.dmColor = in->dmColor;
  if (f & DM_DUPLEX) base.dmDuplex = in->dmDuplex;
  if (f & DM_YRESOLUTION) base.dmYResolution = in->dmYResolution;
  if (f & DM_COLLATE) base.dmCollate = in->dmCollate;
  base.dmFields |= f & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX);
  return base;
}

gdi::DeviceInfo DeviceFor(const DEVMODEA& mode) {
  gdi::DeviceInfo d;
  d.technology = DT_RASPRINTER;
  d.dpiX = mode.dmPrintQuality > 0 ? mode.dmPrintQuality : 300;
  d.dpiY = mode.dmYResolution > 0 ? mode.dmYResolution : d.dpiX;
  int w, h;
  PaperSize(mode.dmPaperSize, &w, &h);
  if ((mode.dmFields & DM_PAPERWIDTH) && mode.dmPaperWidth > 0) w = mode.dmPaperWidth;
  if ((mode.dmFields & DM_PAPERLENGTH) && mode.dmPaperLength > 0) h = mode.dmPaperLength;
  if (mode.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
  d.physicalWidth = static_cast<int>(std::lround(w / 254.0 * d.dpiX));
  d.physicalHeight = static_cast<int>(std::lround(h / 254.0 * d.dpiY));
  d.width = d.physicalWidth;
  d.height = d.physicalHeight;
  d.offsetX = 0;
  d.offsetY = 0;
  d.bitsPixel = 24;
  d.defaultFontHeight = d.dpiY / 6;  // 12 points
  return d;
}

std::string PrinterOfHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().handles.find(h);
  return it == S().handles.end() ? std::string() : it->second;
}

}  // namespace tqv::print

using namespace tqv::print;

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA*) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  PrinterEntry e;
  if (!name || !FindPrinter(name, &e)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  HANDLE h = reinterpret_cast<HANDLE>(S().nextHandle);
  S().nextHandle += 4;
  S().handles[h] = e.name;
  *printer = h;
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> lock(S().mu);
  if (S().handles.erase(printer) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR deviceName, DEVMODEA* out, DEVMODEA* in, DWORD mode) {
  std::string name = PrinterOfHandle(printer);
  if (name.empty() && deviceName && FindPrinter(deviceName, nullptr)) name = deviceName;
  if (name.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  if (mode == 0) return static_cast<LONG>(sizeof(DEVMODEA));
  DEVMODEA merged = DefaultDevMode(name);
  if (mode & DM_IN_BUFFER) merged = MergeDevMode(merged, in);
  if (mode & DM_UPDATE) {
    std::lock_guard<std::mutex> lock(S().mu);
    S().modes[tqv::text::UpperAnsi(name)] = merged;
  }
  if (mode & DM_OUT_BUFFER) {
    if (!out) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    *out = merged;
  }
  return 1;  // IDOK
}
