/*
 * Tests the profile functions against a fixture file written before each test in drive C's cfg
 * folder. The fixture holds CR LF lines with one LF-only line, comments, a blank line, an empty
 * section and a section after it. Reads check trimming, quote removal, names matched without
 * regard to case, defaults, buffer cutting and integer parsing. Writes check that untouched lines
 * survive byte for byte, that refused input leaves the file as it was, that writers in two threads
 * lose no keys, and that bare file names land in the Windows folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/profile/profile.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.driveC() / "cfg");
    // The file is created as cfg/Test.ini while kFile spells it C:\CFG\test.ini, so every test
    // also relies on file names being matched without regard to case.
    std::ofstream(machine_.driveC() / "cfg" / "Test.ini", std::ios::binary)
        << "; leading comment\r\n"
           "[General]\r\n"
           "Name = Relay One  \r\n"
           "Quoted=\"  spaced value \"\r\n"
           "Single='x'\r\n"
           "Half=\"open\n"  // an LF-only line among CR LF ones
           "Count=42\r\n"
           "Hex=0x1F\r\n"
           "Neg=-3\r\n"
           "Junk=12abc\r\n"
           "Word=abc\r\n"
           "\r\n"
           "; second comment\r\n"
           "[Empty]\r\n"
           "[Paths]\r\n"
           "Home=C:\\TQV\\MOVAN\r\n";
  }
  // size may be smaller than buf so that cutting can be tested; the returned count, not the zero,
  // bounds the string.
  std::string Read(const char* section, const char* key, const char* def = "dflt", DWORD size = 256) {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, kFile);
    return std::string(buf, n);
  }
  // Raw bytes, so that line ends and blanks can be compared exactly.
  std::string File() {
    std::string s;
    tqv::fs::ReadFileBytes(kFile, s);
    return s;
  }
  static constexpr const char* kFile = "C:\\CFG\\test.ini";
};

TEST_F(ProfileTest, ValuesTable) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } cases[] = {
      {"General", "Name", "d", "Relay One"},
      {"GENERAL", "name", "d", "Relay One"},
      {"General", "Quoted", "d", "  spaced value "},
      {"General", "Single", "d", "x"},
      {"General", "Half", "d", "\"open"},
      {"Paths", "Home", "d", "C:\\TQV\\MOVAN"},
      {"General", "Missing", "default  ", "default"},
      {"General", "Missing", nullptr, ""},
      {"Nowhere", "Name", "d", "d"},
      {"Empty", "x", "d", "d"},
  };
  // "Name = Relay One  " gives "Relay One" with the outer blanks trimmed, the double-quoted value
  // keeps its inner blanks, "\"open" with a lone quote keeps it, "default  " loses its trailing
  // blanks, and [Empty] exists but has no keys, so it gives the default.
  for (const auto& c : cases) EXPECT_EQ(Read(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, BufferCutRules) {
  char buf[16];
  // A value: size - 1 characters and a zero.
  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "", buf, 5, kFile), 4u);
  EXPECT_STREQ(buf, "Rela");
  // Lists: cut, two zeros, size - 2.
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buf, 10, kFile), 8u);
  // The section names would need 21 bytes; 10 bytes hold "General" and its zero (8 bytes) and the
  // two closing zeros.
  EXPECT_EQ(std::string(buf, 10), std::string("General\0\0\0", 10));
  std::memset(buf, 'X', sizeof buf);
  EXPECT_EQ(GetPrivateProfileStringA("General", nullptr, "", buf, 8, kFile), 6u);
  // The cut falls inside "Quoted": 6 bytes "Name\0Q" and then the two zeros.
  EXPECT_EQ(std::string(buf, 8), std::string("Name\0Q\0\0", 8));
  // Size 0 writes nothing and returns 0.
  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "", buf, 0, kFile), 0u);
}

TEST_F(ProfileTest, Enumeration) {
  char buf[256];
  DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, kFile);
  // n + 1 takes in the list's final zero: the names use 20 bytes, so 21 are compared.
  EXPECT_EQ(std::string(buf, n + 1), std::string("General\0Empty\0Paths\0\0", 21));
  n = GetPrivateProfileStringA("paths", nullptr, "", buf, sizeof buf, kFile);
  EXPECT_EQ(std::string(buf, n + 1), std::string("Home\0\0", 6));
  n = GetPrivateProfileStringA("Empty", nullptr, "", buf, sizeof buf, kFile);
  // A section with no keys gives 0 and still ends with two zeros.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
  n = GetPrivateProfileSectionA("general", buf, 40, kFile);
  // General's entries need more than 40 bytes, so the list is cut and returns 40 - 2 = 38.
  EXPECT_EQ(n, 38u);
  EXPECT_EQ(std::string(buf, 14), std::string("Name=Relay One", 14));
}

TEST_F(ProfileTest, Integers) {
  EXPECT_EQ(GetPrivateProfileIntA("General", "Count", 5, kFile), 42u);
  // "0x1F" is 1 * 16 + 15 = 31.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Hex", 5, kFile), 31u);
  // "-3" is returned as its unsigned wrap, 0u - 3.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Neg", 5, kFile), static_cast<UINT>(-3));
  // Parsing stops at the first non-digit, so "12abc" gives 12.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Junk", 5, kFile), 12u);
  // "abc" starts with no digit, so the result is 0 rather than the default.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Word", 5, kFile), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("General", "Missing", 5, kFile), 5u);
  // A missing file gives the default.
  EXPECT_EQ(GetPrivateProfileIntA("General", "Count", 5, "C:\\cfg\\missing.ini"), 5u);
}

TEST_F(ProfileTest, MissingFileGivesDefault) {
  char buf[32];
  DWORD n = GetPrivateProfileStringA("A", "B", "fallback", buf, sizeof buf, "C:\\cfg\\none.ini");
  EXPECT_EQ(std::string(buf, n), "fallback");
  // The default comes back, and the last error still reports the missing file.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  n = GetPrivateProfileSectionNamesA(buf, sizeof buf, "C:\\cfg\\none.ini");
  EXPECT_EQ(n, 0u);
}

// A profile file larger than any profile can be (a sparse file, a link to
// /dev/zero) is never read into memory: a read gives the default, and a
// write fails and leaves the file as it was rather than replace it with
// the one key written.
TEST_F(ProfileTest, AFileLargerThanAnyProfileIsNeitherReadNorReplaced) {
  const fs::path big = machine_.driveC() / "cfg" / "Big.ini";
  std::ofstream(big, std::ios::binary) << "[A]\r\nB=kept\r\n";
  // 64 MiB of zeros past the text is well above the 16 MiB bound, so the file is refused before
  // any read.
  fs::resize_file(big, std::uintmax_t{64} << 20);
  char buf[32];
  DWORD n = GetPrivateProfileStringA("A", "B", "fallback", buf, sizeof buf, "C:\\cfg\\Big.ini");
  EXPECT_EQ(std::string(buf, n), "fallback");
  EXPECT_EQ(GetPrivateProfileIntA("A", "B", 7, "C:\\cfg\\Big.ini"), 7u);
  // The write fails instead of replacing the file with a document holding only the new key.
  EXPECT_FALSE(WritePrivateProfileStringA("A", "C", "new", "C:\\cfg\\Big.ini"));
  EXPECT_EQ(fs::file_size(big), std::uintmax_t{64} << 20);
}

TEST_F(ProfileTest, WriteKeepsCommentsAndOtherLines) {
  // "COUNT" matches Count without regard to case; the line is rewritten in place and keeps the
  // spelling "Count".
  ASSERT_TRUE(WritePrivateProfileStringA("general", "COUNT", "43", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("General", "Added", "new value", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("New Section", "k", "v", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("General", "Word", nullptr, kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("Empty", nullptr, nullptr, kFile));
  // "Added" goes after the last entry (Junk) and ahead of the blank line and comment. Word is
  // gone, the [Empty] header is gone, Half's LF-only end becomes CR LF, and a blank line precedes
  // the appended [New Section].
  std::string expected =
      "; leading comment\r\n"
      "[General]\r\n"
      "Name = Relay One  \r\n"
      "Quoted=\"  spaced value \"\r\n"
      "Single='x'\r\n"
      "Half=\"open\r\n"
      "Count=43\r\n"
      "Hex=0x1F\r\n"
      "Neg=-3\r\n"
      "Junk=12abc\r\n"
      "Added=new value\r\n"
      "\r\n"
      "; second comment\r\n"
      "[Paths]\r\n"
      "Home=C:\\TQV\\MOVAN\r\n"
      "\r\n"
      "[New Section]\r\n"
      "k=v\r\n";
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(Read("new section", "K"), "v");
  // Deleting what is not there changes nothing and succeeds.
  EXPECT_TRUE(WritePrivateProfileStringA("Nowhere", nullptr, nullptr, kFile));
  EXPECT_TRUE(WritePrivateProfileStringA("General", "Nothing", nullptr, kFile));
  // Byte-for-byte equality shows that neither removal rewrote the file.
  EXPECT_EQ(File(), expected);
}

TEST_F(ProfileTest, WriteCreatesFileAndRefusesWhatWouldNotReadBack) {
  const char* file = "C:\\cfg\\fresh.ini";
  // The file does not exist yet; the first write creates it with the section header and the key.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "a", "1", file));
  std::string s;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(file, s));
  EXPECT_EQ(s, "[S]\r\na=1\r\n");
  // A line end in the value would not read back, so it is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "b", "two\r\nlines", file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // "=" in a key is refused, as is a null section with a key.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "b=c", "x", file));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "b", "x", file));
  // A missing folder fails at the write and reports ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "a", "1", "C:\\no dir\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(tqv::fs::ReadFileBytes(file, s));
  // None of the refused writes touched the file.
  EXPECT_EQ(s, "[S]\r\na=1\r\n");
}

TEST_F(ProfileTest, WriteSection) {
  // The literal's own closing zero supplies the list's second zero.
  const char entries[] = "x=1\0y=2\0";
  ASSERT_TRUE(WritePrivateProfileSectionA("general", entries, kFile));
  char buf[64];
  DWORD n = GetPrivateProfileSectionA("General", buf, sizeof buf, kFile);
  // General's old entries are gone; only x, y and the final zero remain.
  EXPECT_EQ(std::string(buf, n + 1), std::string("x=1\0y=2\0\0", 9));
  EXPECT_EQ(Read("Paths", "Home"), "C:\\TQV\\MOVAN");
  // The comment after General's entries survives the replacement.
  EXPECT_NE(File().find("; second comment"), std::string::npos);
  ASSERT_TRUE(WritePrivateProfileSectionA("General", nullptr, kFile));
  // A null entries list deletes the section, so the key falls back to the default.
  EXPECT_EQ(Read("General", "x"), "dflt");
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  auto writer = [](char prefix) {
    for (int i = 0; i < 40; ++i) {
      std::string key = std::string(1, prefix) + std::to_string(i);
      // Each thread writes 40 keys with its own prefix (a0..a39, b0..b39), so the two sets never
      // collide.
      WritePrivateProfileStringA("Shared", key.c_str(), "1", "C:\\cfg\\shared.ini");
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  char buf[2048];
  // 2048 bytes is ample: 80 names of at most 3 characters plus their zeros take at most 320 bytes.
  DWORD n = GetPrivateProfileStringA("Shared", nullptr, "", buf, sizeof buf, "C:\\cfg\\shared.ini");
  int keys = 0;
  for (const char* p = buf; p < buf + n; p += std::strlen(p) + 1) ++keys;
  // All 80 keys must be present; overlapping load-change-store cycles without the folder lock
  // could store a document missing the other thread's key.
  EXPECT_EQ(keys, 80);
}

TEST_F(ProfileTest, BareNamesLiveInTheWindowsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "Val", "Mine.ini"));
  // A name with no folder is joined to the Windows folder.
  EXPECT_TRUE(fs::exists(machine_.driveC() / "WINDOWS" / "Mine.ini"));
  // WriteProfileStringA writes to win.ini in that same folder.
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "PDF"));
  EXPECT_TRUE(fs::exists(machine_.driveC() / "WINDOWS" / "win.ini"));
  char buf[32];
  // The section and key are written in one case and read back in another.
  DWORD n = GetProfileStringA("Windows", "Device", "", buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), "PDF");
  EXPECT_EQ(GetProfileIntA("windows", "missing", 9), 9u);
}

}  // namespace
