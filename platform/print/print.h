#pragma once
// Printers and print jobs. The installed printers are the entries of the
// [devices] section of win.ini ("name=driver,port[,port...]"), the default
// printer the [windows] "device=name,driver,port" entry, as programs read
// them. A printer's device context records what is drawn on each page; every
// document becomes one PDF file with one page per printed page, written to
// the file named by DOCINFO.lpszOutput or else to the machine's spool folder
// (C:\WINDOWS\SPOOL\PRINTERS). Files appear whole at EndDoc or not at all.
//
// Printer devices have 300 pixels per inch and no unprintable margin
// (HORZRES = PHYSICALWIDTH), A4 portrait unless the device mode says
// otherwise.
#include <string>
#include <vector>

#include "platform/gdi/record.h"

inline constexpr int CCHDEVICENAME = 32;
inline constexpr int CCHFORMNAME = 32;

// The full 156-byte device mode. The printer fields dmOrientation ..
// dmPrintQuality share their bytes with the display fields dmPosition,
// dmDisplayOrientation and dmDisplayFixedOutput (dmPosition.x covers
// dmOrientation and dmPaperSize, dmPosition.y dmPaperLength and
// dmPaperWidth), as in the Windows structure; all of them start at zero.
struct DEVMODEA {
  char dmDeviceName[CCHDEVICENAME] = {};
  WORD dmSpecVersion = 0x0401;
  WORD dmDriverVersion = 0;
  WORD dmSize = 156;
  WORD dmDriverExtra = 0;
  DWORD dmFields = 0;
  union {
    struct {
      SHORT dmOrientation;
      SHORT dmPaperSize;
      SHORT dmPaperLength;  // tenths of a millimetre
      SHORT dmPaperWidth;
      SHORT dmScale;
      SHORT dmCopies;
      SHORT dmDefaultSource;
      SHORT dmPrintQuality;  // dots per inch when positive
    };
    struct {
      struct {
        LONG x;
        LONG y;
      } dmPosition;  // POINTL's layout (POINTL itself has initialisers)
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
    BYTE dmUnionBytes_[16] = {};  // gives both views their zero start
  };
  SHORT dmColor = 0;
  SHORT dmDuplex = 0;
  SHORT dmYResolution = 0;
  SHORT dmTTOption = 0;
  SHORT dmCollate = 0;
  char dmFormName[CCHFORMNAME] = {};
  WORD dmLogPixels = 0;
  DWORD dmBitsPerPel = 0;
  DWORD dmPelsWidth = 0;
  DWORD dmPelsHeight = 0;
  DWORD dmDisplayFlags = 0;
  DWORD dmDisplayFrequency = 0;
  DWORD dmICMMethod = 0;
  DWORD dmICMIntent = 0;
  DWORD dmMediaType = 0;
  DWORD dmDitherType = 0;
  DWORD dmReserved1 = 0;
  DWORD dmReserved2 = 0;
  DWORD dmPanningWidth = 0;
  DWORD dmPanningHeight = 0;
};
static_assert(sizeof(DEVMODEA) == 156, "the Windows size of DEVMODEA");

inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;
inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_LEGAL = 5;
inline constexpr SHORT DMPAPER_A3 = 8;
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_A5 = 11;
// DocumentProperties modes.
inline constexpr DWORD DM_UPDATE = 1;
inline constexpr DWORD DM_COPY = 2;
inline constexpr DWORD DM_PROMPT = 4;
inline constexpr DWORD DM_MODIFY = 8;
inline constexpr DWORD DM_OUT_BUFFER = DM_COPY;
inline constexpr DWORD DM_IN_BUFFER = DM_MODIFY;
inline constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
inline constexpr DWORD DM_OUT_DEFAULT = DM_UPDATE;

struct DOCINFOA {
  int cbSize = sizeof(DOCINFOA);
  LPCSTR lpszDocName = nullptr;
  LPCSTR lpszOutput = nullptr;
  LPCSTR lpszDatatype = nullptr;
  DWORD fwType = 0;
};

struct PRINTER_DEFAULTSA {
  LPSTR pDatatype = nullptr;
  DEVMODEA* pDevMode = nullptr;
  DWORD DesiredAccess = 0;
};

// Spooler results and escapes.
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;
inline constexpr int SP_USERABORT = -3;
inline constexpr int SP_OUTOFDISK = -4;
inline constexpr int SP_OUTOFMEMORY = -5;
inline constexpr int NEWFRAME = 1;
inline constexpr int ABORTDOC = 2;
inline constexpr int NEXTBAND = 3;
inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int SETABORTPROC = 9;
inline constexpr int STARTDOC = 10;
inline constexpr int ENDDOC = 11;
inline constexpr int GETPHYSPAGESIZE = 12;
inline constexpr int GETPRINTINGOFFSET = 13;
inline constexpr int GETSCALINGFACTOR = 14;

using ABORTPROC = BOOL (*)(HDC hdc, int error);

// driver "DISPLAY" (or null with device "DISPLAY") gives a screen context;
// otherwise device names a printer (driver "WINSPOOL" or its own driver
// name). Unknown printers give null with GetLastError 1801.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
// An information context: the same as CreateDCA here.
HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
// Applies a new device mode to a printer context between pages.
HDC ResetDCA(HDC hdc, const DEVMODEA* mode);

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
BOOL ClosePrinter(HANDLE printer);
// mode 0: the size of the printer's device mode. DM_OUT_BUFFER copies the
// printer's mode (merged with `in` under DM_IN_BUFFER) to `out`;
// DM_UPDATE also keeps the merged mode as the printer's own for this process.
// Returns IDOK (1), or a negative number on failure.
LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPSTR deviceName, DEVMODEA* out, DEVMODEA* in, DWORD mode);

// The job number (> 0), or SP_ERROR.
int StartDocA(HDC hdc, const DOCINFOA* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// Writes the document's file; a document without pages writes none.
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);
int Escape(HDC hdc, int escape, int inCount, LPCSTR inData, void* outData);

namespace tqv::print {

struct PrinterEntry {
  std::string name;
  std::string driver;
  std::vector<std::string> ports;
};
// The [devices] entries in file order.
std::vector<PrinterEntry> InstalledPrinters();
// The [windows] device entry's printer name ("" when none).
std::string DefaultPrinterName();
// Adds (or replaces) a printer in win.ini; makes it the default when asked
// or when there is none yet.
bool InstallPrinter(const std::string& name, const std::string& driver, const std::string& port, bool makeDefault);
// The machine's spool folder (Windows form).
std::string SpoolDir();
// What the print dialogs show as a printer's comment: where its documents
// go (every printer of the machine makes PDF files).
std::string PrinterComment(const PrinterEntry& printer);
// The default device mode of a printer (A4 portrait, 300 dpi, one copy).
DEVMODEA DefaultDevMode(const std::string& printerName);
gdi::DeviceInfo DeviceFor(const DEVMODEA& mode);

// Tests: the next time a step runs it fails as a refusing printer would.
enum class Step { CreateDC, StartDoc, StartPage, EndPage, EndDoc };
void FailNext(Step step);
void ClearFailures();

// The documents that ended (EndDoc), oldest first, and the files written
// (native paths). A document without pages writes no file: its file is "".
struct FinishedJob {
  std::string printer;
  std::string docName;
  std::string file;  // "" for a document without pages
  int pages = 0;
  int copies = 1;
};
std::vector<FinishedJob> FinishedJobs();

// Tests: keep what every page rendered from now on drew (device units),
// oldest first; turning it on or off forgets the pages kept.
void KeepPageRecords(bool on);
std::vector<std::vector<gdi::Record>> KeptPages();

}  // namespace tqv::print
