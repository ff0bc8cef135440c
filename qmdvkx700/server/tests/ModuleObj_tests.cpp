// The module object in this process: its interfaces, opening and the
// properties, and the failures before an instance is open.
#include "module_fixture.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/textfile.h"
#include "qmdvkx700/InstanceFile.h"
#include "qmdvkx700/PrivateFolder.h"

namespace {

using modtest::ModuleObjectTest;
using tqv::com::Bstr;

TEST_F(ModuleObjectTest, InterfacesAndErrorInfoSupport) {
  auto support = As<ISupportErrorInfo>(IID_ISupportErrorInfo);
  for (const IID* iid : {&IID_IQmdRun, &IID_IQmdConfig, &IID_IDataObject, &IID_ICommunicationSetup})
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IQmdDebug), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  // IDispatch is the run interface's.
  auto dispatch = As<IDispatch>(IID_IDispatch);
  EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(Run()));
  // IQmdConfig comes from the inner object and leads back to the module.
  auto config = As<IQmdConfig>(IID_IQmdConfig);
  tqv::com::ComPtr<IQmdRun> again;
  ASSERT_EQ(config->QueryInterface(IID_IQmdRun, again.PutVoid()), S_OK);
  EXPECT_EQ(again.Get(), Run());
  // The unused IDataObject members.
  auto data = As<IDataObject>(IID_IDataObject);
  EXPECT_EQ(data->QueryGetData(nullptr), E_NOTIMPL);
  EXPECT_EQ(data->EnumDAdvise(nullptr), E_NOTIMPL);
}

TEST_F(ModuleObjectTest, CreationFailsWithoutTheDatabaseClass) {
  Revoke(dbCookie_);
  EXPECT_EQ(MakeModule(), REGDB_E_CLASSNOTREG);
  std::string source;
  EXPECT_EQ(TakeError(nullptr, &source), "Failed to create database object.");
  EXPECT_EQ(source, "QmdVkx700.QmdVkx700Obj.1");
}

TEST_F(ModuleObjectTest, CallsBeforeOpenFail) {
  LONG l = 0;
  BSTR b = nullptr;
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
  };
  const std::vector<Case> cases = {
      {"ParameterSet", [&] { return Run()->get_ParameterSet(&l); }},
      {"Language", [&] { return Run()->put_Language(Bstr(u"de")); }},
      {"AccessLevel", [&] { return Run()->get_AccessLevel(&l); }},
      {"InstanceName", [&] { return Run()->get_InstanceName(&b); }},
      {"SelectData", [&] { return Run()->SelectData(6, Bstr(u"T1"), 1); }},
      {"Copy", [&] { return Run()->Copy(0, 1); }},
      {"AmpereLevel", [&] { return Run()->put_AmpereLevel(Bstr(u"5")); }},
      {"GetData", [&] {
         FORMATETC f = Format();
         STGMEDIUM m;
         return As<IDataObject>(IID_IDataObject)->GetData(&f, &m);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), -98995) << c.name;
    EXPECT_EQ(TakeError(), "Server is not open.") << c.name;
  }
  EXPECT_EQ(Run()->Close(), S_OK);
  // Kept without an instance.
  EXPECT_EQ(Run()->put_NavigationEnvironment(Bstr(u"TQV710")), S_OK);
  ASSERT_EQ(Run()->get_NavigationEnvironment(&b), S_OK);
  EXPECT_EQ(Bstr::Adopt(b).Ansi(), "TQV710");
}

TEST_F(ModuleObjectTest, OpenTwiceAndProperties) {
  CreateAndOpen();
  EXPECT_EQ(text_->calls.front(), "Open C:\\Res\\texts.db");
  EXPECT_EQ(Run()->Open(Bstr(u"T1"), Bstr(u"")), -98995);
  EXPECT_EQ(TakeError(), "Server is already open.");
  BSTR b = nullptr;
  ASSERT_EQ(Run()->get_InstanceName(&b), S_OK);
  EXPECT_EQ(Bstr::Adopt(b).Ansi(), "Bay 1");
  LONG l = 7;
  ASSERT_EQ(Run()->get_AccessLevel(&l), S_OK);
  EXPECT_EQ(l, -1);
  ASSERT_EQ(Run()->put_ParameterSet(2), S_OK);
  ASSERT_EQ(Run()->get_ParameterSet(&l), S_OK);
  EXPECT_EQ(l, 2);
  ASSERT_EQ(Run()->put_Language(Bstr(u"DE")), S_OK) << TakeError();
  ASSERT_EQ(Run()->get_Language(&b), S_OK);
  EXPECT_EQ(Bstr::Adopt(b).Ansi(), "de");
  text_->setLanguageResult = 1012;
  ASSERT_EQ(Run()->put_Language(Bstr(u"xx")), S_OK) << TakeError();
  ASSERT_EQ(Run()->get_Language(&b), S_OK);
  EXPECT_EQ(Bstr::Adopt(b).Ansi(), "en");
  ASSERT_EQ(Run()->put_InstanceName(Bstr(u"Bay 2")), S_OK);
  EXPECT_EQ(Run()->Close(), S_OK);
  EXPECT_EQ(text_->calls.back(), "Close");
  // The instance data wrote the changes back at Close.
  EXPECT_EQ(Value(Key("T1"), "Name"), "Bay 2");
  EXPECT_EQ(Value(Key("T1"), "Language"), "en");
}

TEST_F(ModuleObjectTest, OpenOfAnUnknownOrBadIdLeavesTheObjectClosed) {
  EXPECT_LT(Run()->Open(Bstr(u"..\\x"), Bstr(u"")), 0);
  TakeError();
  EXPECT_LT(Run()->Open(Bstr(u"Nope"), Bstr(u"")), 0);
  TakeError();
  LONG l = 0;
  EXPECT_EQ(Run()->get_ParameterSet(&l), -98995);
  TakeError();
}

TEST_F(ModuleObjectTest, ProcessDataAndTransferChecks) {
  CreateAndOpen();
  EXPECT_EQ(Run()->ProcessData(4, Bstr(u"")), DISP_E_EXCEPTION);
  EXPECT_EQ(TakeError(), "No such option available on data.");
  EXPECT_EQ(Run()->ProcessData(3, Bstr(u"")), S_OK);
  ASSERT_EQ(Run()->SelectData(1, Bstr(u"T1"), 1), S_OK);
  EXPECT_EQ(Run()->ReadData(0), -98997);
  EXPECT_EQ(TakeError(), "Can not read this type of data from terminal.");
  ASSERT_EQ(Run()->SelectData(8, Bstr(u"T1"), 1), S_OK);
  EXPECT_EQ(Run()->WriteData(), -98997);
  EXPECT_EQ(TakeError(), "Can not write this type of data to terminal.");
}

TEST_F(ModuleObjectTest, CopyAndAmpereLevel) {
  CreateAndOpen();
  ASSERT_EQ(Run()->Copy(0, 1), S_OK) << TakeError();
  ASSERT_EQ(Run()->put_AmpereLevel(Bstr(u"5")), S_OK) << TakeError();
  BSTR b = nullptr;
  ASSERT_EQ(Run()->get_AmpereLevel(&b), S_OK);
  EXPECT_EQ(Bstr::Adopt(b).Ansi(), "5");
  std::string dat = ReadFile(InstanceDir("T1") / "T1.dat");
  EXPECT_NE(dat.find("1201\t5"), std::string::npos) << dat;
}

// The ampere level whose tool values cannot be saved: its own entry in the
// developer log, word for word, and the report to the caller.
TEST_F(ModuleObjectTest, AFailedAmpereLevelSaveWritesItsOwnLogEntry) {
  CreateAndOpen();
  ASSERT_EQ(As<IQmdDebug>(IID_IQmdDebug)->put_DebugMode(1), S_OK);
  qmd::CInstanceFile::SetCommitHookForTesting([](const std::string&) { return false; });
  EXPECT_LT(Run()->put_AmpereLevel(Bstr(u"5")), 0);
  qmd::CInstanceFile::SetCommitHookForTesting(nullptr);
  EXPECT_EQ(TakeError(), "Save operation failed.");
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(std::string(temp) + "QMT\\qmdserver.log", log));
  log = tqv::text::CrLfToLf(log);  // the log's lines end in CR LF
  EXPECT_NE(log.find("FAILED-->\n Mehtod.\tSaveData\n Message:\tSave operation failed."), std::string::npos) << log;
  EXPECT_EQ(log.find("Method:\tSaveData"), std::string::npos) << log;
  ASSERT_EQ(As<IQmdDebug>(IID_IQmdDebug)->put_DebugMode(0), S_OK);
}

TEST_F(ModuleObjectTest, DebugModeKeepsTreesInTheTemporaryFolder) {
  CreateAndOpen();
  ASSERT_EQ(As<IQmdDebug>(IID_IQmdDebug)->put_DebugMode(1), S_OK);
  EXPECT_EQ(Value(kBase, "DeveloperStatus"), "Yes");
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string qmt = std::string(temp) + "QMT\\";
  auto count = [&] {
    int n = 0;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((qmt + "qmd*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do ++n;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
  };
  const int before = count();
  modtest::TreeDump d = FetchDump(1, u"T1", 0);
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(count(), before + 1);
  EXPECT_NE(GetFileAttributesA((qmt + "qmdserver.log").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(As<IQmdDebug>(IID_IQmdDebug)->put_DebugMode(0), S_OK);
  EXPECT_EQ(Value(kBase, "DeveloperStatus"), "No");
}

TEST_F(ModuleObjectTest, LastReleaseClosesAnOpenInstance) {
  CreateAndOpen();
  ASSERT_EQ(Run()->put_InstanceName(Bstr(u"Renamed")), S_OK);
  run_ = nullptr;
  EXPECT_EQ(text_->calls.back(), "Close");
  EXPECT_EQ(Value(Key("T1"), "Name"), "Renamed");
}

TEST_F(ModuleObjectTest, OpenFailuresLeaveTheObjectClosed) {
  auto config = As<IQmdConfig>(IID_IQmdConfig);
  ASSERT_EQ(config->CreateInstance(Bstr(u"T1"), Bstr(u"Bay 1"), Bstr(u"VKx700"), Bstr(u"en")), S_OK) << TakeError();
  // No text server: the open fails and a later one works.
  Revoke(textCookie_);
  EXPECT_LT(Run()->Open(Bstr(u"T1"), Bstr(u"")), 0);
  EXPECT_EQ(TakeError(), "Could not get resource component interface.");
  textCookie_ = Register(CLSID_LanguageServer, text_.Get(), CLSCTX_LOCAL_SERVER);
  ASSERT_EQ(Run()->Open(Bstr(u"T1"), Bstr(u"")), S_OK) << TakeError();
  ASSERT_EQ(Run()->Close(), S_OK);
  // Unreadable tool values.
  std::filesystem::remove(InstanceDir("T1") / "T1.dat");
  EXPECT_LT(Run()->Open(Bstr(u"T1"), Bstr(u"")), 0);
  EXPECT_EQ(TakeError(), "Failed to load QMT values.");
  LONG l = 0;
  EXPECT_EQ(Run()->get_ParameterSet(&l), -98995);
  TakeError();
  EXPECT_EQ(As<ICommunicationSetup>(IID_ICommunicationSetup)->ShowDialog(Bstr(u"T1")), -98995);
  EXPECT_EQ(TakeError(), "Server is not open.");
}

TEST(PrivateFolderTest, OnlyFoldersBelowTheBaseAreEmptied) {
  struct Case {
    const char* folder;
    bool below;
  };
  const Case cases[] = {
      {"C:\\Temp\\QMT\\qmtcopy", true},     {"c:/temp/qmt/QMTCOPY/", true},
      {"C:\\Temp\\QMT", false},               {"C:\\Temp\\QMT\\", false},
      {"C:\\Temp\\QMTX\\qmtcopy", false},   {"C:\\Temp\\QMT\\..\\Windows", false},
      {"C:\\Temp\\QMT\\a\\.\\b", false}, {"D:\\Data", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qmd::IsFolderBelow(c.folder, "C:\\Temp\\QMT\\"), c.below) << c.folder;
}

}  // namespace
