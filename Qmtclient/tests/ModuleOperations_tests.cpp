// The main dialog's module operations against recording module objects:
// the module list, the two module objects and their order of use, element
// retrieval, the records, the error boxes and the language and server
// address properties.
#include <algorithm>
#include <chrono>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/qmtclientobj.h"
#include "Qmtclient/tests/client_fixture.h"
#include "platform/com/safearray.h"
#include "platform/fs/file_api.h"

namespace {

using namespace qmt::testing;
using qmt::CQmtDialog;

// A variant that is not a list of texts yields one marker entry, so a comparison fails visibly
// instead of matching an empty list. hi starts at -1, so a failed bound query leaves the loop
// empty. The lower bound must be 0. Adopt takes ownership of each string SafeArrayGetElement
// copies out.
std::vector<std::string> Names(const VARIANT& v) {
  std::vector<std::string> out;
  if (v.vt != (VT_ARRAY | VT_BSTR)) return {"<not a list of texts>"};
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(v.parray, 1, &lo);
  SafeArrayGetUBound(v.parray, 1, &hi);
  EXPECT_EQ(lo, 0);
  for (LONG i = lo; i <= hi; ++i) {
    BSTR b = nullptr;
    SafeArrayGetElement(v.parray, &i, &b);
    out.push_back(Bstr::Adopt(b).Ansi());
  }
  return out;
}

// Create must return 0 for the module's subkey. A null clsid leaves ServerCLSID unset, which is
// how the tests make a module without a server class.
void AddModule(const std::string& name, const char* clsid) {
  CReg key;
  ASSERT_EQ(key.Create(std::string(kModulesKey) + "\\" + name), 0);
  if (clsid) key.SetString(clsid, "ServerCLSID");
}

class ModuleOperationsTest : public ClientTest {
 protected:
  // Connects with the fake module (objects 1 remote, 2 local) and forgets the journal so far.
  void Connect() {
    ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"Fake").Get()), S_OK);
    Journal().clear();
  }
};

// Only the developer log is turned on. That lets the log lines, the remote object's DebugMode 1
// and the compound files of the root storage be checked.
class LoggedModuleOperationsTest : public ModuleOperationsTest {
 protected:
  bool DeveloperLog() const override { return true; }
};

// The print server is made with the object; the text server at its first
// need, never while the object is made or a property is put (its start
// waits with calls served).
TEST_F(ModuleOperationsTest, TheDialogOpensTheTextServerAtItsFirstNeedAndMakesThePrintServer) {
  // The object is made here. text_->calls must stay empty through put_Language and
  // put_ServerAddress, and fill only once get_Language needs the text server.
  Dialog();
  Bstr address;
  Session().get_ServerAddress(address.Put());
  EXPECT_EQ(address.Ansi(), ComputerName()) << "the server address starts as this machine";
  EXPECT_EQ(Dialog().put_Language(Bstr(u"en").Get()), S_OK);
  Session().put_ServerAddress(Bstr(u"").Get());
  EXPECT_EQ(text_->calls, std::vector<std::string>{});
  Bstr language;
  Dialog().get_Language(language.Put());
  EXPECT_EQ(text_->calls, (std::vector<std::string>{"OpenTextDatabase C:\\Res\\QmtTexts.db", "SetLanguage en"}));
  EXPECT_EQ(InkwellDoubleCalls(), std::vector<std::string>{"created"});
  EXPECT_NE(Dialog().PrintObject(), nullptr);
  // Releasing the object is expected to close the text database and release the print server, each
  // as its last recorded call.
  ReleaseObject();
  EXPECT_EQ(text_->calls.back(), "CloseTextDatabase");
  EXPECT_EQ(InkwellDoubleCalls().back(), "released");
}

TEST_F(ModuleOperationsTest, WithoutAPrintServerTheDialogShowsOneBoxAndGoesOn) {
  // The print server's class is unregistered before the dialog is made, so its creation fails. One
  // IDOK is queued for the single expected box.
  tqv::com::UnregisterServerClass(InkwellDoubleRegistration(tqv::testing::TestProgramsDir()));
  automation::AnswerMessageBox(IDOK);
  Dialog();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Could not get print server interface."});
  EXPECT_EQ(Dialog().PrintObject(), nullptr);
}

TEST_F(ModuleOperationsTest, ALanguageTheTextServerDoesNotOfferBecomesEnglish) {
  // kLanguageNotOffered makes the stored "xx" become "en" with no box at construction. A later
  // put_Language("fr") also ends as "en", and "en" is written back to the registry.
  text_->setLanguageAnswer = qmt::kLanguageNotOffered;
  CReg base;
  base.Open(kBaseKey);
  base.SetString("xx", "Language");
  Bstr language;
  Dialog().get_Language(language.Put());
  EXPECT_EQ(language.Ansi(), "en") << "at construction, without a message";

  EXPECT_EQ(Dialog().put_Language(Bstr(u"fr").Get()), S_OK);
  Dialog().get_Language(language.Put());
  EXPECT_EQ(language.Ansi(), "en");
  std::string stored;
  base.QueryString(stored, "Language");
  EXPECT_EQ(stored, "en");

  // Any other refusal is shown; the language stays as given.
  text_->setLanguageAnswer = E_FAIL;
  automation::AnswerMessageBox(IDOK);
  // put_Language still returns S_OK after showing the box, and the refused language stays current.
  EXPECT_EQ(Dialog().put_Language(Bstr(u"de").Get()), S_OK);
  Dialog().get_Language(language.Put());
  EXPECT_EQ(language.Ansi(), "de");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Could not set current language."});
}

TEST_F(ModuleOperationsTest, AnotherMachineAsServerAddressIsRefusedWithTwoLines) {
  automation::AnswerMessageBox(IDOK);
  // A name other than this machine shows one box with two lines, and the address falls back to
  // this machine's name in lower case.
  EXPECT_EQ(Session().put_ServerAddress(Bstr(u"OtherMachine").Get()), S_OK);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Error|Distributed QMT is only allowed at WinNT 4.0 or greater.\nQMT will run on local machine."});
  Bstr address;
  Session().get_ServerAddress(address.Put());
  std::string lower = ComputerName();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(address.Ansi(), lower);
  EXPECT_EQ(ComputerName(), lower) << "both are held in lower case";

  // This machine in other letters is this machine: no box.
  std::string upper = lower;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(Session().put_ServerAddress(Bstr::FromAnsi(upper).Get()), S_OK);
  // Boxes still holds only the first box, so the upper-case spelling raised none.
  EXPECT_EQ(Boxes().size(), 1u);
}

// An empty server address (a starter's empty host) is this machine: no box,
// the address reads back empty, and an instance is deleted once, on this
// machine.
TEST_F(ModuleOperationsTest, AnEmptyServerAddressIsThisMachine) {
  // Both an empty string and a null Bstr are tried. Each reads back empty and counts as this
  // machine.
  for (const Bstr& address : {Bstr(u""), Bstr()}) {
    EXPECT_EQ(Session().put_ServerAddress(address.Get()), S_OK);
    Bstr read;
    Session().get_ServerAddress(read.Put());
    EXPECT_EQ(read.Ansi(), "");
    EXPECT_TRUE(Session().ServerIsThisMachine());
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  const size_t from = Journal().size();
  EXPECT_EQ(Session().DeleteInstance(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), S_OK);
  size_t deletes = 0;
  // Only entries journaled after from are searched, and exactly one of them may contain the
  // delete.
  for (const auto& e : JournalFrom(from)) deletes += e.find("DeleteInstance T1") != std::string::npos ? 1 : 0;
  EXPECT_EQ(deletes, 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(LoggedModuleOperationsTest, TheModuleListHoldsModulesWithAServerClassUpperCasedAndSorted) {
  AddModule("beta", "{11111111-2222-3333-4444-555555555555}");
  AddModule("Alpha", "{11111111-2222-3333-4444-666666666666}");
  AddModule("gamma", nullptr);
  tqv::com::Variant list;
  // The two modules with a server class are listed in upper case and sorted together with the
  // fixture's FAKE. gamma has no ServerCLSID: it is logged as <NULL> and kept out of both the list
  // and Modules(). The log keeps the key's own spelling, as in "Alpha".
  ASSERT_EQ(Session().GetListOfModules(Bstr::FromAnsi(ComputerName()).Get(), &list), S_OK);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"ALPHA", "BETA", "FAKE"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("GetListOfModules:\tReading modules on local machine"), std::string::npos);
  EXPECT_NE(log.find("GetListOfModules:\tServer CLSID for gamma = <NULL>"), std::string::npos);
  EXPECT_NE(log.find("GetListOfModules:\tServer CLSID for Alpha = {11111111-2222-3333-4444-666666666666}"),
            std::string::npos);
  ASSERT_NE(Session().Modules(), nullptr);
  EXPECT_EQ(Session().Modules()->count(u"GAMMA"), 0u);
}

TEST_F(ModuleOperationsTest, TheAddressChoosesTheRegistryThatIsRead) {
  struct Case {
    std::string address;
    bool null;
    HRESULT result;
    size_t names;
  };
  const std::string me = ComputerName();
  // The registry read here holds only the fixture's module, so each form of this machine yields
  // exactly one name.
  const Case cases[] = {
      {"", true, S_OK, 1},                  // no address: this machine
      {"  " + me + " ", false, S_OK, 1},    // this machine apart from blanks
      {"", false, S_OK, 1},                 // an empty name: this machine
  };
  for (const Case& c : cases) {
    tqv::com::Variant list;
    Bstr address = c.null ? Bstr() : Bstr::FromAnsi(c.address);
    EXPECT_EQ(Session().GetListOfModules(address.Get(), &list), c.result) << c.address;
    EXPECT_EQ(Names(list).size(), c.names) << c.address;
  }
  // Another machine's registry is out of reach: one box and its code.
  automation::AnswerMessageBox(IDOK);
  tqv::com::Variant list;
  HRESULT hr = Session().GetListOfModules(Bstr(u"ELSEWHERE").Get(), &list);
  EXPECT_LT(hr, 0);
  // The two bounds hold the result strictly between -100000 and 0.
  EXPECT_GT(hr, -100000 + 0) << "a registry error less 100000";
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Error|Failed to open registry key SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules on ELSEWHERE.");
}

TEST_F(ModuleOperationsTest, WithoutAModulesKeyTheListFailsAfterOneBox) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kModulesKey);
  // Together the two calls leave no Modules key behind. GetListOfModules then fails with -99998
  // after one box.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kModulesKey);
  automation::AnswerMessageBox(IDOK);
  tqv::com::Variant list;
  EXPECT_EQ(Session().GetListOfModules(Bstr::FromAnsi(ComputerName()).Get(), &list), -99998);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Error|Failed to open registry key SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules on local machine."});

  // An empty Modules key gives an empty list.
  CReg empty;
  ASSERT_EQ(empty.Create(kModulesKey), 0);
  tqv::com::Variant none;
  // A null address reads the local registry. An existing but empty Modules key still returns S_OK
  // with a typed, empty array.
  EXPECT_EQ(Session().GetListOfModules(nullptr, &none), S_OK);
  EXPECT_EQ(none.vt, VT_ARRAY | VT_BSTR);
  EXPECT_TRUE(Names(none).empty());
}

TEST_F(ModuleOperationsTest, ModulesAreFoundInAnyLetterCaseAndOnlyWithAServerClass) {
  AddModule("Orphan", nullptr);
  AddModule("Broken", "not a class id");
  std::u16string module = u"fAkE";
  CLSID clsid{};
  // The lookup ignores letter case, and it also upper-cases the caller's own string.
  EXPECT_EQ(Session().CLSIDFromModule(module, &clsid), S_OK);
  EXPECT_EQ(clsid, kClsidFakeModule);
  EXPECT_EQ(module, u"FAKE") << "the caller's text is upper case afterwards";

  module = u"Orphan";
  // A module without ServerCLSID and a module with no key both give kModuleNotInstalled without a
  // box. Only an unparsable class id shows a box and returns a negative code.
  EXPECT_EQ(Session().CLSIDFromModule(module, &clsid), qmt::kModuleNotInstalled) << "no box";
  module = u"nowhere";
  EXPECT_EQ(Session().CLSIDFromModule(module, &clsid), qmt::kModuleNotInstalled);
  EXPECT_TRUE(Boxes().empty());

  automation::AnswerMessageBox(IDOK);
  module = u"broken";
  EXPECT_LT(Session().CLSIDFromModule(module, &clsid), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to convert not a class id to CLSID."});

  // A module installed after the first connection is found after the list is read again.
  AddModule("Later", tqv::com::GuidToString(kClsidFakeModule).c_str());
  module = u"later";
  // "Later" is added after the module list was read, so it is not found until GetListOfModules
  // reads the list again.
  EXPECT_EQ(Session().CLSIDFromModule(module, &clsid), qmt::kModuleNotInstalled);
  tqv::com::Variant list;
  Session().GetListOfModules(nullptr, &list);
  EXPECT_EQ(Session().CLSIDFromModule(module, &clsid), S_OK);
}

TEST_F(ModuleOperationsTest, EachConnectionMakesARemoteAndALocalObjectAndDropsTheOldOnes) {
  // Each connection makes two objects, numbered in order, so the second connection makes 3 and 4
  // and releases 1 and 2. Only the remote object gets DebugMode.
  ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"fake").Get()), S_OK);
  EXPECT_EQ(Journal(), std::vector<std::string>{"1:DebugMode 0"}) << "only the remote object's debug mode is set";
  EXPECT_EQ(Script().created, 2);
  ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"FAKE").Get()), S_OK);
  EXPECT_EQ(Script().created, 4);
  EXPECT_TRUE(Contains(Journal(), "1:released"));
  EXPECT_TRUE(Contains(Journal(), "2:released"));
  EXPECT_TRUE(Contains(Journal(), "3:DebugMode 0"));

  // A module that is not installed leaves the objects held as they were.
  EXPECT_EQ(Session().GetInterfacesFromServer(Bstr(u"nowhere").Get()), qmt::kModuleNotInstalled);
  // kModuleNotInstalled comes back before any object is made, so 3 and 4 stay held.
  EXPECT_EQ(Script().created, 4);
  EXPECT_FALSE(Contains(Journal(), "3:released"));
}

TEST_F(LoggedModuleOperationsTest, WithTheLogOnTheRemoteObjectLogsToo) {
  ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"fake").Get()), S_OK);
  // With the log on, the remote object gets DebugMode 1 and the connection is logged with the
  // server's class id.
  EXPECT_EQ(Journal(), std::vector<std::string>{"1:DebugMode 1"});
  EXPECT_NE(LogText().find("GetInterfacesFromServer:\tConnected to server {6D9C2E41-5B1A-4C33-9E1F-2A7B8C0D1E21}"),
            std::string::npos);
}

TEST_F(ModuleOperationsTest, InstancesAreMadeCheckedAndDeletedThroughBothObjects) {
  const std::string me = ComputerName();
  ASSERT_EQ(Session().CreateInstance(Bstr(u"T1").Get(), Bstr(u"Bay 1").Get(), Bstr(u"Fake").Get()), S_OK);
  // CreateInstance connects first, making objects 1 and 2. JournalFrom(1) skips the first entry,
  // DebugMode, which leaves the two creates: the remote object's first.
  EXPECT_EQ(JournalFrom(1), (std::vector<std::string>{"1:CreateInstance T1 Bay 1 Fake en", "2:CreateInstance T1 Bay 1 Fake en"}))
      << "the remote object first, both in the client's language";

  Journal().clear();
  EXPECT_EQ(Session().DeleteInstance(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), S_OK);
  // DeleteInstance connects again, making objects 3 and 4, and deletes only through 3, the remote
  // one.
  EXPECT_TRUE(Contains(Journal(), "3:DeleteInstance T1"));
  EXPECT_FALSE(Contains(Journal(), "4:DeleteInstance T1")) << "one delete on one machine";

  // The answer is the local object's.
  Script().exists[5] = 1;
  Script().exists[6] = 0;
  LONG exists = 7;
  EXPECT_EQ(Session().CheckInstanceExistence(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), &exists), S_OK);
  EXPECT_EQ(exists, 0);
}

TEST_F(ModuleOperationsTest, TheInstanceOpensInTheLocalObjectFirstAndElementsAreLocated) {
  // The third line of the scripted location holds three tab-separated fields, so
  // ElementHasParameters reports 3. An unscripted element such as 999 reports 0.
  Script().locations["110"] = "110\nProtection\\Distance\n0\t100\t110\n";
  LONG fields = -1;
  ASSERT_EQ(Session().ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"110").Get(), Bstr(u"Fake").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 3);
  const std::string me = ComputerName();
  // The local object 2 is opened and given its language before the remote object 1. The element is
  // then selected and read on the local object only.
  EXPECT_EQ(JournalFrom(1), (std::vector<std::string>{"2:Open T1 " + me, "2:Language en", "1:Open T1 " + me,
                                                     "1:Language en", "2:SelectData 256 110 0", "2:GetData storage"}));
  ASSERT_EQ(Session().ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"999").Get(), Bstr(u"Fake").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 0);

  tqv::com::Variant blocks;
  // GetListOfFBs connects afresh, and its SelectData runs on object 6.
  ASSERT_EQ(Session().GetListOfFBs(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), &blocks), S_OK);
  EXPECT_EQ(Names(blocks), (std::vector<std::string>{"DIST", "OC"}));
  EXPECT_TRUE(Contains(Journal(), "6:SelectData 512  101")) << "the record's identifier: empty on a new object";
}

TEST_F(ModuleOperationsTest, ParametersComeFromTheRemoteObjectAndTreesFromTheLocalOne) {
  Connect();
  Dialog().InstanceInfo().SetInstanceID(u"T1");
  const std::u16string element = u"110";
  // kSelParameters goes to the remote object 1 with type 6 and the given element. kSelElement,
  // given a null element, uses the instance id with type 4 on the local object 2. Each call
  // overwrites the Info stream in the root storage.
  ASSERT_EQ(Dialog().GetElement(qmt::kSelParameters, &element, 1), S_OK);
  EXPECT_EQ(qmt::ReadStreamText(Dialog().RootStorage(), u"Info"), u"element 110 type 6 object 1");
  ASSERT_EQ(Dialog().GetElement(qmt::kSelElement, nullptr, 1), S_OK);
  EXPECT_EQ(qmt::ReadStreamText(Dialog().RootStorage(), u"Info"), u"element T1 type 4 object 2");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"1:SelectData 6 110 1", "1:GetData block", "2:SelectData 4 T1 1",
                                                "2:GetData block"}));
}

TEST_F(ModuleOperationsTest, ABlockThatCannotBeCopiedIsReportedInsteadOfAnEmptyTree) {
  Connect();
  Script().corruptBlock = true;
  automation::AnswerMessageBox(IDOK);
  const std::u16string element = u"110";
  // A corrupt block fails the copy: GetElement returns STG_E_DOCFILECORRUPT and shows one box.
  EXPECT_EQ(Dialog().GetElement(qmt::kSelParameters, &element, 1), STG_E_DOCFILECORRUPT);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to copy storage."});
}

TEST_F(ModuleOperationsTest, TheInstanceInformationTakesTheTerminalNameFromTheExternalPath) {
  struct Case {
    std::u16string path;
    std::string moduleName;
    bool acceptRename;
    std::u16string recordName;
    bool renamed;
  };
  const Case cases[] = {
      {u"Station A/Bay 1/Terminal 7", "T7", true, u"Terminal 7", true},
      {u"Station A/Bay 1/Terminal 7", "Terminal 7", true, u"Terminal 7", false},
      {u"Terminal 7", "T7", true, u"Terminal 7", true},  // no "/": the whole path
      {u"Station A/Bay 1/Terminal 7", "T7", false, u"T7", true},  // the module refuses: nothing shown
  };
  Connect();
  for (const Case& c : cases) {
    // The fields are newline-separated, in the order the checks below read them: name, module,
    // language, current group, group count, print depth, option flag, print info and ampere level.
    // The scripted name is T7 or Terminal 7.
    Script().instanceInfo = c.moduleName + "\nFAKE\nde\n2\n4\n255\n1\nprint header\n5\n";
    Script().failures.clear();
    // When InstanceName fails, the record keeps the module's own name, T7, although the rename is
    // still attempted on object 2.
    if (!c.acceptRename) Script().failures["InstanceName"] = E_FAIL;
    Journal().clear();
    Dialog().InstanceInfo().SetExternalPath(c.path);
    ASSERT_EQ(Session().GetInstanceInfo(u"T1"), S_OK);
    const auto& info = Dialog().InstanceInfo();
    EXPECT_EQ(info.InstanceName(), c.recordName) << c.moduleName;
    // The rename goes to the local object only when the name from the path differs from the
    // module's; case two, already "Terminal 7", sends none.
    EXPECT_EQ(Contains(Journal(), "2:InstanceName Terminal 7"), c.renamed) << c.moduleName;
    EXPECT_EQ(info.InstanceID(), u"T1");
    EXPECT_EQ(info.GetModule().View(), u"FAKE");
    EXPECT_EQ(info.GetLanguage().View(), u"de");
    EXPECT_EQ(info.GetCurrentSettingGroup(), 2);
    EXPECT_EQ(info.GetNumberOfSettingGroups(), 4);
    EXPECT_EQ(info.GetPrintDepth(), 255);
    EXPECT_EQ(info.GetOptionFlag(), 1);
    EXPECT_EQ(info.GetPrintInfo().View(), u"print header");
    EXPECT_EQ(info.GetAmpereLevel().View(), u"5");
  }
}

TEST_F(ModuleOperationsTest, AModuleFailureShowsTheModulesTextOrThatItIsUnknown) {
  struct Case {
    bool log;
    bool errorInfo;
    std::string box;
  };
  const Case cases[] = {
      {false, true, "Error|SelectData failed in the module"},
      {false, false, "Error|An unknown error has occured"},
      {true, false,
       "External Component Error|Source Component: <Empty>\nSource IID:       <Empty>\nError Code:       -98997\n"
       "Description:      <Empty>"},
      {true, true,
       "External Component Error|Source Component: FakeModule\nSource IID:       {BF6E33D1-F26A-11D2-82BA-0008C7A0B6C4}\n"
       "Error Code:       -98997\nDescription:      SelectData failed in the module"},
  };
  // before is taken per case, so exactly one new box must appear each time. With the log off the
  // box shows the module's description or the unknown-error text. With the log on it shows the
  // detailed block, with <Empty> where the module gave no error information. Every case uses the
  // exclamation icon.
  Connect();
  for (const Case& c : cases) {
    Dialog().Log().SetStatus(c.log);
    Script().errorInfo = c.errorInfo;
    Script().failures["SelectData"] = -98997;
    automation::AnswerMessageBox(IDOK);
    const size_t before = Boxes().size();
    const std::u16string element = u"110";
    EXPECT_EQ(Dialog().GetElement(qmt::kSelParameters, &element, 1), -98997);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back(), c.box);
    EXPECT_EQ(automation::Transcript().back().type & MB_ICONMASK, MB_ICONEXCLAMATION);
  }
}

TEST_F(ModuleOperationsTest, TheClientsOwnBoxHasNoIconAndNamesTheClientWithTheLogOn) {
  Dialog();
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  // ShowError returns the code it was given. With the log off the box holds only the text. With
  // the log on it gives the detailed block, titled for the client, with the IID passed.
  EXPECT_EQ(Dialog().ShowError("Failed to open file x.", GUID_NULL, -99998), -99998);
  Dialog().Log().SetStatus(true);
  EXPECT_EQ(Dialog().ShowError("Failed to open file x.", IID_IStorage, -99998), -99998);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Error|Failed to open file x.",
                         "QmtClient Error|Source Component: QmtClient\nSource IID:       "
                         "{0000000B-0000-0000-C000-000000000046}\nError Code:       -99998\nDescription:      Failed "
                         "to open file x."}));
  EXPECT_EQ(automation::Transcript().back().type & MB_ICONMASK, 0u);
}

TEST_F(LoggedModuleOperationsTest, WithTheLogOnEachRootStorageLeavesACompoundFile) {
  const std::filesystem::path folder = machine_.driveC() / "Temp" / "QMT";
  // Only files named with a "qmt" prefix and not ending in ".log" are counted. With the log on
  // each CreateRootStorage leaves one; each must be a compound file.
  auto files = [&] {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().rfind("qmt", 0) == 0 && e.path().extension() != ".log") out.push_back(e.path());
    return out;
  };
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  const auto made = files();
  ASSERT_EQ(made.size(), 2u);
  for (const auto& f : made) EXPECT_EQ(StgIsStorageFile(tqv::text::AnsiToWide(f.string()).c_str()), S_OK) << f;
  Dialog().Log().SetStatus(false);
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  EXPECT_EQ(files().size(), 2u) << "with the log off the root storage lives in memory";
}

TEST_F(ModuleOperationsTest, OpenReportsAWindowThatCouldNotBeShown) {
  const std::string me = ComputerName();
  // No window: nothing is shown, and the caller is told.
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"Station A/Bay 1/T1").Get(),
                          Bstr(u"user").Get(), 2),
            E_FAIL);
  EXPECT_TRUE(Contains(Journal(), "1:NavigationEnvironment"));
  EXPECT_TRUE(Contains(Journal(), "2:ProcessData 3 (null)")) << "the local module reloads its options";
  EXPECT_TRUE(Contains(Journal(), "2:SelectData 4 T1 1")) << "the element tree is loaded before the window";
  EXPECT_EQ(Dialog().InstanceInfo().GetAccessLevel(), 2);

  int runs = 0;
  // The hook stands in for the modal loop. It counts the runs and checks that the window is open
  // while it runs; after Open returns, the window is closed.
  CQmtDialog::SetModalRunForTesting([&](CQmtDialog& d) {
    ++runs;
    EXPECT_TRUE(d.IsWindowOpen());
    return INT_PTR(IDOK);
  });
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), Bstr(u"110").Get(), Bstr(u"Fake").Get(), Bstr(u"").Get(),
                          Bstr(u"user").Get(), 3),
            S_OK);
  EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"110");
  EXPECT_FALSE(Dialog().IsWindowOpen());
  // The instance itself, or no element, keeps the element shown last.
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"").Get(), nullptr, 3), S_OK);
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"").Get(), nullptr, 3), S_OK);
  EXPECT_EQ(Dialog().ElementInfo().ElementID(), u"110");
  EXPECT_EQ(runs, 3);
  CQmtDialog::SetModalRunForTesting(nullptr);
}

TEST_F(LoggedModuleOperationsTest, OpenLogsItsArgumentsWithNullForAMissingElement) {
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"A/B").Get(), Bstr(u"anna").Get(), 4),
            E_FAIL);
  EXPECT_NE(LogText().find("Open:\tFailure in dialog, DoModal returns -1"), std::string::npos);
  // The arguments are logged as a CRLF-separated block in which the null element reads NULL.
  EXPECT_NE(LogText().find("Open:\t\r\n Instance ID   = T1\r\n Element ID    = NULL\r\n Module        = Fake\r\n External "
                           "path = A/B\r\n User          = anna\r\n Access level  = 4"),
            std::string::npos)
      << LogText();
}

TEST_F(ModuleOperationsTest, CallsWhileTheWindowIsOpenRunThroughTheObjectButTheWindowsInstanceStays) {
  IQmtRun* made = nullptr;
  // One object is made and reached through three interfaces, so the calls inside the hook share
  // the object whose window is open.
  ASSERT_EQ(qmt::CQmtClientObj::Create<qmt::CQmtClientObj>(nullptr, IID_IQmtRun, reinterpret_cast<void**>(&made)), S_OK);
  auto run = ComPtr<IQmtRun>::Adopt(made);
  ComPtr<IQmtConfig> config;
  ComPtr<IQmtModules> modules;
  run->QueryInterface(IID_IQmtConfig, config.PutVoid());
  run->QueryInterface(IID_IQmtModules, modules.PutVoid());
  CQmtDialog::SetModalRunForTesting([&](CQmtDialog& d) {
    tqv::com::Variant list;
    EXPECT_EQ(modules->GetListOfModules(nullptr, &list), S_OK);
    const size_t from = Journal().size();
    // Calls made while the window is open connect their own module objects, numbered from 3, and
    // leave the window's objects alone.
    EXPECT_EQ(config->CreateInstance(Bstr(u"T9").Get(), Bstr(u"x").Get(), Bstr(u"Fake").Get(), nullptr), S_OK);
    EXPECT_TRUE(Contains(JournalFrom(from), "3:CreateInstance T9 x Fake en")) << "on module objects of its own";
    automation::AnswerMessageBox(IDOK);
    // The instance open in the window cannot be deleted: the call returns kInstanceInUse after one
    // box, and no delete reaches a module.
    EXPECT_EQ(config->DeleteInstance(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), qmt::kInstanceInUse);
    EXPECT_EQ(run->put_Language(Bstr(u"de").Get()), S_OK);
    EXPECT_EQ(run->put_NavigationEnvironment(Bstr(u"nav").Get()), S_OK);
    Bstr language;
    EXPECT_EQ(run->get_Language(language.Put()), S_OK);
    EXPECT_EQ(language.Ansi(), "de");
    LONG commSetup = 0;
    EXPECT_EQ(run->get_CommSetup(&commSetup), S_OK);
    // CommSetup is expected to read 1 here, and the window's instance is still T1 after the other
    // calls.
    EXPECT_EQ(commSetup, 1);
    EXPECT_EQ(d.InstanceInfo().InstanceID(), u"T1");
    return INT_PTR(IDOK);
  });
  EXPECT_EQ(run->Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"").Get(), nullptr, 3), S_OK);
  CQmtDialog::SetModalRunForTesting(nullptr);
  EXPECT_FALSE(Contains(Journal(), "DeleteInstance"));
  // After the window the instance can go.
  EXPECT_EQ(config->DeleteInstance(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), S_OK);
}

TEST_F(ModuleOperationsTest, TheInstanceFolderComesFromTheInstanceKeyNamedByASafeIdentifier) {
  CReg instance;
  ASSERT_EQ(instance.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1"), 0);
  instance.SetString("C:\\Inst\\T1", "InstanceDir");
  struct Case {
    std::u16string id;
    long result;
    std::string folder;
  };
  // T1 resolves through its Instances key to the stored folder, and a missing key gives
  // ERROR_FILE_NOT_FOUND. An identifier with ".." or a backslash, or an empty one, gives
  // ERROR_INVALID_NAME. Every failure leaves folder empty.
  const Case cases[] = {
      {u"T1", 0, "C:\\Inst\\T1"},
      {u"T2", ERROR_FILE_NOT_FOUND, ""},
      {u"..\\QmtBase", ERROR_INVALID_NAME, ""},
      {u"T1\\..", ERROR_INVALID_NAME, ""},
      {u"", ERROR_INVALID_NAME, ""},
  };
  for (const Case& c : cases) {
    Dialog().InstanceInfo().SetInstanceID(c.id);
    std::string folder;
    EXPECT_EQ(Session().GetInstanceDir(&folder), c.result);
    EXPECT_EQ(folder, c.folder);
  }
}

TEST_F(ModuleOperationsTest, CopyCutAndPasteGoThroughTheRemoteObject) {
  Connect();
  // Cut connects objects 3 and 4. It exports through the remote object 3, then deletes through it,
  // and never deletes through 4.
  ASSERT_EQ(Session().Cut(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), S_OK);
  auto j = JournalFrom(0);
  EXPECT_TRUE(Contains(j, "3:WriteInstance T1"));
  EXPECT_TRUE(Contains(j, "3:DeleteInstance T1"));
  EXPECT_FALSE(Contains(j, "4:DeleteInstance T1"));

  Journal().clear();
  const auto start = std::chrono::steady_clock::now();
  // Copy connects objects 5 and 6 and exports through 5. It must not return within a second of
  // starting.
  ASSERT_EQ(Session().Copy(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), S_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
      << "Copy returns no earlier than a second after the export";
  EXPECT_TRUE(Contains(Journal(), "5:WriteInstance T1"));

  Journal().clear();
  const std::string me = ComputerName();
  ASSERT_EQ(Session().Paste(Bstr(u"T2").Get(), Bstr(u"Fake").Get()), S_OK);
  // Paste connects objects 7 and 8, and JournalFrom(3) skips the entries before the create. The
  // remote object creates the instance under a fixed name. The local object is opened first, then
  // the remote one, and the remote object reads the instance in.
  EXPECT_EQ(JournalFrom(3), (std::vector<std::string>{"7:CreateInstance T2 NewTerminal Fake en", "8:Open T2 " + me,
                                                     "8:Language en", "7:Open T2 " + me, "7:Language en",
                                                     "7:ReadInstance T2"}));
}

TEST_F(ModuleOperationsTest, RelayTransfersAskTheRemoteObjectForTheWholeInstance) {
  Connect();
  ASSERT_EQ(Session().WriteToTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), nullptr, 0), S_OK);
  auto j = Journal();
  // WriteToTerminal selects type 6 with an empty element on the remote object 3 before writing.
  // ReadFromTerminal, on its next connection, reads through object 5.
  EXPECT_TRUE(Contains(j, "3:SelectData 6  101"));
  EXPECT_TRUE(Contains(j, "3:WriteData"));
  ASSERT_EQ(Session().ReadFromTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), nullptr, 0), S_OK);
  EXPECT_TRUE(Contains(Journal(), "5:ReadData 1"));

  Script().failures["ReadData"] = -98992;
  automation::AnswerMessageBox(IDOK);
  // A failing ReadData returns its own code and shows the module's text in one plain Error box.
  EXPECT_EQ(Session().ReadFromTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), nullptr, 0), -98992);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|ReadData failed in the module"});
}

}  // namespace
