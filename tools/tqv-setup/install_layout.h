#pragma once
// Where the suite is installed on a machine (Windows form). The folder steps
// create these folders and the registry steps point at them.
namespace tqv::setup::layout {

inline constexpr const char* kProgramFilesDir = "C:\\Program Files";
inline constexpr const char* kInstallDir = "C:\\Program Files\\Tqv";
// The parameter tool's folder: its program, help files and "Instances".
inline constexpr const char* kQmtDir = "C:\\Program Files\\Tqv\\Qmt";
inline constexpr const char* kInstancesDir = "C:\\Program Files\\Tqv\\Qmt\\Instances";
// "Modules" beside the folder of the print environment file.
inline constexpr const char* kModulesDir = "C:\\Program Files\\Tqv\\Qmt\\Modules";
inline constexpr const char* kPrintDir = "C:\\Program Files\\Tqv\\Qmt\\Print";
inline constexpr const char* kEnvironmentFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\QmtEnv.ini";
inline constexpr const char* kPageLayoutFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\PageLayout.ini";
inline constexpr const char* kResourceDir = "C:\\Program Files\\Tqv\\Resource";
inline constexpr const char* kResourceDb = "C:\\Program Files\\Tqv\\Resource\\QmtTexts.db";
inline constexpr const char* kHexmireDir = "C:\\Program Files\\Tqv\\Hexmire";
inline constexpr const char* kKrt740Dir = "C:\\Program Files\\Tqv\\Krt740";
// Krt740\Tml "OPCServerPath": where a unit's System.xml goes for the IEC 61850
// client component.
inline constexpr const char* kOpcServerDir = "C:\\Program Files\\Tqv\\Krt740\\OPC";
// The upload program's home folder (its catalog, logs and lists) under the
// Krt740 "InstalledDir", and its data folder (event logs).
inline constexpr const char* kMovanHomeDir = "C:\\Program Files\\Tqv\\Krt740\\TQV\\MOVAN";
inline constexpr const char* kMovanDataDir = "C:\\Program Files\\Tqv\\Krt740\\TQV\\MOVAN\\DATA";

// The bus DDE server's folder with its configuration file, and the pointer
// file in the Windows folder that names it.
inline constexpr const char* kQrbBusDir = "C:\\Program Files\\Tqv\\QRBBus";
inline constexpr const char* kQrbBusConfigFile = "C:\\Program Files\\Tqv\\QRBBus\\QRBBUS.INI";
inline constexpr const char* kQrbBusPointerFile = "C:\\WINDOWS\\QRBBUS.ini";

inline constexpr const char* kTqvKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv";

// The PDF printer of win.ini ("[devices]" name=driver,port; the default
// printer of "[windows] device=" when the machine has none): its documents
// become PDF files in the machine's spool folder C:\WINDOWS\SPOOL\PRINTERS.
inline constexpr const char* kPdfPrinterName = "Tqv PDF Printer";
inline constexpr const char* kPdfPrinterDriver = "winspool";
inline constexpr const char* kPdfPrinterPort = "PDF:";

}  // namespace tqv::setup::layout
