#pragma once
// The upload program's program-wide run state: one instance for the whole
// process, filled by the start-up (command line, registry, MOVAN.INI), the
// station and object files and the unit set-up, and read by every area
// through MVRun() and the accessors below. Areas keep their own private
// state (catalog, logs, port table, QRB client, terminal) in their own
// files; what is shared between areas lives here.
//
// Tests set the fields directly and call MVRun_Reset between cases.
#include <cstdint>
#include <string>
#include <vector>

struct MVRunState {
  // --- which build runs -------------------------------------------------
  // The earlier build (program Movan-Earlier) sets this before the run; the
  // areas read it at the few points where that build behaves differently.
  bool earlierBuild = false;

  // --- start: command line and MOVAN.INI -------------------------------
  int runMode = 1;    // 1 undefined, 2 polling, 3 remote list
  int scope = 1;      // 1 every station of the project, 6 one station
  int unitMode = 0;   // 0, 7 "UNIT:", 8 "LST:"
  std::string unitPath;    // the "UNIT:" fields
  std::string unitAction;  // "SelDistE", "AllDistH" ...
  std::string unitFile;
  std::int16_t quit = 0;
  int startLevel = 0;
  double version = 1.3;
  std::string language;  // catalog language code ("" at start-up)
  int size = 100;        // size unit of the logs
  int dialRetry = 0;
  int nofnac = 20;          // "N" replies a QRB read accepts; attempts of a request
  int winDelayDirect = 0;   // reply time-out on a direct line, ms (0: 2000)
  int winDelayModem = 0;    // reply time-out on a modem line, ms (0: 2000)
  int bundlexWait = 600;    // seconds the Bundlex hand-off waits for its process
  // Names of MOVAN.INI (upper-cased): the choices file of the level test, the
  // unit tags and the marker files of objects and stations.
  std::string choicesName;   // dolv100
  std::string tagDolv12;     // movanv12
  std::string tagDolv3;      // movanv3
  std::string tagTerminal;   // movandr
  std::string objectMarker;  // mvnobject
  std::string stationMarker; // mvnstation

  // --- folders (Windows form) -------------------------------------------
  std::string installDir;
  std::string homeDir;     // installDir + "\TQV\MOVAN"
  std::string dataDir;     // homeDir + "\DATA"
  std::string rootDir;     // tqvrootdir
  std::string projectDir;  // projectdir
  std::string stationDir;  // stationdir
  std::string evaluatorDir;
  std::string recorderDir;  // rootDir + "\KOLFA" when it exists
  std::string currentPath;  // the directory made current last (MVPath_SetToCurrent)
  int level = 0;            // level of the current directory: 4 station, 3 object, 2 unit, 0
  int unitKind = 0;         // of a unit directory: 1 DOLV 1/2, 3 DOLV 3 or terminal, 0

  // --- the station being polled -----------------------------------------
  std::string stationName;  // display name
  int stationNumber = 0;
  int infHdl = 0;           // station marker file: INF-HDL, COM-ACC, POL-THS, POL-INT, STN-TYP
  int comAcc = 0;
  int polThs = 0;
  int polInt = 0;
  int stationType = 0;      // 0 terminal station, 1 file station
  int objectInfHdl = 0;     // object marker file: INF-HDL, COM-ACC (-1 unless SET-USE is 1), SET-USE
  int objectComAcc = -1;
  int objectSetUse = 0;
  bool connectionLine = false;  // PHN-STN.DAT has a CONNECTION line
  std::string phoneNumber;
  int lineState = 3;        // 2 hanging up, 3 finished, 4 dialing, 5 connected
  bool connected = false;   // set by the dialer's result
  std::string lastConnectDate;  // poll record "LastConnect": "YY-MM-DD"
  std::string lastConnectTime;  // "hh:mm:ss.mmm"
  int lineKind = 2;         // 1 connected directly, 2 otherwise
  int port = 1;             // COM number of the station
  long baud = 1200;
  char parity = 'E';
  int dataBits = 7;
  int stopBits = 2;
  std::string handshake;
  int accessCode = 100;     // communication access code: 100, 97 or 95

  // --- the object and unit being processed ------------------------------
  std::string objectName;   // display name
  std::string unitName;     // directory name in capitals
  std::string unitDisplayName;
  int slave = 0;            // QRB slave number
  std::string protocol = "QRB";
  std::string ftp = "0";
  std::string kalmit;       // recorder kind of a file-station unit

  // --- files refused at their door --------------------------------------
  // A unit's or project's file that is no regular file or is larger than
  // such a file can be (tree/choices.cpp), full path: logged once a run.
  std::vector<std::string> refusedFiles;

  // --- what the program around the areas provides -----------------------
  // Processes one pending window message (none: nothing to do).
  void (*pumpOneMessage)() = nullptr;
  // The program's wait: one message (seconds <= 0) or messages for that many
  // calendar seconds; 0 once the quit flag is set.
  int (*pumpMessages)(int seconds) = nullptr;
  // Ends the process with the code. Tests install one that throws, so that
  // the call that ends the program is left there.
  void (*exitProgram)(int code) = nullptr;
};

// The one run state.
MVRunState& MVRun();
// Back to the values at program start (tests).
void MVRun_Reset();

// Lets one pending window message through (the program's hook).
void MVApp_PumpOne();
// The wait every area uses (the program's hook): one message for seconds
// <= 0, else messages until that many calendar seconds have passed; 0 when
// the quit flag is set. Without a hook it sleeps.
int MVApp_PumpMessages(int seconds);
// Ends the program with the code through the program's hook; std::exit
// without one, or when the hook returns.
[[noreturn]] void MVApp_Exit(int code);

// Accessors by the names the areas use.
inline int MVInit_GetRunMode() { return MVRun().runMode; }
inline int MVInit_GetUnitMode() { return MVRun().unitMode; }
inline const std::string& MVInit_GetUnitAction() { return MVRun().unitAction; }
inline const std::string& MVInit_GetUnitFile() { return MVRun().unitFile; }
inline int MVInit_GetNofnac() { return MVRun().nofnac; }
inline int MVUnit_GetSlaveNumber() { return MVRun().slave; }
inline const std::string& MVUnit_GetProtocol() { return MVRun().protocol; }
inline bool MVInit_IsRemoteList() { return MVRun().runMode == 3; }
inline bool MVInit_IsEarlierBuild() { return MVRun().earlierBuild; }
// "UNIT:" mode with one of the two actions (e.g. "SelDistE", "SelDistH").
bool MVInit_UnitActionIs(const char* first, const char* second);
