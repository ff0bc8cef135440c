// Preparing a command: the unit's files, the Krt settings, the project object
// key, the first registration of a unit and the connection to Linkhub.
#include <regex>

#include "Linkpn/tests/linkpane_machine.h"
#include "kelcom/SetupCommand.h"
#include "platform/process/process.h"
#include "kelcom/tests/command_fixture.h"

namespace kelcom::testing {
namespace {

// A first SETUP registers the unit; a later one and another unit show reuse and a second entry.
TEST_F(KelcomCommandTest, TheFirstUseRegistersTheUnitAndLaterCommandsReuseItsInstance) {
  std::string id;
  {
    CSetupCommand first(Args("SETUP"));
    ASSERT_FALSE(first.HasError()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(first.ProjectKey(), kUnit1Key);
    id = first.InstanceId().Ansi();
  }
  // "KELCOM_" plus an upper-case GUID without braces: 7 + 36 = 43 characters.
  EXPECT_TRUE(std::regex_match(id, std::regex("KELCOM_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << id;
  EXPECT_EQ(id.size(), 43u);
  EXPECT_EQ(RegValue(kUnit1Key, "U0001"), id);
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectName"), "nn");
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectType"), "KRT670");
  auto instances = tqv::linkhub::LoadInstances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].id, id);
  EXPECT_EQ(instances[0].vectorSupport, "1");  // Krt-Flag.cnf marks a vector unit
  EXPECT_EQ(instances[0].terminalType, "KRT670");

  // The stored id is reused and no second instance is registered.
  CSetupCommand second(Args("SETUP"));
  ASSERT_FALSE(second.HasError());
  EXPECT_EQ(second.InstanceId().Ansi(), id);
  EXPECT_EQ(tqv::linkhub::LoadInstances().size(), 1u);

  // The MORIN unit has no vector mark.
  CSetupCommand other(Args("SETUP", kUnit2));
  ASSERT_FALSE(other.HasError());
  EXPECT_EQ(tqv::linkhub::LoadInstances().at(1).vectorSupport, "0");
  EXPECT_EQ(tqv::linkhub::LoadInstances().at(1).terminalType, "KRT650");
  EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// The Krt key is deleted before each case so no setting leaks from one case to the next.
TEST_F(KelcomCommandTest, KrtSettingsChooseDebugLanguageAndTheClientAddress) {
  struct Case {
    const char* debug;  // null: no Krt key values at all
    const char* language;
    const char* remote;
    bool debugSet;
    const char* address;  // null: this computer's name
  };
  // Debug is set by "yes2" or "YES2" but not "YES"; an empty Remote means this computer's name;
  // without Language "en" is sent.
  for (const Case& c : {Case{nullptr, nullptr, nullptr, false, nullptr}, Case{"yes2", "de", nullptr, true, nullptr},
                        Case{"YES", nullptr, "", false, nullptr}, Case{"YES2", nullptr, "localhost", true, "localhost"}}) {
    {
      CReg krt;
      if (krt.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt") == ERROR_SUCCESS) krt.DeleteKey();
    }
    if (c.debug) SetKrt("Debug", c.debug);
    if (c.language) SetKrt("Language", c.language);
    if (c.remote) SetKrt("Remote", c.remote);
    Record() = LinkhubRecord();
    CSetupCommand command(Args("SETUP"));
    ASSERT_FALSE(command.HasError());
    EXPECT_EQ(command.Debug(), c.debugSet) << (c.debug ? c.debug : "(none)");
    std::string message;
    ASSERT_TRUE(command.ConnectLinkhub(&message)) << message;
    ASSERT_FALSE(Record().clientAddresses.empty());
    char name[256] = {};
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    EXPECT_EQ(Record().clientAddresses.back(), c.address ? c.address : name);
    EXPECT_EQ(Record().languages.back(), c.language ? c.language : "en");
  }
}

// Every preparation failure shows exactly one "(common)" box and sets the error flag during
// construction.
TEST_F(KelcomCommandTest, PreparationFailuresShowTheirBoxAndSetTheErrorFlag) {
  const auto unit = Unit();
  const auto win = machine_.driveC() / "WINDOWS" / "win.ini";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* box;
  };
  const Case cases[] = {
      {"no choices.dsc", [&] { std::filesystem::remove(unit / "choices.dsc"); }, "Unable to open choices.dsc file"},
      {"no KRT731 directory", [&] { tqv::testing::WriteFile(win, "[windows]\r\n"); },
       "No KRT731 directory specified in win.ini"},
      {"no modules directory",
       [&] { tqv::testing::WriteFile(machine_.driveC() / "KRT731" / "nxw.ini", "[MODULES]\r\n"); },
       "No MODULES_DIRECTIORY in nxw.ini"},
      {"no project.tre", [&] { std::filesystem::remove(unit.parent_path() / "project.tre"); },
       "Unable to open project.tre file"},
      {"object not in the tree",
       [&] { tqv::testing::WriteFile(unit.parent_path() / "project.tre", "u002\nx\n\tUNIT\tU0002\n"); },
       "Unable to find project instance in project.tre file"},
      {"an id that is no key name",
       [&] { tqv::testing::WriteFile(unit.parent_path() / "project.tre", "u001\nx\n\tUNIT\t..\n"); },
       "Unable to find project instance in project.tre file"},
      {"no Krt-Flag.cnf", [&] { std::filesystem::remove(Module() / "Krt-Flag.cnf"); }, "Unable to open krtFlag.cnf file"},
      {"a key without the instance id",
       [&] {
         // The key exists with a name but without the U0001 value.
         CReg key;
         key.Create(kUnit1Key);
         key.SetString("nn", "ObjectName");
       },
       "Unable to get a GUID for an instance"},
      {"a remote computer", [&] { SetKrt("Remote", "FARAWAY"); }, "Unable to initialize Linkhub"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    {
      CReg projects;
      if (projects.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt") == ERROR_SUCCESS) projects.DeleteKey();
    }
    c.spoil();
    tqv::ui::automation::Begin();
    CSetupCommand command(Args("SETUP"));
    EXPECT_TRUE(command.HasError()) << c.what;
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{{"ERROR in Kelcom (common)", c.box}})) << c.what;
  }
}

// Once the unit is registered, construction with Remote "FARAWAY" succeeds and only ConnectLinkhub
// fails; with debug its message gains the result on a second line.
TEST_F(KelcomCommandTest, ConnectionFailuresGiveTheirTextAndWithDebugTheResult) {
  {
    CSetupCommand command(Args("SETUP"));  // registers the unit
    ASSERT_FALSE(command.HasError());
  }
  SetKrt("Remote", "FARAWAY");
  for (bool debug : {false, true}) {
    SetKrt("Debug", debug ? "YES2" : "no");
    CSetupCommand command(Args("SETUP"));
    ASSERT_FALSE(command.HasError());
    std::string message;
    EXPECT_FALSE(command.ConnectLinkhub(&message));
    EXPECT_TRUE(command.HasError());
    EXPECT_EQ(message, debug ? "Unable to initialize Linkhub\nHRESULT = -2147023174" : "Unable to initialize Linkhub");
  }
}

// Names from the files join their folder only when they are no empty name, ".", ".." or a path
// with a separator.
TEST_F(KelcomCommandTest, NamesFromTheProjectFilesNeverLeaveTheirFolders) {
  {
    CSetupCommand command(Args("SETUP"));
    ASSERT_FALSE(command.HasError());
    std::string path;
    EXPECT_TRUE(command.FunctionFilePath("M01", "values.val", &path));
    EXPECT_EQ(path, std::string(kUnit1) + "\\M01\\values.val");
    EXPECT_TRUE(command.CommandFilePath("DIST", &path));
    EXPECT_EQ(path, "C:\\KRT731\\Modules\\KRT670\\DIST.cnf");
    for (const char* bad : {"", ".", "..", "..\\M02", "a/b"}) {
      EXPECT_FALSE(command.FunctionFilePath(bad, "values.val", &path)) << bad;
      EXPECT_FALSE(command.CommandFilePath(bad, &path)) << bad;
    }
  }
  // A module name that climbs out of the modules folder finds no LST file.
  tqv::testing::WriteFile(Unit() / "choices.dsc", "1\nM01,.. DIST x\n");
  CSetupCommand command(Args("SETUP"));
  std::string path;
  EXPECT_FALSE(command.ModuleFilePath("ldtrm2.lst", &path));
  EXPECT_EQ(command.LstPath(), "");
}

TEST_F(KelcomCommandTest, SetupShowsTheSetupOrItsFailure) {
  // The setup is Linkpane's dialog in a process of its own, cancelled there when idle.
  linkpane::testing::PrepareLinkpaneMachine();
  // The variable lets Linkpane's dialog cancel itself after 300 ms idle, so Run returns; it is
  // removed afterwards.
  setenv("TQV_DIALOG_IDLE_MS", "300", 1);
  {
    CSetupCommand command(Args("SETUP"));
    ASSERT_FALSE(command.HasError());
    command.Run();
    EXPECT_FALSE(command.HasError());
  }
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(Transcript(), "ShowSetup (mode 0)\n");
  // Linkhub no longer knows the instance.
  ASSERT_EQ(tqv::linkhub::RemoveInstanceEntry(InstanceOf()), S_OK);
  for (bool debug : {false, true}) {
    SetKrt("Debug", debug ? "YES2" : "");
    tqv::ui::automation::Begin();
    CSetupCommand command(Args("SETUP"));
    command.Run();
    EXPECT_TRUE(command.HasError());
    EXPECT_EQ(Boxes(), (std::vector<std::pair<std::string, std::string>>{
                           {"ERROR in Kelcom (setup)", debug ? "Unable to execute SETUP (calling Linkhub)\nHR = -2147024809"
                                                             : "Unable to execute SETUP (calling Linkhub)"}}));
  }
}

}  // namespace
}  // namespace kelcom::testing
