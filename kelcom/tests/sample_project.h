#pragma once
// The sample configuration-tool project (kelcom/sample) on a test's machine:
// the tool's folder C:\KRT731 (nxw.ini, the modules KRT670 and KRT650), the
// project C:\KRT731\Projects\Demo with the units u001 (KRT670) and u002
// (KRT650, a MORIN unit), and the [KRT731] section of win.ini; and the
// registry values the tests set and read.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/profile/profile.h"
#include "platform/testing/fresh_machine.h"

namespace kelcom::testing {

inline constexpr char kProjectFolder[] = "C:\\KRT731\\Projects\\Demo";
inline constexpr char kUnit1[] = "C:\\KRT731\\Projects\\Demo\\u001";
inline constexpr char kUnit2[] = "C:\\KRT731\\Projects\\Demo\\u002";
inline constexpr char kUnit1Key[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\C:/KRT731/Projects/Demo\\U0001";
inline constexpr char kUnit2Key[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\C:/KRT731/Projects/Demo\\U0002";

inline std::filesystem::path SampleSource() { return tqv::testing::SourceDir() / "kelcom" / "sample"; }

// Copies the sample onto drive C of the machine (driveC) and points win.ini at it.
inline bool InstallSampleProject(const std::filesystem::path& driveC) {
  std::error_code ec;
  std::filesystem::create_directories(driveC / "KRT731", ec);
  std::filesystem::copy(SampleSource() / "KRT731", driveC / "KRT731",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  if (ec) return false;
  std::filesystem::copy(SampleSource() / "Projects", driveC / "KRT731" / "Projects",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  if (ec) return false;
  std::filesystem::create_directories(driveC / "WINDOWS", ec);
  return WriteProfileStringA("KRT731", "KRT731_DIRECTORY", "C:\\KRT731") != 0;
}

// Native paths of the installed sample.
inline std::filesystem::path UnitFolder(const std::filesystem::path& driveC, const char* unit = "u001") {
  return driveC / "KRT731" / "Projects" / "Demo" / unit;
}
inline std::filesystem::path ModuleFolder(const std::filesystem::path& driveC, const char* module = "KRT670") {
  return driveC / "KRT731" / "Modules" / module;
}

// What the terminal of u001 saw in a download of the sample (ldtrm2.lst:
// KRT-MODE, DIST, OVCU, MEAS with read-only codes only, KRT-SAVE).
inline constexpr char kSampleDownloadTranscript[] =
    "Connect\n"
    "Write codes (packets 10): Command(57S2 45 1)\n"
    "Write codes (packets 10): 21V1, 21V2, 21V3, 21S1\n"
    "Write codes (packets 10): 51V1, 51V2, 51S1\n"
    "Write group 0: \n"
    "Write codes (packets 10): Command(10V1 190 0), Command(57S2 45 0)\n"
    "DisConnect\n";

inline constexpr char kKrtKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt";

inline void SetKrt(const char* name, const std::string& value) {
  CReg key;
  ASSERT_EQ(key.Create(kKrtKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(value, name), ERROR_SUCCESS);
}
inline void SetKrtDword(const char* name, DWORD value) {
  CReg key;
  ASSERT_EQ(key.Create(kKrtKey), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDWORD(value, name), ERROR_SUCCESS);
}
// A text value ("<no key>", "<no value>" when missing).
inline std::string RegValue(const char* key, const char* name) {
  CReg k;
  std::string v;
  if (k.Open(key) != ERROR_SUCCESS) return "<no key>";
  if (k.QueryString(v, name) != ERROR_SUCCESS) return "<no value>";
  return v;
}

}  // namespace kelcom::testing
