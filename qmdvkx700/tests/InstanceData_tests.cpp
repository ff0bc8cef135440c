/*
 * Tests CInstanceData, which reads an instance's registry values at construction, derives
 * database, value-file and option-file paths from the module and instance folders, and writes its
 * values back when it is destroyed. Print data is twelve tab-terminated fields stored as separate
 * values in a Print subkey. Only values that were loaded are written back, and a missing or
 * deleted instance key is never recreated. The number of setting groups comes from the parameter
 * database. Free helpers validate instance ids and build tool and instance folder paths.
 */
#include "qmdvkx700/InstanceData.h"

#include <gtest/gtest.h>

#include "common/Reg.h"
#include "fake_database.h"
#include "platform/com/com_ptr.h"
#include "platform/testing/fresh_machine.h"
#include "qmdvkx700/InstanceKeys.h"

namespace {

using tqv::com::Bstr;

// Registry key of instance T1, which SetUp fills.
const char* const kKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1";

class InstanceDataTest : public tqv::testing::MachineTest {
 protected:
  // Writes a complete instance key and the module key with its ModuleDir.
  void SetUp() override {
    CReg key;
    ASSERT_EQ(key.Create(kKey), 0);
    key.SetString("Terminal one", "Name");
    key.SetString("VKx700", "Module");
    key.SetString("C:\\Inst", "InstanceDir");
    key.SetString("de", "Language");
    key.SetString("1", "AmpereLevel");
    key.SetDWORD(2, "ParameterSet");
    CReg module;
    ASSERT_EQ(module.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700"), 0);
    module.SetString("C:\\Mod", "ModuleDir");
  }
  // Adopts the returned BSTR, so each getter result is freed after conversion.
  static std::string S(BSTR b) { return Bstr::Adopt(b).Ansi(); }
  // The result starts as "<missing>" and stays so when the key does not open.
  static std::string Value(const std::string& path, const char* name) {
    CReg key;
    std::string v = "<missing>";
    if (key.Open(path) == 0) key.QueryString(v, name);
    return v;
  }
  static DWORD Dword(const char* name) {
    CReg key;
    // 0xDEAD stays when the key does not open.
    DWORD v = 0xDEAD;
    if (key.Open(kKey) == 0) key.QueryDWORD(v, name);
    return v;
  }
};

TEST_F(InstanceDataTest, LoadsValuesAndBuildsPaths) {
  qmd::CInstanceData data(u"T1", nullptr);
  EXPECT_EQ(S(data.getInstanceID()), "T1");
  EXPECT_EQ(S(data.getName()), "Terminal one");
  EXPECT_EQ(S(data.getModule()), "VKx700");
  EXPECT_EQ(S(data.getModuleDir()), "C:\\Mod");
  EXPECT_EQ(S(data.getLanguage()), "de");
  EXPECT_EQ(S(data.getAmpereLevel()), "1");
  EXPECT_EQ(data.getParameterSet(), 2);
  EXPECT_EQ(data.getCommInitiated(), 0);
  // The database path is ModuleDir\Module.prd; the value and option files are InstanceDir\Id with
  // .dat, .plc or .opt.
  EXPECT_EQ(S(data.getDatabasePath()), "C:\\Mod\\VKx700.prd");
  EXPECT_EQ(S(data.getValueFilePath(false)), "C:\\Inst\\T1.dat");
  EXPECT_EQ(S(data.getValueFilePath(true)), "C:\\Inst\\T1.plc");
  EXPECT_EQ(S(data.getOptionFilePath()), "C:\\Inst\\T1.opt");
  // The Print subkey did not exist: it is made, and the print data is twelve empty fields.
  EXPECT_EQ(S(data.getPrintData()), std::string(12, '\t'));
  CReg print;
  EXPECT_EQ(print.Open(std::string(kKey) + "\\Print"), 0);
}

TEST_F(InstanceDataTest, KeyRoundTripWithTheTwelvePrintValues) {
  std::string print;
  // Twelve tab-terminated fields; field 3 carries a byte above 127 to check that the text survives
  // the registry round trip.
  for (int i = 0; i < 12; ++i) print += "field " + std::to_string(i) + (i == 3 ? " \xE9" : "") + "\t";
  {
    qmd::CInstanceData data(u"T1", nullptr);
    data.setName(u"Renamed");
    data.setLanguage(u"en");
    data.setAmpereLevel(u"5");
    data.setParameterSet(3);
    data.setPrintData(Bstr::FromAnsi(print).Get());
    // The flag is written at once, before the object ends.
    data.setCommInitiated();
    EXPECT_EQ(Dword("CommunicationInitiated"), 1u);
  }
  EXPECT_EQ(Value(kKey, "Name"), "Renamed");
  EXPECT_EQ(Value(kKey, "Language"), "en");
  EXPECT_EQ(Value(kKey, "AmpereLevel"), "5");
  EXPECT_EQ(Value(kKey, "Module"), "VKx700");
  EXPECT_EQ(Value(kKey, "InstanceDir"), "C:\\Inst");
  EXPECT_EQ(Dword("ParameterSet"), 3u);
  // Each field is stored under the name at the same index of kPrintValueNames.
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Value(std::string(kKey) + "\\Print", qmd::kPrintValueNames[i]),
              "field " + std::to_string(i) + (i == 3 ? " \xE9" : ""));
  qmd::CInstanceData again(u"T1", nullptr);
  EXPECT_EQ(S(again.getPrintData()), print);
  EXPECT_EQ(S(again.getName()), "Renamed");
  EXPECT_EQ(again.getParameterSet(), 3);
  EXPECT_EQ(again.getCommInitiated(), 1);
}

TEST_F(InstanceDataTest, ShortPrintDataSavesMissingFieldsEmpty) {
  {
    CReg p;
    p.Create(std::string(kKey) + "\\Print");
    p.SetString("old", "Document");
  }
  {
    qmd::CInstanceData data(u"T1", nullptr);
    // Three fields fill the first three names. Every later name, including the old Document value,
    // is saved empty.
    data.setPrintData(u"A\t\tC\t");
  }
  const std::string print = std::string(kKey) + "\\Print";
  EXPECT_EQ(Value(print, "CompanyName"), "A");
  EXPECT_EQ(Value(print, "DocumentNo"), "");
  EXPECT_EQ(Value(print, "Header"), "C");
  EXPECT_EQ(Value(print, "Document"), "");
  EXPECT_EQ(Value(print, "Language"), "");
}

TEST_F(InstanceDataTest, PartialLoadWritesBackOnlyWhatWasLoaded) {
  {
    CReg key;
    key.Open(kKey);
    key.DeleteValue("AmpereLevel");
    CReg p;
    p.Create(std::string(kKey) + "\\Print");
    p.SetString("Company", "CompanyName");
  }
  {
    qmd::CInstanceData data(u"T1", nullptr);
    // With AmpereLevel missing, the parameter set, module folder and print data come back
    // unloaded.
    EXPECT_EQ(data.getParameterSet(), -1);
    EXPECT_EQ(data.getCommInitiated(), 0);
    EXPECT_EQ(S(data.getModuleDir()), "");
    EXPECT_EQ(S(data.getPrintData()), "");
  }
  EXPECT_EQ(Value(kKey, "Name"), "Terminal one");
  EXPECT_EQ(Value(kKey, "AmpereLevel"), "<missing>");
  // Values that were not loaded are not overwritten: ParameterSet keeps 2 and the Print subkey
  // keeps its CompanyName.
  EXPECT_EQ(Dword("ParameterSet"), 2u);
  EXPECT_EQ(Value(std::string(kKey) + "\\Print", "CompanyName"), "Company");
}

TEST_F(InstanceDataTest, MissingKeyLeavesEverythingEmptyAndWritesNothing) {
  {
    qmd::CInstanceData data(u"T9", nullptr);
    EXPECT_EQ(S(data.getName()), "");
    EXPECT_EQ(data.getParameterSet(), -1);
  }
  CReg key;
  EXPECT_NE(key.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T9"), 0);
}

TEST_F(InstanceDataTest, NumberOfSettingGroups) {
  auto db = tqv::com::ComPtr<qmdtest::FakeDatabase>::Adopt(qmdtest::FakeDatabase::New());
  qmd::CInstanceData data(u"T1", nullptr);
  db->info[20] = tqv::com::Variant::Str(u"4");
  // Opens the database at the instance's database path and reads info 20 as a number; empty text
  // counts as 0.
  EXPECT_EQ(data.getNoOfSets(db.Get()), 4);
  EXPECT_EQ(db->opened.back(), u"C:\\Mod\\VKx700.prd");
  db->info[20] = tqv::com::Variant::Str(u"");
  EXPECT_EQ(data.getNoOfSets(db.Get()), 0);
  db->infoFailures[20] = E_UNEXPECTED;
  // Failures from the info query or from opening come back through the same return value as the
  // count.
  EXPECT_EQ(data.getNoOfSets(db.Get()), E_UNEXPECTED);
  db->openResult = E_ACCESSDENIED;
  EXPECT_EQ(data.getNoOfSets(db.Get()), E_ACCESSDENIED);
}

TEST(InstanceKeysTest, IdentifiersAndFolders) {
  struct Case {
    const char* id;
    bool valid;
  };
  const Case cases[] = {{"T1", true},     {"Bay 3 \xE4", true}, {"", false},     {".", false},   {"..", false},
                        {"a\\b", false},  {"a/b", false},       {"..\\x", false}, {"x\n", false}, {"...", false}};
  // Empty ids, ids made only of dots, path separators and control characters are rejected; spaces
  // and bytes above 127 are allowed.
  for (const auto& c : cases) EXPECT_EQ(qmd::IsValidInstanceId(c.id), c.valid) << c.id;
  // Drops the last path part and keeps the trailing separator. Either slash counts, and a path
  // with no separator gives "".
  EXPECT_EQ(qmd::ToolFolderOf("C:\\Tools\\Instances"), "C:\\Tools\\");
  EXPECT_EQ(qmd::ToolFolderOf("C:\\Tools\\"), "C:\\Tools\\");
  EXPECT_EQ(qmd::ToolFolderOf("/opt/tools/Instances"), "/opt/tools/");
  EXPECT_EQ(qmd::ToolFolderOf("Tools"), "");
  EXPECT_EQ(qmd::InstanceFolder("C:\\Tools\\", "T1"), "C:\\Tools\\Instances\\T1");
  EXPECT_EQ(qmd::SystemErrorCode(2), -99998);
}

}  // namespace

// An instance deleted while it was open (a Cut) stays deleted: the values and
// the Print subkey written when the instance ends find no key to write into.
TEST_F(InstanceDataTest, InstanceDeletedWhileOpenIsNotMadeAgainWhenItEnds) {
  {
    qmd::CInstanceData data(u"T1", nullptr);
    data.setPrintData(u"A\tB\t");
    data.setName(u"Renamed");
    CReg key;
    ASSERT_EQ(key.Open(kKey), 0);
    // The key is deleted while data is still alive, so its destructor runs afterwards.
    ASSERT_EQ(key.DeleteKey(), 0);
  }
  CReg gone;
  EXPECT_NE(gone.Open(kKey), 0) << "no instance key";
  EXPECT_NE(gone.Open(std::string(kKey) + "\\Print"), 0) << "no Print subkey";
}
