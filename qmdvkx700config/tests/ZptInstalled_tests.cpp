// Compressed instances and the compare engine with the sample module and
// its module database, on a machine made by tqv-setup.
#include "platform/text/codepage.h"
#include "qmdvkx700/CompareEngine.h"
#include "qmdvkx700/ValueFile.h"
#include "tools/tqv-setup/tests/run_setup.h"
#include "zpt_fixture.h"
#include "platform/testing/memory_storage.h"

namespace {

using namespace zpttest;

class InstalledZptTest : public ZptTest {
 protected:
  void PrepareMachine() override {
    tqv::testing::RunSetup(machine_.root());
  }
  // With false, ConfigTest::SetUp does not register FakeDatabase for CLSID_ParamDatabase, so
  // CoCreateInstance reaches the installed class.
  bool FakeModuleDatabase() const override { return false; }

  // The instance's value file with the first value of key changed to value
  // in every setting group, as terminal values.
  std::string TerminalValuesWith(const std::string& dat, const std::string& key, const std::string& value) {
    std::string out;
    size_t start = 0;
    while (start < dat.size()) {
      // The line length counts the '\n' itself, so an untouched line keeps its own "\r\n" when it
      // is appended to out.
      size_t end = dat.find('\n', start);
      std::string line = dat.substr(start, end - start + 1);
      // rfind with position 0 is a prefix test, so only lines whose first field is exactly key
      // match: "1102\t..." matches but "11020\t..." does not. Every matching line is rebuilt, e.g.
      // key "1102" and value "Other" give "1102\tOther\tOther\tOther\tOther\r\n".
      if (line.rfind(key + "\t", 0) == 0) {
        line = key;
        for (int g = 0; g < 4; ++g) line += "\t" + value;
        line += "\r\n";
      }
      out += line;
      start = end + 1;
    }
    return out;
  }
};

// Splits on '\n' and drops it but keeps any '\r' before it; text that ends in a newline yields no
// empty last element.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(InstalledZptTest, PackUnpackAndCompareWithTheSampleModule) {
  ASSERT_EQ(Create("Feeder 1"), S_OK) << TakeError();
  ASSERT_EQ(Create("Feeder 2"), S_OK) << TakeError();
  const std::string folder1 = Value(Key("Feeder 1"), "InstanceDir");
  const std::string folder2 = Value(Key("Feeder 2"), "InstanceDir");
  std::string dat;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(folder1 + "\\Feeder 1.dat", dat));
  // The terminal value file differs from the value file only in parameter 1102, which is "Other"
  // in all four setting groups.
  const std::string plc = TerminalValuesWith(dat, "1102", "Other");
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(folder1 + "\\Feeder 1.plc", plc));
  SetFolder();

  // Pack with the terminal values and unpack into the other instance.
  automation::AnswerMessageBox(IDYES);
  // Each Write and Read is preceded by an IDYES answer queued for the message box it raises.
  ASSERT_EQ(Write("Feeder 1"), S_OK) << TakeError();
  // Renaming the packed file to the second instance's name lets Read("Feeder 2") find it in the
  // read/write folder.
  std::filesystem::rename(Folder() / "Feeder 1.zpt", Folder() / "Feeder 2.zpt");
  automation::AnswerMessageBox(IDYES);
  ASSERT_EQ(Read("Feeder 2"), S_OK) << TakeError();
  std::string restored;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(folder2 + "\\Feeder 2.plc", restored));
  // The unpacked terminal values must match the packed ones byte for byte.
  EXPECT_EQ(restored, plc);

  // The comparison names the changed parameter with its path.
  ASSERT_EQ(Config()->put_WriteFileFlag(1), S_OK);
  ASSERT_EQ(Write("Feeder 1"), S_OK) << TakeError();
  const std::string cmp = Streams(Folder() / "Feeder 1.zpt")["cmp"];
  const std::vector<std::string> lines = SplitLines(cmp);
  ASSERT_GE(lines.size(), 2u) << cmp;
  // The first comparison line ends with a backslash. Each later line must end, after its last TAB,
  // in "Other" and must contain "\tStation\tOther".
  EXPECT_EQ(lines[0].back(), '\\') << cmp;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t last = line.rfind('\t');
    ASSERT_NE(last, std::string::npos) << line;
    EXPECT_EQ(line.substr(last + 1), "Other") << line;
    EXPECT_NE(line.find("\tStation\tOther"), std::string::npos) << line;
  }
}

TEST_F(InstalledZptTest, CompareEngineWithTheModuleDatabase) {
  ASSERT_EQ(Create("Feeder 1"), S_OK) << TakeError();
  const std::string folder = Value(Key("Feeder 1"), "InstanceDir");
  std::string moduleDir;
  {
    CReg module;
    // ModuleDir comes from the module key that the setup tool wrote; the database file VKx700.prd
    // is looked for in that folder.
    ASSERT_EQ(module.Open("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700"), 0);
    ASSERT_EQ(module.QueryString(moduleDir, "ModuleDir"), 0);
  }
  ComPtr<IParamDatabase> db;
  ASSERT_EQ(CoCreateInstance(CLSID_ParamDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IParamDatabase, db.PutVoid()),
            S_OK);
  // The two empty BSTRs are passed as the remaining DbOpen arguments.
  ASSERT_EQ(db->DbOpen(Bstr::FromAnsi(moduleDir + "\\VKx700.prd"), Bstr(u""), Bstr(u"")), S_OK);

  qmd::CValueFile tool;
  // The value file that Create wrote is the tool side of the comparison.
  ASSERT_EQ(tool.Load(std::string_view(folder + "\\Feeder 1.dat")), 0);
  ComPtr<IStorage> terminal = tqv::testing::MemoryStorage(), compare = tqv::testing::MemoryStorage();
  ASSERT_TRUE(terminal && compare);
  // The terminal storage holds one stream per parameter id, and "Contains" lists those ids one per
  // line.
  ASSERT_EQ(qmd::AddStringStream(terminal.Get(), u"1101", u"VKx700"), S_OK);
  ASSERT_EQ(qmd::AddStringStream(terminal.Get(), u"1102", u"Other"), S_OK);
  ASSERT_EQ(qmd::AddStringStream(terminal.Get(), u"Contains", u"1101\n1102\n"), S_OK);

  std::vector<std::string> reports;
  // The report callback only records the text and passes hr back unchanged; the test expects no
  // report at all.
  qmd::CCompareEngine engine(db.Get(), nullptr, [&](HRESULT hr, const std::string& text) {
    reports.push_back(text);
    return hr;
  });
  // S_FALSE is the expected result. LastText must then have exactly two lines: a path containing a
  // backslash, and the line for 1102 naming Station and Other.
  EXPECT_EQ(engine.CompareTerminalValues(terminal.Get(), compare.Get(), 0, tool), S_FALSE);
  EXPECT_TRUE(reports.empty()) << reports.front();
  const std::vector<std::string> lines = SplitLines(tqv::text::WideToAnsi(engine.LastText()));
  ASSERT_EQ(lines.size(), 2u) << tqv::text::WideToAnsi(engine.LastText());
  EXPECT_NE(lines[0].find('\\'), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\tStation\tOther"), std::string::npos) << lines[1];
  db->DbClose();
}

}  // namespace
