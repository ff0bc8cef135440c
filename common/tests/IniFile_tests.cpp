/*
 * Tests CIniFile, which reads [section] and key=value lines into ordered sections, lets callers
 * read, change and delete entries by name or by position, and writes the content back out. Most
 * checks are round trips: the fixture's Put writes the input bytes, ReadFile parses them, the test
 * acts on the object, WriteFile writes it back and Get returns the bytes. The written text
 * therefore shows exactly what the parser kept. In every case shown, each section is written as
 * its [name] line, one key=value line per key and a closing blank line, all ending in CR LF.
 * Failures show in return values and in the m_lastError text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "common/IniFile.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public tqv::testing::MachineTest {
 protected:
  // Host path of a file at the root of the fake C: drive; CIniFile reaches the same file as
  // C:\name.
  fs::path Native(const std::string& name) { return machine_.driveC() / name; }
  void Put(const std::string& name, const std::string& bytes) {
    // Binary mode, so the input keeps its LF or CR LF line ends exactly as the case gives them.
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(Native(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// One row of the table below; a null act means the file is only read and written back.
struct IniCase {
  const char* name;
  std::optional<std::string> input;            // file read first, when given
  std::function<void(CIniFile&)> act;          // then these calls
  std::string written;                         // bytes WriteFile gives afterwards
  std::string lastError;                       // the last error text then
};

}  // namespace

// Each case reads a file and/or changes the content, writes it out again and
// compares the written bytes: they show what was read, byte for byte.
TEST_F(IniFileTest, EdgeCasesReadAndWriteBack) {
  // Worked examples from the rows: "[Zones] a=1, [zones] b=2, [Zones] c=3" gives two sections
  // because names are case-sensitive, and c=3 joins the first Zones. "[[Zones]]" loses both
  // brackets on each side. "a=1 b=2 a=3" writes a=3 where a first stood. An emptied section still
  // writes its blank line but not its name.
  const IniCase cases[] = {
      {"key line before the first section is ignored", "k=v\r\n[S]\r\na=1\r\n", nullptr, "[S]\r\na=1\r\n\r\n", ""},
      {"equals sign in the first column is skipped", "[S]\n=value\nb=2", nullptr, "[S]\r\nb=2\r\n\r\n", ""},
      {"empty value and a value holding =", "[S]\nkey=\na=b=c\n", nullptr, "[S]\r\nkey=\r\na=b=c\r\n\r\n", ""},
      {"nothing is trimmed", "[S]\n key = v \n", nullptr, "[S]\r\n key = v \r\n\r\n", ""},
      {"same section twice is one; names are case-sensitive", "[Zones]\na=1\n[zones]\nb=2\n[Zones]\nc=3\n",
       nullptr, "[Zones]\r\na=1\r\nc=3\r\n\r\n[zones]\r\nb=2\r\n\r\n", ""},
      {"repeated key keeps its place and the last value", "[S]\na=1\nb=2\na=3\n", nullptr,
       "[S]\r\na=3\r\nb=2\r\n\r\n", ""},
      {"[] starts an empty name whose keys are ignored", "[S]\nx=1\n[]\na=1\n[T]\nb=2", nullptr,
       "[S]\r\nx=1\r\n\r\n[T]\r\nb=2\r\n\r\n", ""},
      {"[x] ; note is no section line", "[S]\n[x] ; note\nk=v\n", nullptr, "[S]\r\nk=v\r\n\r\n", ""},
      {"every leading [ and trailing ] is removed", "[[Zones]]\na=1\n", nullptr, "[Zones]\r\na=1\r\n\r\n", ""},
      {"only a ; in the first column is a comment", "[S]\n;c=1\n ;d=2\n", nullptr, "[S]\r\n ;d=2\r\n\r\n", ""},
      {"lines without = and empty lines are skipped", "[S]\nnoequals\n\n\r\n\nx=1", nullptr, "[S]\r\nx=1\r\n\r\n", ""},
      {"a section emptied by DeleteValue leaves a blank line only", "[A]\nk=1\n[B]\nm=2\n",
       [](CIniFile& f) { EXPECT_TRUE(f.DeleteValue("A", "k")); }, "\r\n[B]\r\nm=2\r\n\r\n", ""},
      {"SetValue with create on an empty object", std::nullopt,
       [](CIniFile& f) { EXPECT_TRUE(f.SetValue("Sec", "Key", "Val", true)); }, "[Sec]\r\nKey=Val\r\n\r\n", ""},
      {"SetValue without create changes nothing", "[S]\na=1\n",
       [](CIniFile& f) {
         // Without create, SetValue fails both for a missing key and for a missing section, and it
         // adds neither.
         EXPECT_FALSE(f.SetValue("S", "b", "2", false));
         EXPECT_FALSE(f.SetValue("T", "a", "2", false));
         EXPECT_TRUE(f.SetValue("S", "a", "9", false));
       },
       "[S]\r\na=9\r\n\r\n", ""},
      {"numbers are written with %d and %g", std::nullopt,
       [](CIniFile& f) {
         // Integers are formatted with %d and doubles with %g, so 1e20 is written as 1e+20 while
         // 0.1 and 2.5 keep their short form.
         f.SetValue("N", "i", -5, true);
         f.SetValue("N", "d", 0.1, true);
         f.SetValue("N", "e", 1e20, true);
         f.SetValue("N", "h", 2.5, true);
       },
       "[N]\r\ni=-5\r\nd=0.1\r\ne=1e+20\r\nh=2.5\r\n\r\n", ""},
      {"missing section: Falied to locate section", "[S]\na=1\n",
       [](CIniFile& f) { EXPECT_EQ(f.GetValue("Nope", "a"), ""); }, "[S]\r\na=1\r\n\r\n",
       "Falied to locate section Nope."},
      {"missing key: Failed to locate value", "[S]\na=1\n",
       [](CIniFile& f) { EXPECT_EQ(f.GetValue("S", "A"), ""); }, "[S]\r\na=1\r\n\r\n", "Failed to locate value A."},
      {"a later success does not clear the last error", "[S]\na=1\n",
       [](CIniFile& f) {
         // The failed lookup sets m_lastError. The successful lookup after it leaves that text in
         // place, which is what the row expects.
         f.GetValue("S", "zz");
         EXPECT_EQ(f.GetValue("S", "a"), "1");
       },
       "[S]\r\na=1\r\n\r\n", "Failed to locate value zz."},
      {"reading the same file twice gives one copy", "[S]\na=1\nb=2\n[T]\nc=3\n",
       [](CIniFile& f) { EXPECT_TRUE(f.ReadFile()); }, "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nc=3\r\n\r\n", ""},
      {"DeleteSection removes its name too", "[S]\na=1\n[T]\nb=2\n",
       [](CIniFile& f) {
         // DeleteSection succeeds once, and the remaining section T moves up to position 0.
         EXPECT_TRUE(f.DeleteSection("S"));
         EXPECT_FALSE(f.DeleteSection("S"));
         EXPECT_EQ(f.FindSection("T"), 0);
       },
       "[T]\r\nb=2\r\n\r\n", ""},
      {"lines have no length limit", "[S]\nk=" + std::string(100000, 'v') + "\n", nullptr,
       "[S]\r\nk=" + std::string(100000, 'v') + "\r\n\r\n", ""},
      {"Windows-1252 bytes pass unchanged", "[\xC4nderung]\n\xE9t\xE9=\x80 5\n", nullptr,
       "[\xC4nderung]\r\n\xE9t\xE9=\x80 5\r\n\r\n", ""},
  };
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file left by the previous case, so a case with no input starts from no file on
    // disk.
    std::remove(Native("case.ini").c_str());
    // A new object per case, so no content or error text carries over between cases.
    CIniFile ini("C:\\case.ini");
    if (c.input) {
      Put("case.ini", *c.input);
      EXPECT_TRUE(ini.ReadFile());
    }
    if (c.act) c.act(ini);
    EXPECT_TRUE(ini.WriteFile());
    EXPECT_EQ(Get("case.ini"), c.written);
    // m_lastError is read directly; an empty expectation means no call in the case set an error.
    EXPECT_EQ(ini.m_lastError, c.lastError);
  }
}

TEST_F(IniFileTest, PositionalAccessAndSearches) {
  Put("p.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n");
  CIniFile ini("c:\\P.INI");  // found without regard to case
  ASSERT_TRUE(ini.ReadFile());
  ASSERT_EQ(ini.GetSectionCount(), 2);
  EXPECT_EQ(ini.GetKeyCount("A"), 2);
  // Section lookups by name are case-sensitive: an unknown section gives -1 from GetKeyCount.
  EXPECT_EQ(ini.GetKeyCount("a"), -1);
  EXPECT_EQ(ini.FindSection("B"), 1);
  EXPECT_EQ(ini.FindKey(0, "y"), 1);
  // FindKey takes a section index. An index of -1, or a section that lacks the key, both give -1.
  EXPECT_EQ(ini.FindKey(-1, "y"), -1);
  EXPECT_EQ(ini.FindKey(1, "y"), -1);
  EXPECT_EQ(ini.GetSectionName(1), "B");
  EXPECT_EQ(ini.GetKeyName(0, 1), "y");
  EXPECT_EQ(ini.GetKeyValue(0, 1), "2");
  EXPECT_EQ(ini.GetKeyAt(1, 0), "z");
  EXPECT_EQ(ini.GetValueAt(1, 0), "3");
  // Out of range gives the empty text.
  EXPECT_EQ(ini.GetSectionName(2), "");
  EXPECT_EQ(ini.GetKeyName(0, 2), "");
  EXPECT_EQ(ini.GetKeyValue(-1, 0), "");
  // Positions close up after a delete and the lookups follow.
  EXPECT_TRUE(ini.DeleteValue("A", "x"));
  EXPECT_FALSE(ini.DeleteValue("A", "x"));
  EXPECT_FALSE(ini.DeleteValue("Q", "x"));
  // After x is deleted, y moves from index 1 to index 0, and the lookup by name still finds its
  // value.
  EXPECT_EQ(ini.FindKey(0, "y"), 0);
  EXPECT_EQ(ini.GetValue("A", "y"), "2");
  // RemoveAll drops every section, so the name lookups after it fail.
  ini.RemoveAll();
  EXPECT_EQ(ini.GetSectionCount(), 0);
  EXPECT_EQ(ini.FindSection("A"), -1);
}

TEST_F(IniFileTest, ReadAndWriteFailures) {
  // This file is never created, so the first GetValue fails on the section.
  CIniFile ini("C:\\missing.ini");
  ini.GetValue("S", "k");
  ASSERT_EQ(ini.m_lastError, "Falied to locate section S.");
  // Content added before the failed reads, to show that neither failure clears it.
  ini.SetValue("Kept", "k", "v", true);
  // A missing file: false, content and last error unchanged.
  EXPECT_FALSE(ini.ReadFile());
  EXPECT_EQ(ini.m_lastError, "Falied to locate section S.");
  EXPECT_EQ(ini.GetSectionCount(), 1);
  // A file that exists but cannot be read.
  fs::create_directories(Native("folder.ini"));
  ini.SetFileName("C:\\folder.ini");
  EXPECT_FALSE(ini.ReadFile());
  // Unlike a missing file, a path that cannot be opened sets this error text.
  EXPECT_EQ(ini.m_lastError, "Unable to open ini file.");
  EXPECT_EQ(ini.GetSectionCount(), 1);
  // Writing into a folder that does not exist.
  ini.SetFileName("C:\\no such folder\\out.ini");
  EXPECT_FALSE(ini.WriteFile());
  EXPECT_EQ(ini.m_lastError, "WriteFile::Open failed");
  // WriteFile does not create missing folders, and it leaves nothing behind on failure.
  EXPECT_FALSE(fs::exists(Native("no such folder")));
}

TEST_F(IniFileTest, RewriteReplacesTheWholeFile) {
  Put("r.ini", "[Old]\nlong=" + std::string(5000, 'x') + "\n");
  CIniFile ini("C:\\r.ini");
  // The object never read r.ini, so its only content is the New section. WriteFile replaces the
  // old 5000-character line instead of merging with it.
  ini.SetValue("New", "k", "v", true);
  ASSERT_TRUE(ini.WriteFile());
  EXPECT_EQ(Get("r.ini"), "[New]\r\nk=v\r\n\r\n");
  // No file with .tmp in its name is left at the root of C: after the write.
  for (const auto& e : fs::directory_iterator(machine_.driveC())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}
