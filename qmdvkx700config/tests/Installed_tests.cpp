// The configuration object on a machine made by tqv-setup: the class as the
// set-up registers it, the sample module's folder and its module database.
#include "config_fixture.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

using tqv::com::Bstr;

class InstalledTest : public cfgtest::ConfigTest {
 protected:
  void PrepareMachine() override {
    tqv::testing::RunSetup(machine_.root());
  }
  bool FakeModuleDatabase() const override { return false; }
};

TEST_F(InstalledTest, CreateCheckAndDeleteWithTheSampleModule) {
  std::string instanceDir;
  std::string moduleDir;
  {
    CReg base;
    ASSERT_EQ(base.Open(kBase), 0);
    ASSERT_EQ(base.QueryString(instanceDir, "InstanceDir"), 0);
    CReg module;
    ASSERT_EQ(module.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700"), 0) << "sample module not installed";
    ASSERT_EQ(module.QueryString(moduleDir, "ModuleDir"), 0);
  }
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700Config.QmdVkx700ConfigObj", &clsid), S_OK);
  tqv::com::ComPtr<IQmdConfig> config;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQmdConfig, config.PutVoid()), S_OK)
      << TakeError();
  ASSERT_EQ(config->CreateInstance(Bstr(u"Feeder 1"), Bstr(u"Feeder one"), Bstr(u"VKx700"), Bstr(u"")), S_OK)
      << TakeError();
  const std::string key = Key("Feeder 1");
  const std::string folder = Value(key, "InstanceDir");
  EXPECT_EQ(folder, qmd::InstanceFolder(qmd::ToolFolderOf(instanceDir), "Feeder 1"));
  EXPECT_NE(Value(key, "TerminalTypeDB"), "");
  EXPECT_NE(Value(key, "TerminalVersionDB"), "");
  ASSERT_EQ(linkhub_->calls.size(), 1u);
  EXPECT_EQ(linkhub_->calls[0].rfind("Add Feeder 1 ", 0), 0u);
  std::string templ, copy;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(moduleDir + "\\VKx700.dat", templ));
  ASSERT_TRUE(tqv::fs::ReadFileBytes(folder + "\\Feeder 1.dat", copy));
  EXPECT_EQ(copy, templ);

  LONG exists = 0;
  EXPECT_EQ(config->CheckInstanceExistence(Bstr(u"Feeder 1"), &exists), S_OK);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(config->DeleteInstance(Bstr(u"Feeder 1")), S_OK);
  EXPECT_FALSE(KeyExists(key));
  EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(linkhub_->calls.back(), "Remove Feeder 1");
}

}  // namespace
