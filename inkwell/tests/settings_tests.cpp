// The printer settings store: first use, the value kinds, the device mode
// value by value, the print-to-file request and the key's deletion.
#include <cstring>

#include "inkwell/PrintErrors.h"
#include "inkwell_fixture.h"

namespace {

using namespace inkwell;
using inktest::InkwellTest;

// Gives 0xDEADBEEF when the key cannot be opened or the value cannot be queried, so a test can
// tell an absent value from any stored one.
DWORD Dword(const char* key, const char* name) {
  CReg r;
  DWORD v = 0xDEADBEEF;
  if (r.Open(key) != 0 || r.QueryDWORD(v, name) != 0) return 0xDEADBEEF;
  return v;
}

class SettingsTest : public InkwellTest {};

// On first use the defaults Set1 = 1, Set2 to Set4 = 0 and both value-kind checks = 1 are loaded
// and also written to the registry; a second load reads them back and is not a first use.
TEST_F(SettingsTest, FirstUseWritesTheDefaultsAndLaterCallsReadThem) {
  PrintChoices c;
  c.setGroups[2] = 7;  // overwritten by the load
  bool first = false;
  ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
  EXPECT_TRUE(first);
  const int expected[6] = {1, 0, 0, 0, 1, 1};
  const int got[6] = {c.setGroups[0], c.setGroups[1], c.setGroups[2], c.setGroups[3], c.qmtValues, c.terminalValues};
  const char* names[6] = {"Set1", "Set2", "Set3", "Set4", "QmtCheck", "TermCheck"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i], expected[i]) << names[i];
    EXPECT_EQ(Dword(kPrintKey, names[i]), static_cast<DWORD>(expected[i])) << names[i];
  }
  PrintChoices again;
  ASSERT_EQ(LoadPrintSettings(again, first), S_OK);
  EXPECT_FALSE(first);
  EXPECT_EQ(again.setGroups[0], 1);
  EXPECT_EQ(again.terminalValues, 1);
}

TEST_F(SettingsTest, MissingValueKindChecksAreWrittenAsOne) {
  // Each case: which check is missing; the other is stored as 0.
  for (const char* missing : {"TermCheck", "QmtCheck"}) {
    SCOPED_TRACE(missing);
    CReg r;
    // The key holds all four groups and one check at 0, and the other check is deleted, so only
    // that value is missing.
    ASSERT_EQ(r.Create(kPrintKey), 0);
    for (const char* n : {"Set1", "Set2", "Set3", "Set4"}) r.SetDWORD(1, n);
    const char* other = std::strcmp(missing, "TermCheck") == 0 ? "QmtCheck" : "TermCheck";
    r.SetDWORD(0, other);
    r.DeleteValue(missing);
    ASSERT_EQ(r.Open(kPrintKey), 0);
    PrintChoices c;
    bool first = true;
    // The load still succeeds, is not a first use, gives the missing check as 1 and also stores 1
    // for it, while the other check stays 0.
    ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
    EXPECT_FALSE(first);
    EXPECT_EQ(std::strcmp(missing, "TermCheck") == 0 ? c.terminalValues : c.qmtValues, 1);
    EXPECT_EQ(std::strcmp(missing, "TermCheck") == 0 ? c.qmtValues : c.terminalValues, 0);
    EXPECT_EQ(Dword(kPrintKey, missing), 1u);
  }
}

TEST_F(SettingsTest, AKeyHoldingOnlyTheClientsStationIsAFirstUse) {
  // The client writes StationBayTerminal before the first print ever.
  CReg r;
  // A key that holds only the station string still counts as a first use: the defaults are written
  // and the string is left as it was.
  ASSERT_EQ(r.Create(kPrintKey), 0);
  ASSERT_EQ(r.SetString("Station A - Bay 1 - T1", "StationBayTerminal"), 0);
  PrintChoices c;
  bool first = false;
  ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
  EXPECT_TRUE(first);
  EXPECT_EQ(c.setGroups[0], 1);
  EXPECT_EQ(Dword(kPrintKey, "Set4"), 0u);
  EXPECT_EQ(Dword(kPrintKey, "TermCheck"), 1u);
  std::string station;
  ASSERT_EQ(r.Open(kPrintKey), 0);
  ASSERT_EQ(r.QueryString(station, "StationBayTerminal"), 0);
  EXPECT_EQ(station, "Station A - Bay 1 - T1");
}

TEST_F(SettingsTest, AMissingSettingGroupFailsWithItsText) {
  CReg r;
  ASSERT_EQ(r.Create(kPrintKey), 0);
  r.SetDWORD(1, "Set1");
  PrintChoices c;
  bool first = true;
  // When a group value is missing the load fails with error 2 (ERROR_FILE_NOT_FOUND) and the
  // stored text.
  EXPECT_EQ(LoadPrintSettings(c, first), SystemError(2));
  EXPECT_EQ(TakeError(), "Failed to query Value.");
}

// Gives the listed fields distinct values so that each one can be told apart in the registry and
// in the byte comparison.
DEVMODEA SampleMode() {
  DEVMODEA m;
  std::strcpy(m.dmDeviceName, "Office Laser");
  std::strcpy(m.dmFormName, "A4");
  m.dmDriverVersion = 0x0300;
  m.dmDriverExtra = 40;
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY | DM_COPIES;
  m.dmOrientation = DMORIENT_PORTRAIT;
  m.dmPaperSize = DMPAPER_A4;
  m.dmPaperLength = 2970;
  m.dmPaperWidth = 2100;
  m.dmScale = 100;
  m.dmCopies = 2;
  m.dmDefaultSource = 7;
  m.dmPrintQuality = -4;
  m.dmColor = 2;
  m.dmDuplex = 1;
  m.dmYResolution = 600;
  m.dmTTOption = 3;
  m.dmCollate = 1;
  m.dmLogPixels = 96;
  m.dmBitsPerPel = 24;
  m.dmPelsWidth = 1024;
  m.dmPelsHeight = 768;
  m.dmDisplayFlags = 5;
  m.dmDisplayFrequency = 60;
  m.dmICMMethod = 1;
  m.dmICMIntent = 2;
  m.dmMediaType = 3;
  m.dmDitherType = 4;
  m.dmReserved1 = 5;
  m.dmReserved2 = 6;
  return m;
}

TEST_F(SettingsTest, StoredDeviceModeComesBackByteForByteInLandscape) {
  DEVMODEA m = SampleMode();
  ASSERT_EQ(SaveDevMode(m), S_OK);
  // Value by value: landscape whatever the printer said, 16-bit fields
  // zero-extended, the union's words over the paper fields.
  const struct {
    const char* name;
    DWORD value;
  } stored[] = {{"dmOrientation", 2},      {"dmPrintQuality", 65532}, {"dmPaperSize", 9},
                {"dmPosition.x", 0x00090002}, {"dmPosition.y", (2100u << 16) | 2970u}, {"dmDriverExtra", 40},
                {"dmFields", m.dmFields}, {"dmDisplayFrequency", 60},  {"dmReserved2", 6}};
  for (const auto& s : stored) EXPECT_EQ(Dword(kDevmodeKey, s.name), s.value) << s.name;
  // The panning fields are not stored, so Dword gives its not-found value for them.
  for (const char* absent : {"dmPanningWidth", "dmPanningHeight"})
    EXPECT_EQ(Dword(kDevmodeKey, absent), 0xDEADBEEF) << absent;

  DEVMODEA back;
  ASSERT_EQ(LoadDevMode(back), S_OK);
  EXPECT_EQ(back.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(back.dmPrintQuality, -4);
  DEVMODEA expected = m;
  expected.dmOrientation = DMORIENT_LANDSCAPE;
  // Apart from the forced landscape, the whole structure read back matches the one saved.
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

TEST_F(SettingsTest, LongDeviceNamesAreCutToThirtyOneCharacters) {
  DEVMODEA m = SampleMode();
  ASSERT_EQ(SaveDevMode(m), S_OK);
  CReg r;
  ASSERT_EQ(r.Open(kDevmodeKey), 0);
  r.SetString(std::string(40, 'D'), "dmDeviceName");
  DEVMODEA back;
  ASSERT_EQ(LoadDevMode(back), S_OK);
  // A 40-character stored name is cut to 31 characters, which leaves room for the terminator in
  // the 32-character field, and the form name is unaffected.
  EXPECT_EQ(std::string(back.dmDeviceName), std::string(31, 'D'));
  EXPECT_EQ(std::string(back.dmFormName), "A4");
}

TEST_F(SettingsTest, PrintToFileRequestLivesUntilReset) {
  DWORD flag = 9;
  std::string name = "old";
  // Loading succeeds even before any request was stored, and gives kNoFileRequest.
  ASSERT_EQ(LoadPrintToFile(flag, name), S_OK);  // never created
  EXPECT_EQ(flag, kNoFileRequest);
  ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\out\\list.txt"), S_OK);
  ASSERT_EQ(LoadPrintToFile(flag, name), S_OK);
  EXPECT_EQ(flag, kFileFromPrintDialog);
  EXPECT_EQ(name, "C:\\out\\list.txt");
  ASSERT_EQ(ResetPrintToFile(), S_OK);
  name = "kept";
  ASSERT_EQ(LoadPrintToFile(flag, name), S_OK);
  EXPECT_EQ(flag, kNoFileRequest);
  EXPECT_EQ(name, "kept");  // the name is read only for a request
  ASSERT_EQ(SavePrintToFile(kFileFromSetupDialog, "x.txt"), S_OK);
  ASSERT_EQ(LoadPrintToFile(flag, name), S_OK);
  EXPECT_EQ(flag, kFileFromSetupDialog);
}

TEST_F(SettingsTest, PrinterNamesAndDeletionOfTheWholeKey) {
  PrinterNames names;
  // Before the settings key exists, both reading the printer names and saving without choices fail
  // with error 2.
  EXPECT_EQ(LoadPrinterNames(names), SystemError(2));
  EXPECT_EQ(TakeError(), "Failed to open key.");
  EXPECT_EQ(SavePrintSettings(nullptr, {"HPPCL", "Laser", "LPT1:"}), SystemError(2));
  PrintChoices c;
  bool first = false;
  ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
  c.setGroups[1] = 1;
  ASSERT_EQ(SavePrintSettings(&c, {"HPPCL", "Laser", "LPT1:"}), S_OK);
  ASSERT_EQ(LoadPrinterNames(names), S_OK);
  EXPECT_EQ(names.driver, "HPPCL");
  EXPECT_EQ(names.device, "Laser");
  EXPECT_EQ(names.port, "LPT1:");
  EXPECT_EQ(Dword(kPrintKey, "Set2"), 1u);
  // A device mode and a print-to-file entry are stored too, so the deletion below must remove them
  // with the rest of the key.
  ASSERT_EQ(SaveDevMode(SampleMode()), S_OK);
  ASSERT_EQ(ResetPrintToFile(), S_OK);

  ASSERT_EQ(DeletePrintSettings(), S_OK);
  CReg r;
  EXPECT_NE(r.Open(kPrintSettingsKey), 0);
  // A second deletion finds no key and fails with "Failed to open key.".
  EXPECT_EQ(DeletePrintSettings(), SystemError(2));
  EXPECT_EQ(TakeError(), "Failed to open key.");
  ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
  EXPECT_TRUE(first);  // a first use again
}

TEST_F(SettingsTest, PathsAndStationBayTerminal) {
  std::string env, layout;
  // Both path values under the base key are required: with no key the error is "Failed to open
  // key.", and with only EnvironmentPath it is "Failed to get path.".
  EXPECT_EQ(LoadPaths(env, layout), SystemError(2));
  EXPECT_EQ(TakeError(), "Failed to open key.");
  CReg base;
  ASSERT_EQ(base.Create(kQmtBaseKey), 0);
  base.SetString("C:\\Print\\Env.ini", "EnvironmentPath");
  EXPECT_EQ(LoadPaths(env, layout), SystemError(2));
  EXPECT_EQ(TakeError(), "Failed to get path.");
  base.SetString("C:\\Print\\Layout.ini", "PagelayoutPath");
  ASSERT_EQ(LoadPaths(env, layout), S_OK);
  EXPECT_EQ(env, "C:\\Print\\Env.ini");
  EXPECT_EQ(layout, "C:\\Print\\Layout.ini");

  bool found = true;
  // With no value the result is empty and found is false; an empty stored string is also empty but
  // sets found to true, so found tells the two apart.
  EXPECT_EQ(ReadStationBayTerminal(&found), "");
  EXPECT_FALSE(found);
  CReg print;
  ASSERT_EQ(print.Create(kPrintKey), 0);
  print.SetString("", "StationBayTerminal");
  EXPECT_EQ(ReadStationBayTerminal(&found), "");
  EXPECT_TRUE(found);
  print.SetString("Station1 Bay2 T3", "StationBayTerminal");
  EXPECT_EQ(ReadStationBayTerminal(), "Station1 Bay2 T3");
}

}  // namespace
