// The readable module description and the module folder built from it.
#include <gtest/gtest.h>

#include <set>

#include "outside/vkx700-module/model_text.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::module {
namespace {

const char* kHead =
    "terminal TerminalType = T\nterminal Version = 1\nterminal SettingGroups = 4\nterminal Language = en\n"
    "flag 1 | BASIC | - | BASIC | 1\nflag 10 | OPT | O10 | X | 0\n"
    "switch OFFON | 0=Off; 1=On\n"
    "code a|1\ncode b|2\ncode c|3\ncode d|4\ncode e|5\ncode f|6\ncode g|7\ncode h|8\ncode i|9\ncode j|10\n";

// Element 1 plus three turns of one element and three params each gives 4 elements and 9
// parameters. The ids 1{n}01, 1{n}02 and 1{n}00 become 1101, 1102, 1100, 1201 and so on.
TEST(ModelText, RepetitionsSubstituteNumbersAndLists) {
  std::string text = std::string(kHead) +
                     "element 1 | - | Stages | A | OC | 10\n"
                     "for n = 1..3\n"
                     "element 1{n} | 1 | Stage {n} ({n2}) | A | | \n"
                     "param 1{n}01 | RE | RW | s | 0 - 10 | 0.01 | {0.5,1.0,2.0} | Delay {n} | d\n"
                     "param 1{n}02 | INT | R | - | 0 - 1 | 1 | 0 | Mode | m | sw=OFFON | group=-\n"
                     "param 1{n}00 | LBL | - | - | - | - | - | Head | h\n"
                     "end\n";
  auto r = ParseModelText(text);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.model.elements.size(), 4u);
  // Element 3 comes from the third turn, and "03" shows {n2} padding a one-digit number to two
  // digits.
  EXPECT_EQ(r.model.elements[3].name, "Stage 3 (03)");
  ASSERT_EQ(r.model.parameters.size(), 9u);
  const auto& p = r.model.parameters[3];  // 1201
  EXPECT_EQ(p.parIdx, 1201);
  EXPECT_EQ(p.rows[0].defaultValue, "1.0");
  // With no group attribute, the element's save types "A" decide the value; parameter 4 sets
  // group=-, which gives an empty groupKind.
  EXPECT_EQ(p.groupKind, "A");
  // The stage element lists no flags; only its parent element 1 names flag 10.
  EXPECT_EQ(p.flagId, "10");  // inherited from the element's option
  EXPECT_EQ(p.address, "S1201");
  EXPECT_EQ(p.typeCode, "2");
  EXPECT_EQ(r.model.parameters[4].groupKind, "");
  // The read-only parameter gets an "M" address where the read-write one above got "S". Its sw
  // attribute goes with type code "4".
  EXPECT_EQ(r.model.parameters[4].address, "M1202");
  EXPECT_EQ(r.model.parameters[4].typeCode, "4");
  EXPECT_EQ(r.model.parameters[5].parIdx, 1200);
  EXPECT_EQ(r.model.parameters[5].address, "");  // labels are not transferred
}

TEST(ModelText, ErrorsNameTheLine) {
  auto r = ParseModelText(std::string(kHead) +
                          "param 5 | INT | RW | - | 0 - 1 | 1 | 0 | x | y\n"  // line 18: before any element
                          "element 1 | - | E | B | | \n"
                          "param 6 | INT | RW | - | 0 - 1 | 1 | 0 | x | y | colour=red\n"
                          "bogus 1\n"
                          "for n = 1..2\n");
  auto has = [&](const char* a, const char* b) {
    for (auto& e : r.errors)
      if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("line 18", "before any 'element'"));
  EXPECT_TRUE(has("line 20", "unknown attribute"));
  EXPECT_TRUE(has("line 21", "unknown statement"));
  EXPECT_TRUE(has("line 22", "without 'end'"));
  EXPECT_EQ(r.errors.size(), 4u);
}

TEST(ModelText, SampleModuleIsSound) {
  std::string text;
  // Reads the sample module description from the source tree, not from build output.
  ASSERT_TRUE(fs::ReadFileBytes((tqv::testing::SourceDir() / "outside/vkx700-module/data/VKx700.model").string(), text));
  auto r = ParseModelText(text);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_GE(r.model.parameters.size(), 400u);
  // A simulated terminal keeps its values by address: every address a
  // transfer names is unique.
  std::set<std::string> addresses;
  for (const auto& p : r.model.parameters) {
    if (!p.address.empty()) {
      EXPECT_TRUE(addresses.insert(p.address).second) << p.address;
    }
  }
  for (const auto& f : r.model.optionFlags) {
    if (!f.address.empty()) {
      EXPECT_TRUE(addresses.insert(f.address).second) << f.address;
    }
  }
  // Codes and save types are checked even when their address is empty. All kinds share one set, so
  // a parameter clashing with a code also fails.
  for (const auto& c : r.model.codes) EXPECT_TRUE(addresses.insert(c.address).second) << c.address;
  for (const auto& t : r.model.saveTypes) EXPECT_TRUE(addresses.insert(t.address).second) << t.address;
}

// The fresh machine supplies drive C, which the test then inspects through machine_.driveC().
class ModuleFolderTest : public tqv::testing::MachineTest {};

TEST_F(ModuleFolderTest, SyntheticModuleFolderHasEveryFile) {
  prd::Model m = MakeSyntheticModel(5000);
  EXPECT_EQ(m.parameters.size(), 5000u);
  WriteModuleFolder(m, "Synth", "C:\\Modules\\Synth");
  for (const char* f : {"Synth.prd", "Synth.dat", "Synth.opt", "Synth.plc", "template/Contains"})
    EXPECT_TRUE(std::filesystem::exists(machine_.driveC() / "Modules" / "Synth" / f)) << f;
  std::string dat;
  ASSERT_TRUE(fs::ReadFileBytes("C:\\Modules\\Synth\\Synth.dat", dat));
  EXPECT_EQ(dat.substr(0, dat.find('\r')), "[Synth 1.0 values]");
  // Parameter 100000 is the first INT of the first leaf, so its default "10" appears in all four
  // groups.
  EXPECT_NE(dat.find("\r\n100000\t10\t10\t10\t10\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tqv::module
