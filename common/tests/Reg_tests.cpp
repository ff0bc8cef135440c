/*
 * Tests CReg, which holds one open registry key below HKEY_LOCAL_MACHINE and reads, writes and
 * deletes through it. The fixture's Build makes test trees below SOFTWARE\Test with CReg itself,
 * and Keys lists what is left through the platform registry calls, so each check compares the
 * whole remaining tree. The tests cover creating and opening keys, string and DWORD values,
 * opening the local registry through remote names, subkey enumeration, deleting subtrees and
 * pruning empty keys upward. Failures come back as Windows error codes in a LONG, and in the shown
 * cases the key held before a failed open stays held.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

// Root of every test tree, relative to HKEY_LOCAL_MACHINE; Keys lists everything below it.
constexpr char kBase[] = "SOFTWARE\\Test";

class RegTest : public tqv::testing::MachineTest {
 protected:
  // Builds keys from "path" and "path=value" entries below kBase.
  void Build(const std::vector<std::string>& entries) {
    for (const std::string& e : entries) {
      // The part before = is a key path below kBase, and Create makes any missing keys on the way.
      // The part after = becomes a string value whose name and data are both that text, so "P\K=v"
      // gives key P\K with value v holding "v".
      size_t eq = e.find('=');
      CReg reg;
      ASSERT_EQ(reg.Create(std::string(kBase) + "\\" + e.substr(0, eq)), 0) << e;
      if (eq != std::string::npos) {
        // SetString takes the data first and the value name second.
        ASSERT_EQ(reg.SetString(e.substr(eq + 1), e.substr(eq + 1).c_str()), 0);
      }
    }
  }

  // Every key below HKLM\root, as paths relative to kBase's parent.
  static void Collect(HKEY key, const std::string& path, std::set<std::string>& out) {
    // Depth-first: the path is recorded before any subkey. A subkey that fails to open for reading
    // is skipped along with everything under it.
    out.insert(path);
    std::vector<std::string> names;
    tqv::registry::EnumSubKeys(key, names);
    for (const auto& name : names) {
      HKEY sub = nullptr;
      if (RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &sub) != 0) continue;
      Collect(sub, path + "\\" + name, out);
      RegCloseKey(sub);
    }
  }

  static std::set<std::string> Keys() {
    std::set<std::string> out;
    HKEY k = nullptr;
    // An empty set means kBase itself is gone; otherwise the set starts with "Test".
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBase, 0, KEY_READ, &k) != 0) return out;
    Collect(k, "Test", out);
    RegCloseKey(k);
    return out;
  }
};

}  // namespace

TEST_F(RegTest, CreateOpenAndValues) {
  CReg reg;
  DWORD disposition = 0;
  ASSERT_EQ(reg.Create("SOFTWARE\\Test\\A", &disposition), 0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(reg.GetPath(), "SOFTWARE\\Test\\A");
  EXPECT_EQ(reg.SetString("C:\\Tools\\Qmt", "Path"), 0);
  EXPECT_EQ(reg.SetDWORD(0xDEADBEEF, "Flags"), 0);

  CReg again;
  // The same path in other letters opens the existing key, and value names match without regard to
  // case too, since "path" finds "Path".
  ASSERT_EQ(again.Create("software\\test\\a", &disposition), 0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  std::string text = "unchanged";
  DWORD size = 0;
  // C:\Tools\Qmt is 12 characters, so with the terminator the reported size is 13.
  EXPECT_EQ(again.QueryString(text, "path", &size), 0);
  EXPECT_EQ(text, "C:\\Tools\\Qmt");
  EXPECT_EQ(size, 13u);  // length with the terminator
  DWORD flags = 0;
  EXPECT_EQ(again.QueryDWORD(flags, "Flags"), 0);
  EXPECT_EQ(flags, 0xDEADBEEFu);

  // Missing values leave the outputs alone.
  text = "unchanged";
  EXPECT_EQ(again.QueryString(text, "Nope"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(text, "unchanged");
  flags = 7;
  EXPECT_EQ(again.QueryDWORD(flags, "Nope"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(flags, 7u);

  // A string value read as text stops at its first zero; no type test.
  const BYTE raw[] = {'a', 'b', 0, 'c', 0};
  // GetKey gives the raw handle, so a REG_MULTI_SZ value can be written through the Win32 call
  // directly.
  ASSERT_EQ(RegSetValueExA(again.GetKey(), "Multi", 0, REG_MULTI_SZ, raw, sizeof raw), 0);
  EXPECT_EQ(again.QueryString(text, "Multi"), 0);
  EXPECT_EQ(text, "ab");

  // A failed open keeps the key held before.
  EXPECT_EQ(again.Open("SOFTWARE\\Test\\Missing"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // GetPath keeps the path as it was passed to Create, in its own letters, and the handle still
  // reads values.
  EXPECT_EQ(again.GetPath(), "software\\test\\a");
  EXPECT_EQ(again.QueryString(text, "Path"), 0);
}

TEST_F(RegTest, ObjectWithoutKeyFailsWithInvalidHandle) {
  CReg reg;
  std::string text;
  // A CReg that holds no key fails each call with ERROR_INVALID_HANDLE instead of touching the
  // registry.
  EXPECT_EQ(reg.QueryString(text, "x"), static_cast<LONG>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(reg.SetString("v", "x"), static_cast<LONG>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(reg.DeleteKey(), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(RegTest, OpenRemote) {
  Build({"R=here"});
  std::string text;
  for (std::string name : {std::string(), tqv::registry::ComputerName(), "\\\\" + tqv::registry::ComputerName()}) {
    SCOPED_TRACE(name);
    CReg reg;
    ASSERT_EQ(reg.OpenRemote(name.empty() ? nullptr : name.c_str(), "SOFTWARE\\Test\\R"), 0);
    EXPECT_EQ(reg.QueryString(text, "here"), 0);
    EXPECT_EQ(text, "here");
  }
  CReg reg;
  ASSERT_EQ(reg.Open("SOFTWARE\\Test\\R"), 0);
  // An unreachable machine name fails with ERROR_BAD_NETPATH.
  EXPECT_EQ(reg.OpenRemote("FARAWAY-PC", "SOFTWARE\\Test\\R"), static_cast<LONG>(ERROR_BAD_NETPATH));
  // The key held before is kept.
  EXPECT_EQ(reg.GetPath(), "SOFTWARE\\Test\\R");
  EXPECT_EQ(reg.SetString("x", "y"), 0);
}

TEST_F(RegTest, OpenAsksForWriteAccessOpenRemoteOnlyForRead) {
  Build({"RO=v"});
  // The key is made read-only: Open and Create fail with access denied, while OpenRemote succeeds
  // and reads the value.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\RO", true), 0);
  CReg reg;
  EXPECT_EQ(reg.Open("SOFTWARE\\Test\\RO"), static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(reg.Create("SOFTWARE\\Test\\RO"), static_cast<LONG>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(reg.OpenRemote(nullptr, "SOFTWARE\\Test\\RO"), 0);
  std::string text;
  EXPECT_EQ(reg.QueryString(text, "v"), 0);
  EXPECT_EQ(text, "v");
}

TEST_F(RegTest, EnumKeyListsSubkeysThenNoMoreItems) {
  Build({"E\\one", "E\\two", "E\\three"});
  CReg reg;
  ASSERT_EQ(reg.Open("SOFTWARE\\Test\\E"), 0);
  std::vector<std::string> names;
  LONG r = 0;
  DWORD i = 0;
  // Indexes count up from 0 until EnumKey stops returning 0. On success, size holds the name
  // length without the terminator, which is why it can size the std::string.
  for (;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    r = reg.EnumKey(i, name, &size);
    if (r != 0) break;
    names.emplace_back(name, size);
  }
  EXPECT_EQ(r, static_cast<LONG>(ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
  FILETIME t = reg.GetLastWriteTime();
  EXPECT_TRUE(t.dwHighDateTime != 0 || t.dwLowDateTime != 0);
  std::string name;
  // The std::string overload returns the same name for an index, and an index past the last subkey
  // gives ERROR_NO_MORE_ITEMS.
  EXPECT_EQ(reg.EnumKey(1, name), 0);
  EXPECT_EQ(name, "two");
  EXPECT_EQ(reg.EnumKey(3, name), static_cast<LONG>(ERROR_NO_MORE_ITEMS));
}

TEST_F(RegTest, DeleteKeyRemovesAWholeSubtree) {
  Build({"D\\Tree\\a\\deep=1", "D\\Tree\\b=2", "D\\Tree=3", "D\\Sibling"});
  CReg reg;
  ASSERT_EQ(reg.Open("SOFTWARE\\Test\\D\\Tree"), 0);
  // DeleteKey removes the held key with all its subkeys and values and then releases the handle,
  // so GetKey is null. The parent D and the sibling remain.
  EXPECT_EQ(reg.DeleteKey(), 0);
  EXPECT_EQ(reg.GetKey(), nullptr);
  EXPECT_EQ(Keys(), (std::set<std::string>{"Test", "Test\\D", "Test\\D\\Sibling"}));
}

// Pruning: the key asked for goes when it has no subkeys (whatever values it
// holds); above it, only keys left with neither subkeys nor values go.
TEST_F(RegTest, PruningEmptyKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    const char* key;         // below kBase
    const char* deleteValue;  // DeleteValue of this, else DeleteKeyIfEmpty
    std::set<std::string> left;
  } const cases[] = {
      {"a key with a subkey stays", {"P\\K\\Sub"}, "P\\K", nullptr, {"Test", "Test\\P", "Test\\P\\K", "Test\\P\\K\\Sub"}},
      {"a leaf goes with its values, and its emptied parents", {"P\\Q\\K=v", "X"}, "P\\Q\\K", nullptr,
       {"Test", "Test\\X"}},
      {"a parent with another subkey stays", {"P\\K=v", "P\\Other"}, "P\\K", nullptr,
       {"Test", "Test\\P", "Test\\P\\Other"}},
      {"a parent that holds a value stays", {"P=setting", "P\\K"}, "P\\K", nullptr, {"Test", "Test\\P"}},
      {"the climb stops at the first parent that holds a value", {"P=setting", "P\\Q\\K"}, "P\\Q\\K", nullptr,
       {"Test", "Test\\P"}},
      {"deleting the last value prunes", {"P\\K=only", "X"}, "P\\K", "only", {"Test", "Test\\X"}},
      {"deleting one of two values keeps the key", {"P\\K=one", "P\\K=two"}, "P\\K", "one",
       {"Test", "Test\\P", "Test\\P\\K"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each case starts from an empty tree: kBase is deleted whole, if it exists, before Build
      // runs.
      CReg wipe;
      if (wipe.Open(kBase) == 0) wipe.DeleteKey();
    }
    Build(c.tree);
    CReg reg;
    ASSERT_EQ(reg.Open(std::string(kBase) + "\\" + c.key), 0);
    // A case with a value name goes through DeleteValue, which prunes as DeleteKeyIfEmpty does
    // once the key is left with no values.
    LONG r = c.deleteValue ? reg.DeleteValue(c.deleteValue) : reg.DeleteKeyIfEmpty();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Keys(), c.left);
  }
}

TEST_F(RegTest, PruningNeverRemovesAKeyBelowTheRoot) {
  CReg reg;
  // DeleteKeyIfEmpty removes Leaf and releases the handle. TopLevel stays even though it is now
  // empty, because it sits directly below the root.
  ASSERT_EQ(reg.Create("TopLevel\\Leaf"), 0);
  EXPECT_EQ(reg.DeleteKeyIfEmpty(), 0);
  EXPECT_EQ(reg.GetKey(), nullptr);
  CReg top;
  EXPECT_EQ(top.Open("TopLevel"), 0);
  EXPECT_EQ(top.Open("TopLevel\\Leaf"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegTest, PruningReportsAFailedDelete) {
  Build({"P\\K"});
  // The parent is read-only, so deleting K through it fails. OpenRemote is used because it needs
  // only read access to K.
  ASSERT_EQ(tqv::registry::SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\P", true), 0);
  CReg reg;
  ASSERT_EQ(reg.OpenRemote(nullptr, "SOFTWARE\\Test\\P\\K"), 0);
  // The failed delete returns nonzero and leaves the whole tree as built.
  EXPECT_NE(reg.DeleteKeyIfEmpty(), 0);
  EXPECT_EQ(Keys(), (std::set<std::string>{"Test", "Test\\P", "Test\\P\\K"}));
}

namespace {

TEST_F(RegTest, CreateSubKeyBelowTheHeldKeyAndNotBelowADeletedOne) {
  CReg parent;
  ASSERT_EQ(parent.Create(std::string(kBase) + "\\Inst"), 0);
  CReg sub;
  DWORD disposition = 0;
  // CreateSubKey creates or opens the named child of another CReg's held key. The disposition
  // tells the two cases apart, and the path joins the parent's path with the name.
  ASSERT_EQ(sub.CreateSubKey(parent, "Print", &disposition), 0);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(sub.GetPath(), std::string(kBase) + "\\Inst\\Print");
  ASSERT_EQ(sub.SetString("x", "Header"), 0);
  ASSERT_EQ(sub.CreateSubKey(parent, "Print", &disposition), 0);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  // Deleted by another handle while parent still holds it.
  CReg other;
  ASSERT_EQ(other.Open(std::string(kBase) + "\\Inst"), 0);
  ASSERT_EQ(other.DeleteKey(), 0);
  CReg again;
  // The parent's handle now refers to a deleted key, so CreateSubKey fails with ERROR_KEY_DELETED
  // and does not make Inst again.
  EXPECT_EQ(again.CreateSubKey(parent, "Print"), ERROR_KEY_DELETED);
  CReg check;
  EXPECT_NE(check.Open(std::string(kBase) + "\\Inst"), 0) << "nothing made again";

  CReg none;
  // A parent holding no key gives ERROR_INVALID_HANDLE.
  EXPECT_EQ(again.CreateSubKey(none, "Print"), ERROR_INVALID_HANDLE);
}

}  // namespace
