#pragma once
// The printer settings store: the user's print choices kept between calls
// under HKLM SOFTWARE\Varnel\Vistrel\Tqv\Qmt\QmtPrint, with the subkeys
// "Print" (setting groups, value kinds, printer names, StationBayTerminal),
// "Devmode" (the chosen printer's device mode, one value per field) and
// "PrintToFile" (a one-shot request to print into a text file), and the two
// path values of QmtBase the print server reads.
//
// Every operation returns S_OK or the registry call's Win32 error minus
// 100000 with COM error information (source the print server's ProgID, no
// interface). A failure ends the operation at once; values written before it
// stay written. Keys are opened for the operation and closed after it.
#include <string>

#include "platform/print/print.h"

namespace inkwell {

inline constexpr const char* kQmtKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt";
inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
inline constexpr const char* kPrintSettingsKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint";
inline constexpr const char* kPrintKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint\\Print";
inline constexpr const char* kDevmodeKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint\\Devmode";
inline constexpr const char* kPrintToFileKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint\\PrintToFile";

// What is printed: setting groups 1..4 (1 = printed), the tool's values
// ("QMT values", QmtCheck) and the terminal's values ("Terminal values",
// TermCheck).
struct PrintChoices {
  int setGroups[4] = {1, 0, 0, 0};
  int qmtValues = 1;
  int terminalValues = 1;
};

struct PrinterNames {
  std::string driver;
  std::string device;
  std::string port;
};

// FileFlag values of the print-to-file request.
inline constexpr DWORD kNoFileRequest = 0;
inline constexpr DWORD kFileFromPrintDialog = 1;
// Chosen in the print setup dialog of a computer without printer: after
// printing, the whole QmtPrint key is deleted.
inline constexpr DWORD kFileFromSetupDialog = 2;

// QmtBase EnvironmentPath and PagelayoutPath.
HRESULT LoadPaths(std::string& environmentPath, std::string& layoutPath);

// Creates or opens "Print". A new key, or one that holds none of the
// setting groups Set1..Set4 (first use: the client writes its
// StationBayTerminal there before a print, so a computer that never
// printed can have the key; README.md), gets the defaults 1, 0, 0, 0, 1,
// 1; any other is read, a missing QmtCheck or TermCheck being written as 1.
HRESULT LoadPrintSettings(PrintChoices& choices, bool& firstUse);
// Writes the printer names, and the choices first when given.
HRESULT SavePrintSettings(const PrintChoices* choices, const PrinterNames& printer);
// Writes the choices of the print setup dialog.
HRESULT SaveSetupDialogSettings(const PrintChoices& choices);
HRESULT LoadPrinterNames(PrinterNames& printer);

// Writes every field of the device mode (landscape whatever it says) into
// "Devmode", in the store's order; 16-bit fields zero-extended.
HRESULT SaveDevMode(const DEVMODEA& mode);
// Reads the stored device mode; bytes no value fills are zero.
HRESULT LoadDevMode(DEVMODEA& mode);

// A missing "PrintToFile" gives kNoFileRequest and success; the name is read
// only for a request.
HRESULT LoadPrintToFile(DWORD& flag, std::string& fileName);
HRESULT ResetPrintToFile();
// flag kFileFromPrintDialog or kFileFromSetupDialog.
HRESULT SavePrintToFile(DWORD flag, const std::string& fileName);

// Deletes QmtPrint with all its subkeys.
HRESULT DeletePrintSettings();

// StationBayTerminal of "Print"; found false (and "") when the key or the
// value cannot be read.
std::string ReadStationBayTerminal(bool* found = nullptr);

}  // namespace inkwell
