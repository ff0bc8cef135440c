#include <sys/stat.h>

#include "config_fixture.h"
#include "outside/linkhub/linkhub_object.h"
#include "platform/com/dispatch_client.h"
#include "qmdvkx700/InstanceData.h"

namespace {

using cfgtest::ConfigTest;
using tqv::com::Bstr;
using tqv::com::Variant;

bool WorldWritable(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWOTH);
}

TEST_F(ConfigTest, StartOpensTheTextDatabaseAndSetsTheLanguage) {
  ASSERT_EQ(MakeConfig(), S_OK);
  EXPECT_EQ(language_->calls, (std::vector<std::string>{"OpenTextDatabase C:\\Res\\texts.db", "SetLanguage de"}));
}

TEST_F(ConfigTest, StartFailures) {
  language_->openResult = E_FAIL;
  std::string source;
  EXPECT_EQ(MakeConfig(), E_FAIL);
  EXPECT_EQ(TakeError(nullptr, &source), "Could not open database.");
  EXPECT_EQ(source, "QmdVkx700Config.QmdVkx700ConfigObj.1");
  language_->openResult = S_OK;
  {
    CReg base;
    base.Open(kBase);
    base.DeleteValue("ResourceDbPath");
  }
  EXPECT_EQ(MakeConfig(), -99998);
  EXPECT_EQ(TakeError(), "Could not get database path from registry.");
  Revoke(languageCookie_);
  EXPECT_EQ(MakeConfig(), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(TakeError(), "Could not get resource component interface.");
}

TEST_F(ConfigTest, CreateMakesFolderFilesAndKeyAndTellsTheCommunicationManager) {
  ASSERT_EQ(Create("T1"), S_OK) << TakeError();
  for (const char* ext : {".dat", ".opt", ".plc"}) {
    EXPECT_EQ(ReadFile(InstanceDir("T1") / (std::string("T1") + ext)), ReadFile(C() / "Mod" / (std::string("VKx700") + ext)))
        << ext;
    EXPECT_FALSE(WorldWritable(InstanceDir("T1") / (std::string("T1") + ext)));
  }
  EXPECT_FALSE(WorldWritable(InstanceDir("T1")));
  EXPECT_FALSE(WorldWritable(InstanceDir("T1").parent_path()));
  const std::string key = Key("T1");
  EXPECT_EQ(Value(key, "Name"), "Bay 1");
  EXPECT_EQ(Value(key, "Language"), "en");
  EXPECT_EQ(Value(key, "Module"), "VKx700");
  EXPECT_EQ(Dword(key, "ParameterSet"), 0u);
  EXPECT_EQ(Value(key, "InstanceDir"), "C:\\Tools\\Instances\\T1");
  EXPECT_EQ(Value(key, "TerminalTypeDB"), "VKx 710");
  EXPECT_EQ(Value(key, "TerminalVersionDB"), "2.5");
  EXPECT_EQ(Dword(key, "VectorSupport"), 1u);
  EXPECT_EQ(Value(key, "AmpereLevel"), "5");
  EXPECT_EQ(Value(key, "QMTVersionInfo"), "213");
  EXPECT_EQ(database_->opened, (std::vector<std::string>{"C:\\Mod\\VKx700.prd"}));
  EXPECT_EQ(linkhub_->calls, (std::vector<std::string>{"Add T1 1 VKx 710"}));

  // The module's instance record reads the new key and makes its Print subkey.
  {
    qmd::CInstanceData data(u"T1", nullptr);
    EXPECT_EQ(data.ValueFilePath(false), "C:\\Tools\\Instances\\T1\\T1.dat");
    EXPECT_EQ(data.DatabasePath(), "C:\\Mod\\VKx700.prd");
    data.setPrintData(u"Company\tDoc 1\t");
  }
  EXPECT_EQ(Value(key + "\\Print", "CompanyName"), "Company");
  EXPECT_EQ(Value(key + "\\Print", "DocumentNo"), "Doc 1");
  EXPECT_EQ(Value(key + "\\Print", "Language"), "");

  EXPECT_EQ(Check("T1"), 1);
}

TEST_F(ConfigTest, VectorSupportAnswers) {
  struct Case {
    const char* name;
    Variant answer;
    HRESULT failure;
    HRESULT result;
    DWORD flag;
  };
  Variant number = Variant::I4(-1);
  const Case cases[] = {
      {"-1", Variant::Str(u"-1"), S_OK, S_OK, 1},   {"0", Variant::Str(u"0"), S_OK, S_OK, 0},
      {"empty text", Variant::Str(u""), S_OK, S_OK, 0}, {"VT_EMPTY", Variant(), S_OK, S_OK, 0},
      {"failure", Variant(), E_FAIL, S_OK, 0},       {"number", number, S_OK, -98997, 0xDEAD},
  };
  for (const auto& c : cases) {
    database_->info[11] = c.answer;
    database_->failures.clear();
    if (c.failure != S_OK) database_->failures[11] = c.failure;
    EXPECT_EQ(Create("T1"), c.result) << c.name;
    if (c.result == S_OK) {
      EXPECT_EQ(Dword(Key("T1"), "VectorSupport"), c.flag) << c.name;
      EXPECT_EQ(linkhub_->calls.back(), std::string("Add T1 ") + (c.flag ? "1" : "0") + " VKx 710") << c.name;
    } else {
      EXPECT_EQ(TakeError(), "Failed to query if terminal support vectors.") << c.name;
      EXPECT_EQ(Value(Key("T1"), "InstanceDir"), "C:\\Tools\\Instances\\T1") << c.name;
      EXPECT_EQ(Dword(Key("T1"), "VectorSupport"), c.flag) << c.name;
    }
  }
}

TEST_F(ConfigTest, CreateOverAnExistingInstanceDeletesItFirst) {
  ASSERT_EQ(Create("T1"), S_OK);
  WriteFile(InstanceDir("T1") / "T1.dat", "changed\r\n");
  WriteFile(InstanceDir("T1") / "extra.txt", "x");
  ASSERT_EQ(Create("T1", u"de"), S_OK);
  EXPECT_EQ(ReadFile(InstanceDir("T1") / "T1.dat"), ReadFile(C() / "Mod" / "VKx700.dat"));
  EXPECT_FALSE(std::filesystem::exists(InstanceDir("T1") / "extra.txt"));
  EXPECT_EQ(Value(Key("T1"), "Language"), "de");
  EXPECT_EQ(linkhub_->calls, (std::vector<std::string>{"Add T1 1 VKx 710", "Remove T1", "Add T1 1 VKx 710"}));
}

TEST_F(ConfigTest, CreateFailures) {
  {
    CReg base;
    base.Open(kBase);
    base.SetString("NoBackslash", "InstanceDir");
  }
  EXPECT_EQ(Create("T1"), -98999);
  EXPECT_EQ(TakeError(), "CreateInstanceDirectory: The path is empty.");
  EXPECT_FALSE(KeyExists(Key("T1")));
  {
    CReg base;
    base.Open(kBase);
    base.SetString("C:\\Tools\\", "InstanceDir");
  }
  std::filesystem::remove(C() / "Mod" / "VKx700.dat");
  EXPECT_EQ(Create("T1"), -99998);
  EXPECT_EQ(TakeError(), "CreateInstanceDirectory: Failed to copy file(1).");
  EXPECT_FALSE(KeyExists(Key("T1")));
  EXPECT_TRUE(std::filesystem::is_directory(InstanceDir("T1")));

  // Without option and terminal value templates the instance is still made.
  WriteFile(C() / "Mod" / "VKx700.dat", "values\r\n");
  std::filesystem::remove(C() / "Mod" / "VKx700.opt");
  std::filesystem::remove(C() / "Mod" / "VKx700.plc");
  EXPECT_EQ(Create("T1"), S_OK) << TakeError();
  EXPECT_FALSE(std::filesystem::exists(InstanceDir("T1") / "T1.opt"));

  CReg modules;
  modules.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700");
  modules.DeleteKey();
  EXPECT_EQ(Create("T2"), -99998);
  EXPECT_EQ(TakeError(), "GetPaths: Failed to open key (2).");
}

TEST_F(ConfigTest, CreateWithoutCommunicationManagerReturnsItsFailureAfterWritingEverything) {
  Revoke(linkhubCookie_);
  EXPECT_EQ(Create("T1"), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(Value(Key("T1"), "QMTVersionInfo"), "213");
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T1") / "T1.dat"));
}

TEST_F(ConfigTest, DeleteRemovesFolderKeyAndEmptyParentsAndTellsTheCommunicationManager) {
  ASSERT_EQ(Create("T1"), S_OK);
  ASSERT_EQ(Create("T2"), S_OK);
  ASSERT_EQ(Delete("T1"), S_OK) << TakeError();
  EXPECT_FALSE(std::filesystem::exists(InstanceDir("T1")));
  EXPECT_FALSE(KeyExists(Key("T1")));
  EXPECT_TRUE(KeyExists(kInstances));
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T2")));
  ASSERT_EQ(Delete("T2"), S_OK);
  EXPECT_FALSE(KeyExists(kInstances));
  EXPECT_TRUE(KeyExists("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt"));
  EXPECT_FALSE(std::filesystem::exists(C() / "Tools" / "Instances"));
  EXPECT_TRUE(std::filesystem::exists(C() / "Tools"));
  EXPECT_EQ(linkhub_->calls.back(), "Remove T2");
  // The next creation makes the Instances key and folder again.
  ASSERT_EQ(Create("T3"), S_OK);
  EXPECT_TRUE(KeyExists(kInstances));

  bool names = false;
  EXPECT_EQ(Delete("T9"), -99000);
  EXPECT_EQ(TakeError(&names), "DeleteInstance: Instance is not registered");
  EXPECT_TRUE(names);
}

TEST_F(ConfigTest, DeleteWithMissingFolderOrSubfolder) {
  ASSERT_EQ(Create("T1"), S_OK);
  std::filesystem::remove_all(InstanceDir("T1"));
  EXPECT_EQ(Delete("T1"), S_OK);
  EXPECT_FALSE(KeyExists(Key("T1")));

  ASSERT_EQ(Create("T2"), S_OK);
  std::filesystem::create_directories(InstanceDir("T2") / "sub");
  EXPECT_EQ(Delete("T2"), -99995);
  EXPECT_EQ(TakeError(), "DeleteInstanceDirectory: Failed to delete file.");
  EXPECT_TRUE(KeyExists(Key("T2")));
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T2") / "sub"));
}

TEST_F(ConfigTest, DeleteRemovesOnlyTheInstancesOwnFolder) {
  ASSERT_EQ(Create("T1"), S_OK);
  std::filesystem::create_directories(C() / "Elsewhere");
  WriteFile(C() / "Elsewhere" / "keep.txt", "keep");
  {
    CReg key;
    key.Open(Key("T1"));
    key.SetString("C:\\Elsewhere", "InstanceDir");
  }
  EXPECT_EQ(Delete("T1"), S_OK);
  EXPECT_TRUE(std::filesystem::exists(C() / "Elsewhere" / "keep.txt"));
  EXPECT_FALSE(KeyExists(Key("T1")));
}

TEST_F(ConfigTest, IdentifiersThatCannotNameAFolderAreRefused) {
  ASSERT_EQ(Create("T1"), S_OK);
  for (const char* id : {"", ".", "..", "..\\T1", "a/b", "Instances\\T1"}) {
    EXPECT_EQ(Create(id), E_INVALIDARG) << id;
    EXPECT_EQ(Delete(id), E_INVALIDARG) << id;
    HRESULT hr = S_OK;
    Check(id, &hr);
    EXPECT_EQ(hr, E_INVALIDARG) << id;
    EXPECT_EQ(Config()->ChangeName(Bstr::FromAnsi(id), Bstr(u"x")), E_INVALIDARG) << id;
    TakeError();
  }
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T1") / "T1.dat"));
  EXPECT_TRUE(KeyExists(Key("T1")));
  EXPECT_TRUE(KeyExists(kInstances));
}

// The configuration object takes exactly the ids the communication manager
// can reach a relay under: an id it refuses gets no folder and no key, and
// is never reported as an existing instance.
TEST_F(ConfigTest, InstanceIdsFollowTheCommunicationManagersRule) {
  auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::linkhub::NewLinkhubFactory());
  tqv::com::ComPtr<ILinkhub> hub;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILinkhub, hub.PutVoid()), S_OK);
  const std::string longest(128, 'n');
  const std::string tooLong(129, 'n');
  struct Case {
    std::string id;
    bool valid;
  } cases[] = {
      {"Bay 7", true},     {"KELCOM_0A0B-11", true}, {longest, true},  {"x..y", false}, {"a:b", false},
      {tooLong, false},    {"...", false},           {std::string("a\x7F") + "b", false}, {".", false},    {"a\tb", false},
  };
  for (const Case& c : cases) {
    const HRESULT linkhub = hub->AddInstance(Bstr::FromAnsi(c.id), Bstr(u"0"), Bstr(u"VKx700"));
    EXPECT_EQ(SUCCEEDED(linkhub), c.valid) << c.id;
    TakeError();
    const HRESULT created = Create(c.id.c_str());
    TakeError();
    EXPECT_EQ(SUCCEEDED(created), c.valid) << c.id;
    HRESULT checked = S_OK;
    const LONG exists = Check(c.id.c_str(), &checked);
    TakeError();
    if (c.valid) {
      EXPECT_EQ(exists, 1) << c.id;
      continue;
    }
    EXPECT_EQ(created, E_INVALIDARG) << c.id;
    EXPECT_EQ(checked, E_INVALIDARG) << c.id;
    EXPECT_FALSE(KeyExists(Key(c.id.c_str()))) << c.id;
    if (c.id != ".") { EXPECT_FALSE(std::filesystem::exists(InstanceDir(c.id.c_str()))) << c.id; }
  }
}

TEST_F(ConfigTest, CheckInstanceExistence) {
  HRESULT hr = E_FAIL;
  EXPECT_EQ(Check("T1", &hr), 0);
  EXPECT_EQ(hr, S_OK);
  ASSERT_EQ(Create("T1"), S_OK);
  std::filesystem::remove(InstanceDir("T1") / "T1.opt");
  std::filesystem::remove(InstanceDir("T1") / "T1.plc");
  EXPECT_EQ(Check("T1", &hr), 1);
  EXPECT_EQ(hr, S_OK);

  // The value file is gone: the instance is removed.
  std::filesystem::remove(InstanceDir("T1") / "T1.dat");
  EXPECT_EQ(Check("T1", &hr), 0);
  EXPECT_EQ(hr, S_OK);
  EXPECT_FALSE(KeyExists(Key("T1")));
  EXPECT_FALSE(std::filesystem::exists(InstanceDir("T1")));
  EXPECT_EQ(linkhub_->calls.back(), "Remove T1");

  // A folder that cannot be reached deletes nothing.
  ASSERT_EQ(Create("T2"), S_OK);
  {
    CReg key;
    key.Open(Key("T2"));
    key.SetString("X:\\Unreachable\\T2", "InstanceDir");
  }
  EXPECT_EQ(Check("T2", &hr), 0);
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(KeyExists(Key("T2")));
  EXPECT_TRUE(std::filesystem::exists(InstanceDir("T2") / "T2.dat"));

  {
    CReg key;
    key.Open(Key("T2"));
    key.DeleteValue("InstanceDir");
  }
  bool names = false;
  Check("T2", &hr);
  EXPECT_EQ(hr, -99998);
  EXPECT_EQ(TakeError(&names), "CheckInstanceExistence: Failed to query registry value.");
  EXPECT_TRUE(names);
}

// The module hands the instance name out as one line of its texts: a name
// with a line break is refused when an instance is made or renamed, and
// nothing is made or changed.
TEST_F(ConfigTest, AnInstanceNameWithALineBreakIsRefused) {
  ASSERT_EQ(Create("T1"), S_OK);
  for (const char16_t* name : {u"Bay\n2", u"Bay\r\n2", u"Bay\r2"}) {
    EXPECT_EQ(Config()->CreateInstance(Bstr(u"T2"), Bstr(name), Bstr(u"VKx700"), Bstr(u"")), E_INVALIDARG);
    EXPECT_EQ(TakeError(), "CreateInstance: An instance name cannot hold a line break.");
    EXPECT_FALSE(KeyExists(Key("T2")));
    EXPECT_FALSE(std::filesystem::exists(InstanceDir("T2")));
    EXPECT_EQ(Config()->ChangeName(Bstr(u"T1"), Bstr(name)), E_INVALIDARG);
    EXPECT_EQ(TakeError(), "ChangeName: An instance name cannot hold a line break.");
    EXPECT_EQ(Value(Key("T1"), "Name"), "Bay 1");
  }
  EXPECT_EQ(linkhub_->calls, (std::vector<std::string>{"Add T1 1 VKx 710"}));
}

TEST_F(ConfigTest, ChangeNameAndTheSmallMembers) {
  ASSERT_EQ(Create("T1"), S_OK);
  EXPECT_EQ(Config()->ChangeName(Bstr(u"T1"), Bstr(u"New name \u00E9")), S_OK);
  EXPECT_EQ(Value(Key("T1"), "Name"), "New name \xE9");
  bool names = false;
  EXPECT_EQ(Config()->ChangeName(Bstr(u"T9"), Bstr(u"x")), -99000);
  EXPECT_EQ(TakeError(&names), "ChangeName: Instance is not registered");
  EXPECT_TRUE(names);
  EXPECT_EQ(Config()->SetupCommunication(Bstr(u"T1")), E_NOTIMPL);
  EXPECT_EQ(Config()->put_CallerAddress(Bstr(u"PC1")), S_OK);
  EXPECT_EQ(Config()->put_CallerAddress(nullptr), S_OK);
  EXPECT_EQ(Config()->put_ReadWriteDir(Bstr(u"C:\\Temp\\QMT\\qmtcopy")), S_OK);
  EXPECT_EQ(Config()->put_WriteFileFlag(1), S_OK);

  tqv::com::ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(Config()->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IQmdConfig), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  // Late bound, as script callers use it.
  tqv::com::ComPtr<IDispatch> dispatch;
  ASSERT_EQ(Config()->QueryInterface(IID_IDispatch, dispatch.PutVoid()), S_OK);
  Variant id = Variant::Str(u"T1");
  Variant name = Variant::Str(u"By name");
  auto r = tqv::com::InvokeByName(dispatch.Get(), u"ChangeName", DISPATCH_METHOD, {id, name});
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(Value(Key("T1"), "Name"), "By name");
  r = tqv::com::InvokeByName(dispatch.Get(), u"CheckInstanceExistence", DISPATCH_METHOD, {id});
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value.vt, VT_I4);
  EXPECT_EQ(r.value.lVal, 1);
}

}  // namespace
