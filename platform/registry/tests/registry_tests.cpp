/*
 * Tests the registry calls against a fresh machine store: case-insensitive names that keep their
 * case, enumeration order and the sizes it reports, deletion and stale handles, read-only keys,
 * per-handle access rights, the classes view, connecting to a computer, bad paths, switching
 * machines, and the wide calls. The fixture records each handle that Create or a successful Open
 * returns, and TearDown closes them after each test. Errors are compared as plain numbers, and
 * GetString turns a failed read into text so that it can be compared like any other string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

class RegistryTest : public tqv::testing::MachineTest {
 protected:
  // Runs after each test, so handles that a test leaves open do not carry over to the next test.
  void TearDown() override {
    for (HKEY k : open_) RegCloseKey(k);
  }

  // EXPECT rather than ASSERT, so the handle is still recorded and returned even when creation
  // fails. The disposition, when asked for, tells a new key from an existing one.
  HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, disposition), 0) << path;
    open_.push_back(k);
    return k;
  }

  // A handle is recorded only on success, so TearDown never closes a handle it did not get.
  LONG Open(HKEY root, const char* path, REGSAM sam, HKEY* out) {
    LONG e = RegOpenKeyExA(root, path, 0, sam, out);
    if (e == 0) open_.push_back(*out);
    return e;
  }

  // size() + 1 stores the terminator along with the text.
  static void SetString(HKEY k, const char* name, const std::string& s) {
    ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(s.c_str()),
                             static_cast<DWORD>(s.size() + 1)),
              0);
  }

  // The buffer is zeroed and the value's type is not checked. A failure becomes "<error N>", so
  // tests can compare error codes as strings.
  static std::string GetString(HKEY k, const char* name) {
    char buf[512] = {};
    DWORD cb = sizeof buf;
    DWORD type = 0;
    LONG e = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
    if (e != 0) return "<error " + std::to_string(e) + ">";
    return std::string(buf);
  }

  // Records a non-zero enumeration result as a test failure and still returns whatever names were
  // gathered.
  static std::vector<std::string> SubKeys(HKEY k) {
    std::vector<std::string> names;
    EXPECT_EQ(tqv::registry::EnumSubKeys(k, names), 0);
    return names;
  }

  std::vector<HKEY> open_;
};

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCreationCaseAndOrder) {
  DWORD how = 0;
  HKEY first = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tqv", &how);
  EXPECT_EQ(how, REG_CREATED_NEW_KEY);
  // A different case and a trailing backslash still reach the same key, which is reported as
  // opened rather than created.
  HKEY again = Create(HKEY_LOCAL_MACHINE, "software\\tqv\\", &how);
  EXPECT_EQ(how, REG_OPENED_EXISTING_KEY);
  SetString(first, "Mode", "Auto");
  EXPECT_EQ(GetString(again, "MODE"), "Auto");

  HKEY software = Create(HKEY_LOCAL_MACHINE, "Software");
  Create(software, "Zeta");
  Create(software, "alpha");
  // Classes already exists on a fresh machine. Zeta comes before alpha, so subkeys keep their
  // creation order and are not sorted.
  EXPECT_EQ(SubKeys(software), (std::vector<std::string>{"Classes", "Tqv", "Zeta", "alpha"}));

  // Values: case-preserving name, stable order, overwrite keeps the place.
  SetString(first, "Second", "2");
  // Overwriting through "mode" keeps the stored name "Mode" and its position at index 0.
  SetString(first, "mode", "Manual");
  char name[64];
  DWORD cch = sizeof name;
  ASSERT_EQ(RegEnumValueA(first, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(name), "Mode");
  // The length given back counts characters without the terminator.
  EXPECT_EQ(cch, 4u);
  EXPECT_EQ(GetString(first, "Mode"), "Manual");
  cch = sizeof name;
  // Only indexes 0 and 1 exist, so index 2 ends the enumeration with 259.
  EXPECT_EQ(RegEnumValueA(first, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), 259);
}

TEST_F(RegistryTest, SlashColonAndBlanksAreOrdinaryCharacters) {
  HKEY station = Create(HKEY_CURRENT_USER, "Software\\Tqv\\C:/Projects/Station 1");
  SetString(station, "Bay", "Feeder 7");
  HKEY tqv = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Tqv", KEY_READ, &tqv), 0);
  EXPECT_EQ(SubKeys(tqv), std::vector<std::string>{"C:/Projects/Station 1"});
  HKEY reopened = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\TQV\\c:/projects/station 1", KEY_READ, &reopened), 0);
  EXPECT_EQ(GetString(reopened, "Bay"), "Feeder 7");
  HKEY none = nullptr;
  // "C:" is only the start of a longer key name, so it does not match that key and the open fails
  // with 2.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Tqv\\C:", KEY_READ, &none), 2);
}

TEST_F(RegistryTest, EnumerationReportsSizesAndEndsWith259) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum");
  Create(k, "LongerName");
  Create(k, "B");
  char name[32];
  DWORD cch = 5;  // "LongerName" needs 11 with its terminator
  // A buffer that is too small gives 234 and no name.
  EXPECT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), 234);
  cch = 11;
  FILETIME written{};
  ASSERT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, &written), 0);
  // On success the length excludes the terminator, so 11 in gives 10 back.
  EXPECT_EQ(cch, 10u);
  EXPECT_STREQ(name, "LongerName");
  EXPECT_NE(written.dwHighDateTime, 0u);
  cch = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(k, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), 259);

  SetString(k, "Text", "abcdef");
  DWORD dword = 42;
  ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), 0);
  DWORD subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(subKeys, 2u);
  // maxSub is LongerName without its terminator. maxName is "Count" (5), and maxData is "abcdef"
  // plus its terminator (7).
  EXPECT_EQ(maxSub, 10u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 7u);

  DWORD type = 0, cb = 0;
  BYTE data[16];
  cch = sizeof name;
  cb = 2;
  // A 2-byte data buffer is too small for the 7 bytes of Text, so the call returns 234 and writes
  // the needed size into cb.
  EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, &type, data, &cb), 234);
  EXPECT_EQ(cb, 7u);
  cch = sizeof name;
  cb = sizeof data;
  ASSERT_EQ(RegEnumValueA(k, 1, name, &cch, nullptr, &type, data, &cb), 0);
  EXPECT_STREQ(name, "Count");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(cb, 4u);
}

TEST_F(RegistryTest, QueryValueSizeQueryMoreDataAndMissing) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Values");
  SetString(k, "Name", "hello");
  SetString(k, nullptr, "default");
  DWORD type = 0, cb = 0;
  // With a null buffer, the call only reports the type and the size: five letters plus the
  // terminator.
  ASSERT_EQ(RegQueryValueExA(k, "name", nullptr, &type, nullptr, &cb), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(cb, 6u);
  BYTE small[3];
  cb = sizeof small;
  // A buffer that is too small gives 234, and cb is still set to the full 6 bytes.
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, small, &cb), 234);
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(GetString(k, ""), "default");  // "" and null both name the default value
  // Querying or deleting a value that does not exist gives 2.
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, &cb), 2);
  EXPECT_EQ(RegDeleteValueA(k, "Missing"), 2);
  // Deleting a value also matches its name without regard to case.
  EXPECT_EQ(RegDeleteValueA(k, "NAME"), 0);
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, nullptr, nullptr), 2);

  // Binary data with zeros comes back byte for byte.
  const BYTE blob[] = {0, 1, 0, 0xFF, 0x80};
  ASSERT_EQ(RegSetValueExA(k, "Blob", 0, REG_BINARY, blob, sizeof blob), 0);
  BYTE back[8] = {};
  cb = sizeof back;
  ASSERT_EQ(RegQueryValueExA(k, "Blob", nullptr, &type, back, &cb), 0);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(cb, sizeof blob);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), cb), std::string(reinterpret_cast<const char*>(blob), 5));
}

TEST_F(RegistryTest, DeletingKeysAndStaleHandles) {
  HKEY top = Create(HKEY_CURRENT_USER, "Software\\Gone");
  HKEY child = Create(top, "Child\\Grandchild");
  SetString(child, "v", "x");
  // A key that still has subkeys cannot be removed with RegDeleteKeyA and gives 5. A key that does
  // not exist gives 2.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Gone"), 5);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Missing"), 2);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Gone"), 0);
  // Handles opened before the tree was deleted now fail with 1018, for reads and writes alike.
  EXPECT_EQ(GetString(child, "v"), "<error 1018>");
  EXPECT_EQ(RegSetValueExA(top, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 1018);
  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Gone\\Child", 0, KEY_READ, &h), 2);

  // A leaf key goes with RegDeleteKeyA; RegDeleteTreeA without a subkey empties a key.
  HKEY leaf = Create(HKEY_CURRENT_USER, "Software\\Leaf");
  Create(leaf, "Inner");
  SetString(leaf, "v", "x");
  // With no subkey, RegDeleteTreeA removes every subkey and value but keeps the key itself, so it
  // can then be deleted as a leaf.
  EXPECT_EQ(RegDeleteTreeA(leaf, nullptr), 0);
  EXPECT_EQ(SubKeys(leaf), std::vector<std::string>{});
  EXPECT_EQ(GetString(leaf, "v"), "<error 2>");
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Leaf"), 0);

  // Invalid and closed handles.
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &closed), 0);
  EXPECT_EQ(RegCloseKey(closed), 0);
  // A second close of the same handle and a made-up handle value both give 6.
  EXPECT_EQ(RegCloseKey(closed), 6);
  EXPECT_EQ(RegQueryValueExA(closed, "v", nullptr, nullptr, nullptr, nullptr), 6);
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(0x12345678), "v", nullptr, nullptr, nullptr, nullptr), 6);
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWritesButOpensForReading) {
  HKEY locked = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked");
  SetString(locked, "Kept", "yes");
  Create(locked, "Sub");
  // Sets the mark on the key by path; the handles already open are not reopened afterwards.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", true), 0);

  // Each access right that allows writing is refused with 5 at open time, and the output handle
  // stays null.
  for (REGSAM sam : {KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_WRITE, KEY_ALL_ACCESS}) {
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, sam, &h), 5) << sam;
    EXPECT_EQ(h, nullptr);
  }
  HKEY reader = nullptr;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", KEY_READ, &reader), 0);
  EXPECT_EQ(GetString(reader, "Kept"), "yes");

  // A handle opened before the mark cannot write either.
  EXPECT_EQ(RegSetValueExA(locked, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 5);
  EXPECT_EQ(RegDeleteValueA(locked, "Kept"), 5);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(locked, "Other", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr), 5);
  EXPECT_EQ(RegDeleteKeyA(locked, "Sub"), 5);
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked"), 5);
  EXPECT_EQ(GetString(reader, "Kept"), "yes");

  // Clearing the mark lets the handle opened earlier write again, and lets the tree be deleted.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", false), 0);
  SetString(locked, "New", "now");
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked"), 0);
}

TEST_F(RegistryTest, HandlesKeepTheirAccessRights) {
  Create(HKEY_CURRENT_USER, "Software\\Rights");
  HKEY reader = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Rights", KEY_READ, &reader), 0);
  // A handle opened with KEY_READ cannot set values, and one opened with KEY_SET_VALUE cannot
  // query them. Rights belong to the handle, not to the key.
  EXPECT_EQ(RegSetValueExA(reader, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 5);
  HKEY writer = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Rights", KEY_SET_VALUE, &writer), 0);
  EXPECT_EQ(RegSetValueExA(writer, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), 0);
  EXPECT_EQ(RegQueryValueExA(writer, "v", nullptr, nullptr, nullptr, nullptr), 5);
}

TEST_F(RegistryTest, ClassesRootIsAViewOfMachineClasses) {
  HKEY ext = Create(HKEY_CLASSES_ROOT, ".tqv");
  SetString(ext, nullptr, "Tqv.Document");
  HKEY same = nullptr;
  // A key made under the classes root is found under SOFTWARE\Classes in another case, and the
  // other way round.
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.TQV", KEY_READ, &same), 0);
  EXPECT_EQ(GetString(same, nullptr), "Tqv.Document");

  HKEY viaMachine = Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\Tqv.Document\\CLSID");
  SetString(viaMachine, nullptr, "{00000000-0000-0000-0000-000000000001}");
  HKEY viaRoot = nullptr;
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "tqv.document\\clsid", KEY_READ, &viaRoot), 0);
  EXPECT_EQ(GetString(viaRoot, ""), "{00000000-0000-0000-0000-000000000001}");
  // Enumerating the classes root lists the keys made through either path, in creation order.
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), (std::vector<std::string>{".tqv", "Tqv.Document"}));

  // The user's hive is a separate tree.
  HKEY user = nullptr;
  // HKEY_CURRENT_USER does not see the machine classes.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, ".tqv", KEY_READ, &user), 2);
  HKEY users = Create(HKEY_USERS, ".DEFAULT");
  EXPECT_NE(users, nullptr);
}

TEST_F(RegistryTest, OnlyThisComputerCanBeConnected) {
  HKEY remote = reinterpret_cast<HKEY>(1);
  // Any other computer name is refused with 53, and the output handle is set to null.
  EXPECT_EQ(RegConnectRegistryA("\\\\SOMEWHERE-ELSE", HKEY_LOCAL_MACHINE, &remote), 53);
  EXPECT_EQ(remote, nullptr);
  HKEY local = nullptr;
  EXPECT_EQ(RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &local), 0);
  // With no name given, the predefined root handle itself is returned.
  EXPECT_EQ(local, HKEY_LOCAL_MACHINE);
  ::setenv("TQV_COMPUTERNAME", "RELAYPC", 1);
  // Once TQV_COMPUTERNAME is set, that name is accepted with or without the leading backslashes
  // and in any case. The name from ComputerName() is accepted as well.
  EXPECT_EQ(RegConnectRegistryA("\\\\relaypc", HKEY_USERS, &local), 0);
  EXPECT_EQ(RegConnectRegistryA("RELAYPC", HKEY_LOCAL_MACHINE, &local), 0);
  EXPECT_EQ(RegConnectRegistryA(tqv::registry::ComputerName().c_str(), HKEY_LOCAL_MACHINE, &local), 0);
  EXPECT_EQ(RegCloseKey(local), 0);
  ::unsetenv("TQV_COMPUTERNAME");
}

TEST_F(RegistryTest, BadPathsAndMachineSwitch) {
  HKEY h = nullptr;
  // A leading backslash or an empty path component gives 161. A 256-character component gives 87.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 161);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 161);
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, std::string(256, 'x').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr),
            87);

  HKEY here = Create(HKEY_CURRENT_USER, "Software\\Here");
  {
    // While other exists, the calls work on a separate empty store, and handles from the previous
    // store give 6. Once the scope ends, here works again.
    tqv::testing::FreshMachine other;
    HKEY there = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Here", 0, KEY_READ, &there), 2);
    // Handles of the other machine's store are not valid here.
    EXPECT_EQ(RegQueryValueExA(here, "v", nullptr, nullptr, nullptr, nullptr), 6);
  }
  SetString(here, "v", "back");
  EXPECT_EQ(GetString(here, "v"), "back");
}

TEST_F(RegistryTest, WideCallsSeeTheSameValuesAsNarrowOnes) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Wide \u00e9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            0);
  open_.push_back(k);
  const char16_t text[] = u"caf\u00e9";
  ASSERT_EQ(RegSetValueExW(k, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
  // A value written with the wide call reads back in 8-bit form through a name in a different
  // case.
  EXPECT_EQ(GetString(k, "name"), "caf\xe9");
  HKEY narrow = nullptr;
  // The narrow call opens the key by the 8-bit form of its name, written in a different case.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\WIDE \xc9", KEY_READ, &narrow), 0);
  SetString(k, "Other", "x\xe9");
  DWORD cb = 0, type = 0;
  ASSERT_EQ(RegQueryValueExW(narrow, u"Other", nullptr, &type, nullptr, &cb), 0);
  // Two characters plus the terminator, in UTF-16: 3 × 2 = 6 bytes.
  EXPECT_EQ(cb, 6u);
  char16_t back[8] = {};
  cb = 4;
  // Four bytes cannot hold those six, so the call returns 234.
  EXPECT_EQ(RegQueryValueExW(narrow, u"Other", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &cb), 234);
  cb = sizeof back;
  ASSERT_EQ(RegQueryValueExW(narrow, u"Other", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &cb), 0);
  EXPECT_EQ(std::u16string(back), u"x\u00e9");
  // Setting a value under this name is refused with 87.
  EXPECT_EQ(RegSetValueExW(k, u"\u4e2d", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 87);
  EXPECT_EQ(RegDeleteValueW(k, u"Name"), 0);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Wide \u00e9"), 0);
}

}  // namespace
