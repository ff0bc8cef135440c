/*
 * Extends the configuration fixture for packing and unpacking instances. SetUp creates the parent
 * of the read/write folder and starts a UI script, so automation answers can be queued before a
 * call shows its message boxes or dialog; TearDown ends the script before the base teardown.
 * TreeDatabase adds parameter, element and switch-group lookups through DbQuery and DbSetInfo.
 * Streams reads back a packed compound file for assertions.
 */
#pragma once
// Compressed instances: a configuration object with a read/write folder,
// the window session for its questions and dialog, an automation script
// that answers them, and a module database tree for the comparison.
#include <filesystem>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "platform/com/safearray.h"
#include "platform/session/session.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"
#include "platform/ui/ui.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/tests/fake_database.h"

namespace zpttest {

namespace automation = tqv::ui::automation;
using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::com::Variant;

using qmdtest::Table;
using qmdtest::Null;

// The module database with a tree: parameters (display name, switch group,
// group kind, node name, parent element), elements (name, parent) and
// switch groups.
class TreeDatabase : public cfgtest::FakeDatabase {
 public:
  // One parameter's data: DbSetInfo kind 6 returns name, switchGroup and kind, and DbQuery kind 7
  // returns node and parent.
  struct Param {
    std::string name, switchGroup, kind, node, parent;
  };
  std::map<std::string, Param> params;
  // Element id to (name, parent), answered by DbQuery kind 8.
  std::map<std::string, std::pair<std::string, std::string>> elements;
  // Switch-group id to its rows, returned by DbSetInfo kind 2 as a two-column table.
  std::map<std::string, std::vector<std::vector<std::string>>> switchGroups;

  // Kind 7 gives an unknown parameter E_INVALIDARG. Kind 8 gives an unknown element a Null variant
  // with success. Any other kind is E_INVALIDARG.
  HRESULT DbQuery(LONG kind, LONG, BSTR id, VARIANT* data) override {
    const std::string key = Bstr::Copy(id).Ansi();
    Variant v = Null();
    if (kind == 7) {
      auto it = params.find(key);
      if (it == params.end()) return E_INVALIDARG;
      v = Table({{it->second.node, it->second.parent}}, 2);
    } else if (kind == 8) {
      auto it = elements.find(key);
      if (it != elements.end()) v = Table({{it->second.first, it->second.second}}, 2);
    } else {
      return E_INVALIDARG;
    }
    return VariantCopy(data, &v);
  }
  // Kinds 6 and 2 return a Null variant with success when the key is unknown; any other kind is
  // E_INVALIDARG.
  HRESULT DbSetInfo(LONG kind, BSTR value, VARIANT* data) override {
    const std::string key = Bstr::Copy(value).Ansi();
    Variant v = Null();
    if (kind == 6) {
      auto it = params.find(key);
      if (it != params.end()) v = Table({{it->second.name, it->second.switchGroup, it->second.kind}}, 3);
    } else if (kind == 2) {
      auto it = switchGroups.find(key);
      if (it != switchGroups.end()) v = Table(it->second, 2);
    } else {
      return E_INVALIDARG;
    }
    return VariantCopy(data, &v);
  }
};

class ZptTest : public cfgtest::ConfigTest {
 protected:
  // The Windows form of the same folder that Folder() gives on the machine's drive C.
  static constexpr const char* kFolder = "C:\\Temp\\QMT\\qmtcopy";

  void SetUp() override {
    ConfigTest::SetUp();
    if (HasFatalFailure()) return;
    // Only the parent folder is created; qmtcopy itself is not.
    std::filesystem::create_directories(C() / "Temp" / "QMT");
    // Started after the base SetUp and ended before the base TearDown, so the script is active for
    // the whole test body.
    tqv::ui::testing::BeginUiScript();
  }
  void TearDown() override {
    tqv::ui::testing::EndUiScript();
    ConfigTest::TearDown();
  }
  std::filesystem::path Folder() const { return C() / "Temp" / "QMT" / "qmtcopy"; }
  std::filesystem::path File(const char* id, const char* ext) const {
    return InstanceDir(id) / (std::string(id) + ext);
  }
  void SetFolder(const char* folder = kFolder) {
    ASSERT_EQ(Config()->put_ReadWriteDir(Bstr::FromAnsi(folder)), S_OK);
  }
  HRESULT Write(const char* id) { return Config()->WriteInstance(Bstr::FromAnsi(id)); }
  HRESULT Read(const char* id) { return Config()->ReadInstance(Bstr::FromAnsi(id)); }

  // The streams of a compound file, in directory order, with their texts.
  static std::map<std::string, std::string> Streams(const std::filesystem::path& native) {
    // A file that cannot be opened yields an empty map. Because the map is keyed by name,
    // iteration follows name order.
    std::map<std::string, std::string> out;
    ComPtr<IStorage> root;
    const std::u16string name = tqv::text::AnsiToWide(native.string());
    if (FAILED(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Put())))
      return out;
    ComPtr<IEnumSTATSTG> e;
    root->EnumElements(0, nullptr, 0, e.Put());
    STATSTG st{};
    // Next returns S_FALSE once no entry is left, which ends the loop.
    while (e->Next(1, &st, nullptr) == S_OK) {
      std::u16string n = st.pwcsName;
      // The name is copied before the buffer is freed with CoTaskMemFree.
      CoTaskMemFree(st.pwcsName);
      ComPtr<IStream> s;
      std::u16string text;
      if (st.type == STGTY_STREAM &&
          SUCCEEDED(root->OpenStream(n.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put())))
        qmd::ReadStringStream(s.Get(), text);
      // A storage is recorded as "<storage>", and a stream that fails to open is recorded with
      // empty text.
      out[tqv::text::WideToAnsi(n)] = st.type == STGTY_STREAM ? tqv::text::WideToAnsi(text) : "<storage>";
    }
    return out;
  }
  static void SetInstanceValue(const char* id, const char* name, const char* value) {
    CReg key;
    ASSERT_EQ(key.Open(Key(id)), 0);
    ASSERT_EQ(key.SetString(value, name), 0);
  }
};

}  // namespace zpttest
