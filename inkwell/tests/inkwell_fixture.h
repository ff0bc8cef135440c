#pragma once
// What the print server's tests share: a fresh machine with COM on the
// thread, a text server stand-in that knows a table of texts, parameter
// storage trees built in memory, and small helpers for files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/Reg.h"
#include "inkwell/PersistedString.h"
#include "inkwell/PrinterSettings.h"
#include "outside/langserver/language_server.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"
#include "platform/testing/memory_storage.h"

namespace inktest {

using tqv::com::ComPtr;

// The text server: texts from a table, every other number refused; the
// numbers asked for are remembered.
class TableTextServer : public tqv::com::Object<tqv::com::DispatchImpl<ILanguageServer>> {
 public:
  std::map<long, std::string> texts;
  std::vector<long> asked;
  std::vector<std::string> calls;
  HRESULT OpenTextDatabase(BSTR path) override {
    calls.push_back("Open " + tqv::com::Bstr::Copy(path).Ansi());
    return S_OK;
  }
  HRESULT CloseTextDatabase() override {
    calls.push_back("Close");
    return S_OK;
  }
  HRESULT GetText(LONG number, BSTR* text) override {
    asked.push_back(number);
    auto it = texts.find(number);
    if (it == texts.end()) return E_FAIL;
    *text = tqv::com::Bstr::FromAnsi(it->second).Detach();
    return S_OK;
  }
  HRESULT SetLanguage(BSTR code) override {
    calls.push_back("SetLanguage " + tqv::com::Bstr::Copy(code).Ansi());
    return S_OK;
  }
  HRESULT GetLanguage(BSTR* code) override {
    *code = tqv::com::Bstr(u"en").Detach();
    return S_OK;
  }
};

inline ComPtr<TableTextServer> NewTextServer(std::map<long, std::string> texts = {}) {
  TableTextServer* p = nullptr;
  TableTextServer::Create<TableTextServer>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&p));
  auto server = ComPtr<TableTextServer>::Adopt(p);
  server->texts = std::move(texts);
  return server;
}

// An empty compound file in memory.
inline ComPtr<IStorage> NewStorage() {
  ComPtr<IStorage> s = tqv::testing::MemoryStorage();
  EXPECT_TRUE(s);
  return s;
}

// A persisted-string stream with a Windows-1252 text.
inline void PutText(IStorage* s, const std::string& name, const std::string& text) {
  ComPtr<IStream> stream;
  ASSERT_EQ(s->CreateStream(tqv::text::AnsiToWide(name).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                            stream.Put()),
            S_OK);
  ASSERT_EQ(inkwell::WritePersistedString(stream.Get(), tqv::text::AnsiToWide(text)), S_OK);
}

inline std::string GetText(IStorage* s, const std::string& name) {
  std::u16string text;
  EXPECT_EQ(inkwell::ReadPersistedStream(s, tqv::text::AnsiToWide(name), text), S_OK) << name;
  return tqv::text::WideToAnsi(text);
}

inline ComPtr<IStorage> SubStorage(IStorage* parent, const std::string& id) {
  ComPtr<IStorage> sub;
  EXPECT_EQ(parent->CreateStorage(tqv::text::AnsiToWide(id).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                  0, 0, sub.Put()),
            S_OK);
  return sub;
}

// An element's streams: Info (title, level word, group code and two more
// fields) and Contains (the child ids).
inline void PutElement(IStorage* s, const std::string& title, const std::string& word, const std::string& group,
                       const std::vector<std::string>& children) {
  PutText(s, "Info", title + "\n" + word + "\n" + group + "\n" + (group.find('A') != std::string::npos ? "1" : "0") +
                         "\n\n");
  std::string contains;
  for (const auto& c : children) contains += c + "\n";
  PutText(s, "Contains", contains);
}

// A parameter info string: name, unit, description, range, step, type,
// access, enumeration, terminal values, tool values, group index.
struct Param {
  std::string name, unit, description;
  std::string range = "0-100", step = "1", type = "INT", access = "RW", enumeration = "", terminal = "", tool = "",
              group = "0";
  std::string Info() const {
    return name + "\n" + unit + "\n" + description + "\n" + range + "\n" + step + "\n" + type + "\n" + access + "\n" +
           enumeration + "\n" + terminal + "\n" + tool + "\n" + group + "\n";
  }
};

class InkwellTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }

  // Native path of a Windows path on this machine's drive C:.
  std::filesystem::path Native(const std::string& windowsPath) const {
    std::string rest = windowsPath.substr(3);
    for (char& c : rest)
      if (c == '\\') c = '/';
    return machine_.driveC() / rest;
  }
  void Write(const std::string& windowsPath, const std::string& bytes) {
    tqv::testing::WriteFile(Native(windowsPath), bytes);
  }
  std::string Read(const std::string& windowsPath) const { return tqv::testing::ReadFile(Native(windowsPath)); }

  // The description of the thread's error information (taken).
  static std::string TakeError() {
    tqv::com::ErrorDetails d;
    if (!tqv::com::TakeErrorDetails(&d)) return "<none>";
    return tqv::text::WideToAnsi(d.description);
  }

  static void SetDword(const char* key, const char* name, DWORD value) {
    CReg r;
    ASSERT_EQ(r.Create(key), 0);
    ASSERT_EQ(r.SetDWORD(value, name), 0);
  }
  // The stored settings a print job reads: resolution and setting groups.
  static void StoreJobSettings(DWORD quality, std::vector<int> groups) {
    SetDword(inkwell::kDevmodeKey, "dmPrintQuality", quality);
    for (int g = 0; g < 4; ++g)
      SetDword(inkwell::kPrintKey, ("Set" + std::to_string(g + 1)).c_str(), g < static_cast<int>(groups.size()) ? groups[g] : 0);
  }
};

}  // namespace inktest
