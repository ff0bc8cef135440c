// A ".zpt" file written here, read by an independent compound-file reader
// (python3-olefile): only streams, each holding the count, the UTF-16LE
// text and its terminator.
#include <unistd.h>

#include "platform/process/process.h"
#include "platform/text/codepage.h"
#include "zpt_fixture.h"

namespace {

using namespace zpttest;

constexpr const char* kPython = "/usr/bin/python3";

// Writes one line per directory entry: its path, TAB, "storage" or the
// stream's bytes in hex.
constexpr const char* kLister = R"(import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
with open(sys.argv[2], 'w') as out:
    for entry in sorted(ole.listdir(streams=True, storages=True)):
        path = '/'.join(entry)
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            out.write(path + '\tstorage\n')
        else:
            out.write(path + '\t' + ole.openstream(entry).read().hex() + '\n')
)";

// Returns -1 when the process cannot start or has not ended within 30000 ms; otherwise it returns
// the interpreter's exit code.
int RunPython(const std::vector<std::string>& args) {
  tqv::process::StartInfo info;
  info.program = kPython;
  info.args = args;
  auto p = tqv::process::Process::Start(info);
  if (!p || !p->Wait(30000)) return -1;
  return static_cast<int>(p->ExitCode());
}

// Builds the hex the lister prints for a text stream: a 4-byte little-endian byte count, the text
// as UTF-16LE, and a 2-byte zero terminator. For "ab": n = 2*2+2 = 6, giving "06000000" "6100"
// "6200" "0000".
std::string StreamHex(const std::string& ansi) {
  const std::u16string text = tqv::text::AnsiToWide(ansi);
  std::string bytes;
  // The count includes the two terminator bytes.
  const uint32_t n = static_cast<uint32_t>(text.size() * 2 + 2);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  bytes += std::string(2, '\0');
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TEST_F(ZptTest, PackedInstanceIsReadByOlefile) {
  // The test is skipped, not failed, when the interpreter or the olefile module is missing.
  if (access(kPython, X_OK) != 0 || RunPython({"-c", "import olefile"}) != 0)
    GTEST_SKIP() << "python3-olefile is not installed";
  ASSERT_EQ(Create("T1"), S_OK) << TakeError();
  // The value line holds bytes above 0x7F, so the expected hex also checks the ANSI to UTF-16
  // conversion.
  const std::string dat = "VKx700 values\r\n1\tCaf\xE9\t\xB5s\t\t\r\n";
  const std::string opt = "VKx700 options\r\n1\tBASIC\t1\r\n";
  const std::string plc = "VKx700 terminal values\r\n1\t2\t\t\t\r\n";
  WriteFile(File("T1", ".dat"), dat);
  WriteFile(File("T1", ".opt"), opt);
  WriteFile(File("T1", ".plc"), plc);
  SetFolder();
  automation::AnswerMessageBox(IDYES);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  const auto script = C() / "list.py";
  const auto listing = C() / "listing.txt";
  WriteFile(script, kLister);
  ASSERT_EQ(RunPython({script.string(), (Folder() / "T1.zpt").string(), listing.string()}), 0);
  // olefile lists the entries sorted by path, so the listing must be exactly dat, info, opt and
  // plc with no storage lines. The version 2.5 in info matches the database info kind 7 that
  // ConfigTest::SetUp stores.
  EXPECT_EQ(ReadFile(listing), "dat\t" + StreamHex(dat) + "\ninfo\t" + StreamHex("VKx700;2.5") + "\nopt\t" +
                                   StreamHex(opt) + "\nplc\t" + StreamHex(plc) + "\n");
}

}  // namespace
