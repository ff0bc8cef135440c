// The option file generator: the new option file from an option file and a
// terminal options file, its refusals, and the object writing "New_" beside
// the option file.
#include <gtest/gtest.h>

#include "outside/generateopt/generate_opt_file_object.h"
#include "outside/generateopt/option_generator.h"
#include "platform/fs/files.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::generateopt::GenerateOptionText;

// A header, a comment, a blank line and three flag lines. The expected outputs have no comment or
// blank line.
constexpr char kOption[] =
    "VKx700 options\r\n; comment\r\n1\tBASIC\t1\r\n\r\n12\tDIST\t1\r\n13\tOC\t0\r\n";

// Covers one flag changed, blanks around ids and values being trimmed, an empty .opf that copies
// every value, and a leading zero matching flag 12.
TEST(OptionGeneratorTest, TheOpfSetsTheFlagsItNamesAndKeepsTheOthers) {
  const struct {
    const char* name;
    const char* opf;
    const char* expected;
  } cases[] = {
      {"one flag off", "12=0\n", "VKx700 options\r\n1\tBASIC\t1\r\n12\tDIST\t0\r\n13\tOC\t0\r\n"},
      {"blanks, comments, CR LF", "; mine\r\n\r\n 13 = 1 \r\n12= 1\r\n",
       "VKx700 options\r\n1\tBASIC\t1\r\n12\tDIST\t1\r\n13\tOC\t1\r\n"},
      {"nothing named", "", "VKx700 options\r\n1\tBASIC\t1\r\n12\tDIST\t1\r\n13\tOC\t0\r\n"},
      {"a leading zero", "012=0\n", "VKx700 options\r\n1\tBASIC\t1\r\n12\tDIST\t0\r\n13\tOC\t0\r\n"},
  };
  for (const auto& c : cases) {
    std::string out, error;
    ASSERT_TRUE(GenerateOptionText(kOption, c.opf, &out, &error)) << c.name << ": " << error;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(OptionGeneratorTest, BadInputIsRefusedWithItsReason) {
  const struct {
    const char* name;
    const char* option;
    const char* opf;
    const char* reason;
  } cases[] = {
      {"unknown flag", kOption, "99=1\n", "option flag 99 is not a flag of the option file"},
      {"twice", kOption, "12=1\n12=0\n", "option flag 12 is named twice"},
      {"value 2", kOption, "12=2\n", "line 1 of the terminal options file"},
      {"no =", kOption, "; x\n12 0\n", "line 2 of the terminal options file"},
      {"a name", kOption, "DIST=0\n", "line 1 of the terminal options file"},
      {"empty option file", "", "12=0\n", "the option file is empty"},
      {"broken option file", "head\r\n12 DIST 1\r\n", "", "line 2 of the option file"},
  };
  for (const auto& c : cases) {
    // The "untouched" value shows that a failure never writes out.
    std::string out = "untouched", error;
    EXPECT_FALSE(GenerateOptionText(c.option, c.opf, &out, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(out, "untouched") << c.name;
  }
}

TEST(OptionGeneratorTest, TheObjectWritesNewBesideTheOptionFileOrSetsTheFlag) {
  tqv::testing::FreshMachine machine;
  // The trailing "/" is needed because the generator joins folder and file name directly.
  const std::string folder = (machine.root() / "inst").string() + "/";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(folder + "T1.opt", kOption));
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(folder + "off.opf", "12=0\n"));
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(folder + "bad.opf", "12=7\n"));
  auto object = tqv::com::ComPtr<IGenerateOptFile>();
  {
    // The factory is released when this block ends. The object keeps the reference that
    // CreateInstance gave it.
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::generateopt::NewGenerateOptFileFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IGenerateOptFile, reinterpret_cast<void**>(object.Put())), S_OK);
  }
  using tqv::com::Bstr;
  LONG failed = 0;
  EXPECT_EQ(object->Generate(Bstr::FromAnsi(folder).Get(), Bstr(u"T1.opt").Get(), Bstr::FromAnsi(folder).Get(),
                             Bstr(u"off.opf").Get(), &failed),
            S_OK);
  EXPECT_EQ(failed, 0);
  std::string text;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(folder + "New_T1.opt", text));
  EXPECT_EQ(text, "VKx700 options\r\n1\tBASIC\t1\r\n12\tDIST\t0\r\n13\tOC\t0\r\n");
  // Removed so that the failure loop can check that no New_ file appears.
  std::filesystem::remove(folder + "New_T1.opt");
  // A value of 7 and a file that does not exist both end in E_FAIL with the flag set.
  for (const char16_t* opf : {u"bad.opf", u"missing.opf"}) {
    failed = 0;
    EXPECT_EQ(object->Generate(Bstr::FromAnsi(folder).Get(), Bstr(u"T1.opt").Get(), Bstr::FromAnsi(folder).Get(),
                               Bstr(opf).Get(), &failed),
              E_FAIL);
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "New_T1.opt"));
  }
  // A null flag is refused before any argument is read.
  EXPECT_EQ(object->Generate(nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

}  // namespace
