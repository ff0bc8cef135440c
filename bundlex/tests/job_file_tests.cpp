// The job file reader, the registry reader and the log line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "bundlex/job_file.h"
#include "bundlex/log.h"
#include "bundlex/registry_reader.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace fsys = std::filesystem;
using namespace bundlex;

namespace {

using tqv::testing::ReadFile;

// The file is written in binary mode so CR and LF reach it exactly as given; the path is returned
// for the reader.
class JobFile : public tqv::testing::MachineTest {
 protected:
  std::string Write(const std::string& text) {
    auto p = machine_.root() / "Bundlex.ini";
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

// A key matches only the whole text before a line's first '=', and case must match. A comment
// line's "! ZipMode" therefore never matches, and '=' later in a value is kept. The value ends at
// '!' with its spaces kept, and an empty value gives "Item not found". A line ending in LF alone
// is also read.
TEST_F(JobFile, EntriesAreFoundByTheTextBeforeTheirFirstEquals) {
  // Comment lines first, a folder name holding another key's name, a
  // trailing comment and a blank after "=".
  const std::string job = Write(
      "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\n"
      "! ZipMode=0 Zip\r\n"
      "ExtractDir=/data/TempDir=x/ZipMode\r\n"
      "ZipMode=2\r\n"
      "ZipFileName=/data/rec.zip ! the archive\r\n"
      "FileFilter= *.*\r\n"
      "SourceDir=\r\n"
      "TempDir=/data/tmp\n");
  struct Case {
    const char* key;
    const char* value;
    const char* status;
  } cases[] = {
      {"ZipMode", "2", "OK"},
      {"ZipFileName", "/data/rec.zip ", "OK"},
      {"FileFilter", " *.*", "OK"},
      {"ExtractDir", "/data/TempDir=x/ZipMode", "OK"},
      {"TempDir", "/data/tmp", "OK"},
      {"SourceDir", "", "Item not found"},
      {"Missing", "", "Identifier not found\r\nMissing"},
      {"zipmode", "", "Identifier not found\r\nzipmode"},
  };
  for (const Case& c : cases) {
    // Seeded with "stale" to show that every failing lookup clears value to "".
    std::string value = "stale";
    EXPECT_EQ(ReadIniValue(job, c.key, value), c.status) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
}

TEST_F(JobFile, AMissingJobFileNamesItsPath) {
  std::string value;
  const std::string path = (machine_.root() / "none.ini").string();
  EXPECT_EQ(ReadIniValue(path, "ZipMode", value), "Path/File not found\r\n" + path);
}

TEST_F(JobFile, ARunReadsTheFileOnceItIsThere) {
  const std::string path = (machine_.root() / "Bundlex.ini").string();
  // The reader retries a missing file on each lookup, but once it has read the file it answers
  // from memory and ignores later changes, as the rewritten ZipMode=1 shows.
  JobFileReader job(path);
  std::string value;
  // Missing at the first lookup: tried again at the next.
  EXPECT_EQ(job.Value("ZipMode", value), "Path/File not found\r\n" + path);
  Write("ZipMode=3\r\nTempDir=/tmp\r\n");
  EXPECT_EQ(job.Value("ZipMode", value), "OK");
  EXPECT_EQ(value, "3");
  // Read once found: later lookups answer from what was read.
  Write("ZipMode=1\r\n");
  EXPECT_EQ(job.Value("TempDir", value), "OK");
  EXPECT_EQ(value, "/tmp");
  EXPECT_EQ(job.Value("ZipMode", value), "OK");
  EXPECT_EQ(value, "3");
}

TEST_F(JobFile, RegistryValuesAreReadWithoutWriteRights) {
  const char* key = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740";
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  const char dir[] = "C:\\Tqv";
  RegSetValueExA(k, "InstalledDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
  DWORD n = 258;
  RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
  const BYTE bin[] = {1, 2};
  RegSetValueExA(k, "Blob", 0, REG_BINARY, bin, 2);
  RegCloseKey(k);
  // The key is made read-only, so every read below must open it without write access.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, key, true), 0);

  std::string value;
  EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "InstalledDir", value), "OK");
  EXPECT_EQ(value, "C:\\Tqv");
  EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Count", value), "OK");
  // A DWORD is returned as decimal text, so 258 becomes "258"; a binary value reads as OK with an
  // empty string.
  EXPECT_EQ(value, "258");
  EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Blob", value), "OK");
  EXPECT_EQ(value, "");
  // A missing value and a missing subkey give the same status.
  EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Missing", value), "Error Getting Register Key");
  EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, std::string(key) + "\\FTP", "UnitId", value),
            "Error Getting Register Key");
}

TEST_F(JobFile, LogLinesAreDatedAndEndWithCrLf) {
  const std::string log = (machine_.root() / "Bundlex.log").string();
  EXPECT_EQ(WriteLog(log, "Path/File not found\r\nC:\\x.ini", true), "OK");
  EXPECT_EQ(WriteLog(log, "plain", false), "OK");
  // ReportMessage adds nothing to the log here: the expected text holds only the two WriteLog
  // lines.
  ReportMessage("shown only", "SHOW", log, true);
  const std::string text = ReadFile(log);
  // With true, a line gets a "YYYY-MM-DD hh:mm:ss" stamp and two spaces; with false, the text is
  // written plain. Each entry ends in CRLF, and a CRLF inside the message is kept.
  EXPECT_TRUE(std::regex_match(text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  Path/File not found\r\n"
                                                "C:\\\\x\\.ini\r\nplain\r\n")))
      << text;
  // A log path under a file fails with a status that starts with its function tag.
  EXPECT_EQ(WriteLog(log + "/under-a-file.log", "x", true).rfind("Function 212: ", 0), 0u);
}

}  // namespace
