/*
 * Tests the registry's text-file layer: how key paths are parsed, whether exporting and then
 * importing a key gives back every byte, how hand-written files with deletions are read, and how
 * broken files are rejected. Dump turns a whole key tree into one string, so a test can compare
 * the store before and after an import with a single equality check. Set writes raw bytes, which
 * lets the tests store strings with no terminator or with embedded zeros.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace {

using tqv::registry::ExportRegFile;
using tqv::registry::ImportRegFile;
using tqv::registry::ParseKeyPath;

// Everything below a key as one text: names, types and data in order.
std::string Dump(HKEY root, const std::string& path) {
  // Returns a marker instead of failing, so a key that is absent still compares as text. The
  // recursion lists values before subkeys, in enumeration order, so a different order also makes
  // two dumps differ.
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != 0) return "<missing " + path + ">";
  std::string out = "[" + path + "]\n";
  std::vector<tqv::registry::NamedValue> values;
  tqv::registry::EnumValues(k, values);
  // The type is written as a decimal number and the data as raw bytes, followed by "|". This keeps
  // trailing zeros and embedded zeros visible.
  for (const auto& v : values) out += v.name + " " + std::to_string(v.type) + " " + v.data + "|\n";
  std::vector<std::string> subs;
  tqv::registry::EnumSubKeys(k, subs);
  RegCloseKey(k);
  for (const auto& s : subs) out += Dump(root, path + "\\" + s);
  return out;
}

// The byte count is exactly data.size(), so any terminator must be part of data. ASSERT_EQ inside
// a void helper only leaves Set when it fails; the calling test keeps running.
void Set(HKEY k, const char* name, DWORD type, const std::string& data) {
  ASSERT_EQ(RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size())),
            0);
}

class RegFileTest : public tqv::testing::MachineTest {};

// The root may be written in its short or long form, in any case. A trailing backslash is dropped,
// and a bare root gives an empty subkey.
TEST(RegKeyPath, RootsInShortAndLongFormsAnyCase) {
  struct Case {
    const char* text;
    HKEY root;
    const char* sub;
  } cases[] = {
      {"HKLM\\SOFTWARE\\X", HKEY_LOCAL_MACHINE, "SOFTWARE\\X"},
      {"hkey_current_user\\Software\\", HKEY_CURRENT_USER, "Software"},
      {"HKCR", HKEY_CLASSES_ROOT, ""},
      {"HKU\\.DEFAULT", HKEY_USERS, ".DEFAULT"},
  };
  for (const auto& c : cases) {
    auto k = ParseKeyPath(c.text);
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(k->root, c.root);
    EXPECT_EQ(k->subKey, c.sub);
  }
  // An unknown root and a root name with extra letters after it are both rejected.
  EXPECT_FALSE(ParseKeyPath("HKXX\\A"));
  EXPECT_FALSE(ParseKeyPath("HKLMX"));
  // Full always spells the root in its long form, whichever form was parsed.
  EXPECT_EQ(ParseKeyPath("HKLM\\A")->Full(), "HKEY_LOCAL_MACHINE\\A");
}

TEST_F(RegFileTest, ExportThenImportGivesBackEveryByte) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
  std::string all;
  // Bytes 1 to 255 with no zero, so the text value is not cut short at an inner terminator.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  // The explicit length of 24 covers the whole text. The quotes and backslashes have to be escaped
  // in the exported file.
  Set(k, nullptr, REG_SZ, std::string("default \"quoted\" C:\\dir\\", 24) + '\0');
  Set(k, "Every byte", REG_SZ, all + '\0');
  // No terminator is stored here, and the round trip has to keep it that way.
  Set(k, "No terminator", REG_SZ, "abc");
  Set(k, "Two lines", REG_SZ, std::string("a\r\nb", 4) + '\0');
  Set(k, "Count", REG_DWORD, std::string("\x2a\0\0\0", 4));
  Set(k, "Big", REG_QWORD, std::string("\1\2\3\4\5\6\7\x80", 8));
  Set(k, "Expand", REG_EXPAND_SZ, std::string("%TEMP%\\\xe9", 8) + '\0');
  Set(k, "Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9));
  // 510 bytes, so the hex text cannot fit on one line and must be continued.
  Set(k, "Blob", REG_BINARY, all + all);  // long enough to wrap
  Set(k, "Empty", REG_BINARY, "");
  Set(k, "None", REG_NONE, std::string("\0\1", 2));
  // The value name itself contains a quote and a backslash, so names need escaping as well as
  // data.
  Set(k, "Name with \"quote\" and \\", REG_SZ, std::string("x", 2));
  HKEY sub = nullptr;
  // The backslash makes two levels of subkeys. The slash, colon, blank and brackets are ordinary
  // characters in the name.
  ASSERT_EQ(RegCreateKeyExA(k, "C:/Projects/Station 1\\Inner [1]", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                            nullptr),
            0);
  Set(sub, "Deep", REG_SZ, std::string("d", 2));
  RegCloseKey(sub);
  RegCloseKey(k);

  std::string before = Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv");
  std::string file;
  ASSERT_EQ(ExportRegFile(*ParseKeyPath("HKLM\\SOFTWARE\\Tqv"), file), 0);
  // The export is UTF-16 text that starts with the little-endian byte-order mark.
  ASSERT_EQ(file.substr(0, 2), "\xFF\xFE");
  // Skips the two mark bytes; (size - 2) / 2 is the number of UTF-16 units that follow.
  std::string shown = tqv::text::WideToAnsi(std::u16string(reinterpret_cast<const char16_t*>(file.data() + 2),
                                                           (file.size() - 2) / 2));
  // The 40 characters are the header line plus one blank line, both ending in CRLF.
  EXPECT_EQ(shown.substr(0, 40), "Windows Registry Editor Version 5.00\r\n\r\n");
  // A DWORD is written as eight lowercase hex digits.
  EXPECT_NE(shown.find("\"Count\"=dword:0000002a\r\n"), std::string::npos);
  EXPECT_NE(shown.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tqv\\C:/Projects/Station 1\\Inner [1]]\r\n"),
            std::string::npos);
  // Every exported line, including the wrapped hex lines, stays within 80 characters.
  for (const auto& line : tqv::text::SplitLines(shown)) EXPECT_LE(line.size(), 80u) << line;

  // The whole tree is removed so that the import has to rebuild it from nothing.
  ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv"), 0);
  std::string message;
  ASSERT_EQ(ImportRegFile(file, &message), 0) << message;
  EXPECT_EQ(Dump(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv"), before);
  std::string again;
  ASSERT_EQ(ExportRegFile(*ParseKeyPath("HKLM\\SOFTWARE\\Tqv"), again), 0);
  // A second export must match the first byte for byte, so the export output is deterministic.
  EXPECT_EQ(again, file);
}

// The file uses the older header and has a comment line. It names the same key twice, deletes a
// value with "-", continues a hex line with a trailing backslash, sets the default value with "@",
// and deletes one subkey that exists and one that never did. The expected dump shows that the Gone
// subkey and the Old value are removed and that "@" gives the value with the empty name. Deleting
// the key that never existed is not an error.
TEST_F(RegFileTest, ImportsHandWrittenFilesWithDeletions) {
  const char* text =
      "REGEDIT4\n"
      "\n"
      "; a comment\n"
      "[HKEY_CURRENT_USER\\Software\\Hand]\n"
      "\"Old\"=\"x\"\n"
      "\"Keep\"=\"y\"\n"
      "[HKEY_CURRENT_USER\\Software\\Hand\\Gone]\n"
      "[HKEY_CURRENT_USER\\Software\\Hand]\n"
      "\"Old\"=-\n"
      "\"Wrapped\"=hex(2):41,42,\\\n"
      "  43,00\n"
      "@=dword:ff\n"
      "[-HKEY_CURRENT_USER\\Software\\Hand\\Gone]\n"
      "[-HKEY_CURRENT_USER\\Software\\NeverThere]\n";
  std::string message;
  ASSERT_EQ(ImportRegFile(text, &message), 0) << message;
  EXPECT_EQ(Dump(HKEY_CURRENT_USER, "Software\\Hand"),
            std::string("[Software\\Hand]\nKeep 1 y\0|\nWrapped 2 ABC\0|\n 4 \xff\0\0\0|\n", 52));

  // UTF-8 text without a mark is read as UTF-8.
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Software\\Hand]\r\n\"Caf\xc3\xa9\"=\"\xc3\xa9t\xc3\xa9\"\r\n";
  // The short HKCU root is also accepted in a section header.
  ASSERT_EQ(ImportRegFile(utf8, &message), 0) << message;
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hand", 0, KEY_READ, &k), 0);
  char data[16];
  DWORD cb = sizeof data;
  // The value is looked up by a name in a different case from the one in the file.
  ASSERT_EQ(RegQueryValueExA(k, "CAF\xc9", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &cb), 0);
  EXPECT_EQ(std::string(data, cb), std::string("\xe9t\xe9\0", 4));
  RegCloseKey(k);
}

// Every bad file fails with ERROR_INVALID_DATA. Its message starts with the given line number and
// text: rfind(..., 0) == 0 tests for a prefix. Software\A is still absent afterwards, even in
// cases where its header came before the bad line.
TEST_F(RegFileTest, BadFilesChangeNothingAndNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[HKEY_CURRENT_USER\\Software\\A]\n", "line 1: not a registry file"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=dword:123456789\n", "line 3: bad dword value"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=hex:1,zz\n", "line 3: bad hexadecimal byte"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\Software\\A]\n\"v\"=\"open\n", "line 3: a quoted text"},
      {"REGEDIT4\n[HKEY_SOMEWHERE\\A]\n", "line 2: unknown key"},
      {"REGEDIT4\n\"v\"=\"x\"\n", "line 2: a value outside a key"},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE]\n", "line 2: a root key cannot be deleted"},
      {"Windows Registry Editor Version 5.00\n[HKCU\\Software\\A]\n\"v\"=hex(2):41\n", "line 3: UTF-16"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(ImportRegFile(c.text, &message), static_cast<LONG>(ERROR_INVALID_DATA)) << c.text;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_EQ(Dump(HKEY_CURRENT_USER, "Software\\A"), "<missing Software\\A>");
  }
}

}  // namespace
