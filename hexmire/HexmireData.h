#pragma once
// The data root of the zone plotter: the plot model and the settings model,
// and the loader that reads every input file in its order. The full load
// runs once at start (hand-over header, the module's definitions, the whole
// hand-over file, the zones with their figures, the default faults, the view
// configuration); the short load runs whenever the program is activated or
// the setting group changes (the hand-over file again and every figure
// rebuilt, nothing else).
//
// Paths are kept in Windows form; the Hexmire folder comes from the
// registry (the application sets it).
#include <cstdint>
#include <optional>
#include <string>

#include "common/IniFile.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"

namespace hexmire {

class CHexmireData {
 public:
  CHexmireData();
  virtual ~CHexmireData();
  CHexmireData(const CHexmireData&) = delete;
  CHexmireData& operator=(const CHexmireData&) = delete;

  // 1 loaded; 0 skipped (a file dialog is open); -1 failed or refused. The
  // full load refuses a hand-over file not written after 2000-10-10
  // 10:10:10, and a missing one.
  int Load(int full);
  // Reads the hand-over file for the full load now: the application takes
  // it before it makes its window, since the client writes the full form
  // while no plotter window exists and the short update form once one does.
  // A full load without it reads the file then.
  void TakeHandOver();
  // Bit 1: translate the main menu's texts (only with a text server); bit
  // 2: Set::RebuildMenus, whose result is returned. Otherwise 1, or 0 when
  // there is no main window or no menu.
  int UpdateMenus(int what);

  // The hand-over file, the module's zone folder (ends with "\" when its
  // Path does) and the files read from it.
  std::string HandOverFile() const { return m_folder + "\\QMTparam.ini"; }
  std::string ZoneFolder() const { return m_zoneFolder; }

  CVD m_vd;
  Set m_set;
  std::string m_faultFile;
  // Local time 2000-10-10 10:10:10 as seconds of the Unix epoch.
  const std::int64_t m_handOverTime;
  std::string m_folder;
  std::string m_configFile = "cfg.ini";

 private:
  std::string m_zoneFolder;
  // The hand-over taken for the full load: its write time (seconds of the
  // Unix epoch), its bytes and its content; none while not taken or missing.
  struct TakenHandOver {
    std::int64_t written = 0;
    std::string bytes;
    std::optional<CIniFile> ini;  // none when it could not be read
  };
  std::optional<TakenHandOver> m_taken;
};

}  // namespace hexmire
