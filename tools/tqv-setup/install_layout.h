#pragma once
// Where the suite is installed on a machine (Windows form). The folder steps
// create these folders and the registry steps point at them. The shared
// libraries (the platform's and the in-process servers) and the session
// broker lie in the machine's system folder, C:\WINDOWS\SYSTEM32
// (machine::SystemDir()), where every installed program's run path points.
namespace tqv::setup::layout {

inline constexpr const char* kProgramFilesDir = "C:\\Program Files";
inline constexpr const char* kInstallDir = "C:\\Program Files\\Tqv";
// The parameter tool's folder: the client and every program of the tool
// (the names of Reaper's kill list, the zone plotter among them), its print
// environment file, help files and "Instances". Its registry values all
// name it: QmtBase "InstanceDir", the folder of "EnvironmentPath" and
// Hexmire "Hexmirepath".
inline constexpr const char* kQmtDir = "C:\\Program Files\\Tqv\\Qmt";
inline constexpr const char* kInstancesDir = "C:\\Program Files\\Tqv\\Qmt\\Instances";
inline constexpr const char* kEnvironmentFile = "C:\\Program Files\\Tqv\\Qmt\\QmtEnv.ini";
inline constexpr const char* kHexmireDir = kQmtDir;
// "Modules" beside the folder of the print environment file.
inline constexpr const char* kModulesDir = "C:\\Program Files\\Tqv\\Modules";
// The print server's page layout and logo.
inline constexpr const char* kPrintDir = "C:\\Program Files\\Tqv\\Qmt\\Print";
inline constexpr const char* kPageLayoutFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\PageLayout.ini";
inline constexpr const char* kResourceDir = "C:\\Program Files\\Tqv\\Resource";
inline constexpr const char* kResourceDb = "C:\\Program Files\\Tqv\\Resource\\QmtTexts.db";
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

// The SCADA system's objects the starter uses (UpdateQMTInstance, Trimora
// Release).
inline constexpr const char* kScadaDir = "C:\\Program Files\\Tqv\\Scada";

inline constexpr const char* kTqvKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv";

// The PDF printer of win.ini ("[devices]" name=driver,port; the default
// printer of "[windows] device=" when the machine has none): its documents
// become PDF files in the machine's spool folder C:\WINDOWS\SPOOL\PRINTERS.
inline constexpr const char* kPdfPrinterName = "Tqv PDF Printer";
inline constexpr const char* kPdfPrinterDriver = "winspool";
inline constexpr const char* kPdfPrinterPort = "PDF:";

}  // namespace tqv::setup::layout
