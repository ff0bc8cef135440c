// The per-user settings store and the user's decimal separator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/user/regional.h"
#include "platform/user/settings_store.h"
#include "platform/testing/scoped_environment.h"

namespace {

using tqv::testing::MachineTest;
using namespace tqv::user;

class SettingsStoreTest : public MachineTest {};

// Reads a REG_SZ value directly, without ReadSetting, so a test can check where the store put it;
// a missing key or value gives a marker text, and so does a value too long for the 256-byte
// buffer, because the query then fails.
std::string RawValue(const std::string& subKey, const char* name) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &h) != 0) return "<no key>";
  char buf[256] = {};
  DWORD type = 0, size = sizeof buf;
  LONG r = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(h);
  return r == 0 && type == REG_SZ ? std::string(buf) : "<no value>";
}

TEST_F(SettingsStoreTest, StoredTextReadsBackAndLivesUnderTheDocumentedUserKey) {
  // The section does not exist yet, so the fallback comes back and ReadSetting gives nullopt.
  EXPECT_EQ(GetSetting("QMT", "QmtView", "SplitterPos", "3500"), "3500");
  EXPECT_FALSE(ReadSetting("QMT", "QmtView", "SplitterPos").has_value());
  ASSERT_EQ(SaveSetting("QMT", "QmtView", "SplitterPos", "4200"), 0);
  // An empty text is stored as well and must read back as "", not as missing.
  ASSERT_EQ(SaveSetting("QMT", "QmtView", "Empty", ""), 0);
  EXPECT_EQ(GetSetting("QMT", "QmtView", "SplitterPos", "3500"), "4200");
  EXPECT_EQ(GetSetting("qmt", "QMTVIEW", "splitterpos"), "4200") << "names match without regard to case";
  EXPECT_EQ(ReadSetting("QMT", "QmtView", "Empty"), std::optional<std::string>(""));
  // Checks the path under kSettingsRoot at the registry level, not only through the store.
  EXPECT_EQ(RawValue("Software\\Program Settings\\QMT\\QmtView", "SplitterPos"), "4200");
  // Saving again overwrites the earlier value.
  ASSERT_EQ(SaveSetting("QMT", "QmtView", "SplitterPos", "100"), 0);
  EXPECT_EQ(GetSetting("QMT", "QmtView", "SplitterPos"), "100");
}

TEST_F(SettingsStoreTest, BadNamesAreNeitherReadNorWritten) {
  struct Case {
    const char* app;
    const char* section;
    const char* key;
  };
  // Each case breaks exactly one naming rule; the last one hides ".." parts behind backslashes.
  for (const Case& c : {Case{"", "S", "K"}, Case{"A", "", "K"}, Case{"A", "S", ""}, Case{"A\\B", "S", "K"},
                        Case{"A", "..", "K"}, Case{".", "S", "K"}, Case{"A", "S\\..\\..\\X", "K"}}) {
    SCOPED_TRACE(std::string(c.app) + "|" + c.section + "|" + c.key);
    // 87 is ERROR_INVALID_PARAMETER, which SaveSetting returns for a bad name before touching the
    // registry.
    EXPECT_EQ(SaveSetting(c.app, c.section, c.key, "v"), 87);
    EXPECT_EQ(GetSetting(c.app, c.section, c.key, "fallback"), "fallback");
  }
  HKEY h = nullptr;
  // Not even the root key may exist after all the rejected saves, which shows that no
  // RegCreateKeyExA call ran.
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Program Settings", 0, KEY_READ, &h), 0)
      << "nothing was created";
}

TEST_F(SettingsStoreTest, DeleteRemovesOneKeyOrTheWholeSection) {
  ASSERT_EQ(SaveSetting("App", "Sec", "A", "1"), 0);
  ASSERT_EQ(SaveSetting("App", "Sec", "B", "2"), 0);
  ASSERT_EQ(SaveSetting("App", "Other", "C", "3"), 0);
  EXPECT_EQ(DeleteSetting("App", "Sec", "A"), 0);
  EXPECT_FALSE(ReadSetting("App", "Sec", "A"));
  EXPECT_EQ(GetSetting("App", "Sec", "B"), "2");
  EXPECT_EQ(DeleteSetting("App", "Sec"), 0);
  EXPECT_FALSE(ReadSetting("App", "Sec", "B"));
  EXPECT_EQ(GetSetting("App", "Other", "C"), "3");
  // B was removed together with its section, so deleting it again returns a nonzero error.
  EXPECT_NE(DeleteSetting("App", "Sec", "B"), 0);
}

class DecimalSeparatorTest : public MachineTest {
 protected:
  static void SetUserValue(const char* value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kInternationalKey, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), 0);
    ASSERT_EQ(RegSetValueExA(h, "sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                             static_cast<DWORD>(std::string(value).size() + 1)),
              0);
    RegCloseKey(h);
  }
  // Setting LC_ALL to C for the fixture's lifetime fixes the environment's radix at ".", so only
  // the user value can change the result.
  tqv::testing::ScopedEnvironment lcAll_{"LC_ALL", "C"};
};

TEST_F(DecimalSeparatorTest, TheUserValueWinsOverTheLocale) {
  EXPECT_EQ(DecimalSeparator(), ".") << "the C locale's point without a user value";
  SetUserValue(",");
  EXPECT_EQ(DecimalSeparator(), ",");
  SetUserValue(";");
  EXPECT_EQ(DecimalSeparator(), ";") << "whatever the user set; callers decide what they accept";
  // The stored data is just the 1-byte terminator, so UserValue yields "" and DecimalSeparator
  // falls through to the C locale's ".".
  SetUserValue("");
  EXPECT_EQ(DecimalSeparator(), ".") << "an empty user value counts as not set";
}

}  // namespace
