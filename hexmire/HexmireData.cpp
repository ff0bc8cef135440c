#include "hexmire/HexmireData.h"

#include "common/IniFile.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Menus.h"
#include "outside/langserver/language_server.h"
#include "platform/com/bstr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"

namespace hexmire {
namespace {

// Seconds since the Unix epoch of a FILETIME.
std::int64_t UnixSeconds(const FILETIME& ft) {
  constexpr std::uint64_t kEpochDiff = 116444736000000000ULL;  // 1601 .. 1970 in 100 ns
  std::uint64_t v = tqv::fs::FileTimeToUInt64(ft);
  return v < kEpochDiff ? 0 : static_cast<std::int64_t>((v - kEpochDiff) / 10000000ULL);
}

// The local time 2000-10-10 10:10:10 in seconds since the Unix epoch.
std::int64_t HandOverEpoch() {
  SYSTEMTIME st{};
  st.wYear = 2000;
  st.wMonth = 10;
  st.wDay = 10;
  st.wHour = 10;
  st.wMinute = 10;
  st.wSecond = 10;
  FILETIME local, utc;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return 0;
  return UnixSeconds(utc);
}

void ConfigFileFailed(const char* label) {
  MessageBox(GetText(text::kConfigFileFailed) + ": " + label, MB_OK | MB_ICONERROR);
}

}  // namespace

CHexmireData::CHexmireData() : m_set(m_vd), m_handOverTime(HandOverEpoch()) {}

CHexmireData::~CHexmireData() = default;

void CHexmireData::TakeHandOver() {
  m_taken.reset();
  const std::string handOver = HandOverFile();
  FILETIME written{};
  if (!tqv::fs::GetFileTime(handOver, nullptr, nullptr, &written)) return;
  TakenHandOver taken;
  taken.written = UnixSeconds(written);
  // The bytes before the content: a rewrite between the two reads is then
  // taken for one after the take, and read once more.
  if (!tqv::fs::ReadFileBytes(handOver, taken.bytes)) taken.bytes.clear();
  CIniFile ini(handOver);
  if (ini.ReadFile()) taken.ini = std::move(ini);
  m_taken = std::move(taken);
}

int CHexmireData::Load(int full) {
  if (Host().fileDialogOpen) return 0;
  std::string handOver = HandOverFile();
  // A full load reads the hand-over taken (once), else the file as it is now.
  std::optional<TakenHandOver> taken;
  if (full) {
    if (!m_taken) TakeHandOver();
    taken = std::move(m_taken);
    m_taken.reset();
    // Only a file written after the hand-over time counts; a missing one is
    // refused the same way (whole seconds, as the file system kept them).
    if (!taken || m_handOverTime >= taken->written) return -1;
  }
  std::string language = m_set.m_language;

  if (full) {
    if (!taken->ini || !m_set.ReadParams(*taken->ini, 1)) {
      ConfigFileFailed("QMTparam header");
      return -1;
    }
    std::string zonePath;
    CIniFile hexmireIni(m_folder + "\\Hexmire.ini");
    if (hexmireIni.ReadFile()) zonePath = hexmireIni.GetValue(m_set.m_module, "Path");
    if (zonePath.empty()) MessageBox(GetText(text::kNoHexmireIni), MB_OK | MB_ICONWARNING);
    m_zoneFolder = m_folder + "\\" + zonePath;
    m_faultFile = m_zoneFolder + "Hexmirefault.ini";
    m_set.m_currentGroup = m_set.m_handoverGroup;
    if (m_set.LoadParameterDefs(m_folder + "\\" + m_set.m_module + ".ini") == 0) {
      ConfigFileFailed("Hexmireparam");
      return -1;
    }
  }

  std::string module = m_set.m_module;
  if (!(full ? m_set.ReadParams(*taken->ini, 0) : m_set.ReadParamFile(handOver, 0))) {
    ConfigFileFailed("QMTparam");
    return -1;
  }
  if (m_set.m_module != module) MessageBox(GetText(text::kModuleChanged), MB_OK);

  if (full) {
    if (m_set.ReadZonesCfg(m_zoneFolder + "Hexmirezones.ini") == 0) {
      ConfigFileFailed("Hexmirezones");
      return -1;
    }
    m_set.ReadFaults(m_faultFile);  // a module without default faults shows none
    m_vd.ResetFormats();
    m_set.ReadConfig(m_configFile);  // without one the view keeps its defaults
  } else if (m_set.RecalculateZones() == 0) {
    ConfigFileFailed("Hexmirezones recalculation");
    return -1;
  }

  if (m_set.m_language != language) {
    if (ILanguageServer* server = Host().textServer) {
      tqv::com::Bstr code = tqv::com::Bstr::FromAnsi(m_set.m_language);
      server->SetLanguage(code.Get());  // an unknown language keeps the texts English
    }
    UpdateMenus(1);
  }
  if (full) UpdateMenus(2);
  m_vd.m_legendDirty = 1;
  // The client wrote the file again since it was taken (its update form,
  // for a plotter whose window it saw): read as a short load reads it.
  if (full) {
    std::string now;
    if (tqv::fs::ReadFileBytes(handOver, now) && now != taken->bytes) return Load(0);
  }
  return 1;
}

int CHexmireData::UpdateMenus(int what) {
  int result = 1;
  if (what & 1) {
    HWND main = Host().mainWindow;
    HMENU menu = main ? GetMenu(main) : nullptr;
    if (!menu) {
      result = 0;
    } else if (Host().textServer) {
      TranslateMenu(menu, 0, kIdMenuFirst);
      DrawMenuBar(main);
    }
  }
  if (what & 2) return m_set.RebuildMenus();
  return result;
}

}  // namespace hexmire
