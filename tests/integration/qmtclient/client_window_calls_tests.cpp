// Calls of a second caller on a client object whose window is open: they
// are served inside the window's modal loop. Another instance is made,
// checked and looked into beside the window, whose later Save still
// writes into its own instance; property gets answer; deleting the window's
// instance is refused after one box and the instance stays.
#include "client_window_fixture.h"

namespace {

using namespace qmtclient_process;

constexpr HRESULT kInstanceInUse = -99830;  // ERROR_BUSY (170) - 100000

class ClientWindowCallsTest : public ClientWindowTest {
 protected:
  std::filesystem::path InstanceFolder(const std::string& id) const {
    return C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / id;
  }
  // The line of key in an instance's value file.
  std::string ValueLineOf(const std::string& id, const std::string& key) const {
    std::istringstream in(tqv::testing::ReadFile(InstanceFolder(id) / (id + ".dat")));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(key + "\t", 0) == 0) return line;
    }
    return "<none>";
  }
};

TEST_F(ClientWindowCallsTest, ASecondCallerWorksBesideTheWindowWhoseSaveStaysWithItsInstance) {
  OpenWindow();
  ComPtr<IQmtRun> run = Object();
  ASSERT_TRUE(run);
  ComPtr<IQmtConfig> config;
  ASSERT_EQ(run->QueryInterface(IID_IQmtConfig, config.PutVoid()), S_OK);
  const Bstr module(u"VKx700"), t7(u"T7"), t8(u"T8");

  // Another instance, on module objects of the call's own.
  EXPECT_EQ(config->CreateInstance(t8.Get(), t8.Get(), module.Get(), nullptr), S_OK);
  LONG exists = 0;
  EXPECT_EQ(config->CheckInstanceExistence(t8.Get(), module.Get(), &exists), S_OK);
  EXPECT_NE(exists, 0);
  tqv::com::Variant blocks;
  EXPECT_EQ(run->GetListOfFBs(t8.Get(), module.Get(), &blocks), S_OK);
  EXPECT_EQ(blocks.vt, VT_ARRAY | VT_BSTR);
  LONG fields = 0;
  EXPECT_EQ(run->ElementHasParameters(t8.Get(), Bstr(u"110").Get(), module.Get(), &fields), S_OK);
  EXPECT_EQ(fields, 3);
  // Property gets.
  Bstr language, address;
  EXPECT_EQ(run->get_Language(language.Put()), S_OK);
  EXPECT_FALSE(language.Ansi().empty());
  EXPECT_EQ(run->get_ServerAddress(address.Put()), S_OK);
  EXPECT_FALSE(address.Ansi().empty());

  // The window's instance cannot go while the window shows it.
  ASSERT_TRUE(ui_.AnswerButton(Pid(), "QmtClient Error", tqv::ui::remote::ButtonId("OK")).ok());
  EXPECT_EQ(config->DeleteInstance(t7.Get(), module.Get()), kInstanceInUse);
  std::string shown;
  for (const auto& box : ui_.Transcript(Pid()).value)
    if (box.caption == "QmtClient Error") shown += box.text + "\n";
  EXPECT_NE(shown.find("Instance T7 is open in the parameter window."), std::string::npos) << shown;
  EXPECT_TRUE(std::filesystem::exists(InstanceFolder("T7") / "T7.dat"));
  exists = 0;
  EXPECT_EQ(config->CheckInstanceExistence(t7.Get(), module.Get(), &exists), S_OK);
  EXPECT_NE(exists, 0);
  EXPECT_NE(CountInLog("DeleteInstance:\tRefused: Instance T7 is open in the parameter window."), 0u);
  config = nullptr;
  run = nullptr;
  ReleaseObject();

  // The window's Save writes into its own instance.
  ASSERT_TRUE(WindowOpen()) << Scene() << ClientLog();
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EnterValue("50.0", "42.5");
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(ValueLineOf("T7", "2102"), "2102\t42.5\t50.0\t50.0\t50.0");
  EXPECT_EQ(ValueLineOf("T8", "2102").substr(0, 10), "2102\t50.0\t") << "the other instance keeps its value";
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
  // Nothing the second caller did holds the server once the objects are
  // released: it ends on its own (idle end) while this session lives.
  EXPECT_TRUE(WaitUntil([&] { return ClientProcesses().empty(); }, 10000));
}

}  // namespace
