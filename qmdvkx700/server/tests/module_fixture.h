/*
 * Test fixture that builds a machine with the sample module, creates the module object in this
 * process and reaches it through IQmdRun, IQmdConfig and IDataObject. PrepareMachine copies the
 * built module folder and sets the base language. SetUp registers a recording fake text server and
 * the real parameter database and configuration class factories. The helpers select data with
 * SelectData and then call GetData or SetData. Results come back as a storage or a global-memory
 * block, and DumpTree flattens them into a path-to-bytes map for comparison. Run() creates the
 * module object lazily, so it must follow SetUp, and TearDown drops that object before revoking
 * the registrations.
 */
#pragma once
// A machine with the sample module VKx700 (its built module folder), the
// real module database and configuration classes registered in this
// process, and test stand-ins for the resource text server and the
// communication manager. Module objects are made in this process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/AxSimpleStorage.h"
#include "platform/text/codepage.h"
#include "outside/langserver/language_server.h"
#include "outside/paramdb/param_database_object.h"
#include "platform/storage/storage_interfaces.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/server/QmdVkx700Obj.h"
#include "qmdvkx700config/tests/config_fixture.h"
#include "platform/testing/memory_storage.h"

namespace modtest {

using tqv::com::Bstr;

// The resource text server: remembers the calls.
class FakeTextServer : public tqv::com::Object<tqv::com::DispatchImpl<ILanguageServer>> {
 public:
  // Records OpenTextDatabase, CloseTextDatabase and SetLanguage in call order, each with its
  // argument text, so a test can assert the exact sequence.
  std::vector<std::string> calls;
  // Returned by SetLanguage, so a test can make a language switch fail.
  HRESULT setLanguageResult = S_OK;
  HRESULT OpenTextDatabase(BSTR path) override {
    calls.push_back("Open " + Bstr::Copy(path).Ansi());
    return S_OK;
  }
  HRESULT CloseTextDatabase() override {
    calls.push_back("Close");
    return S_OK;
  }
  // Every id gets the same text, so tests cannot tell texts apart by id.
  HRESULT GetText(LONG, BSTR* text) override {
    *text = Bstr(u"text").Detach();
    return S_OK;
  }
  HRESULT SetLanguage(BSTR code) override {
    calls.push_back("SetLanguage " + Bstr::Copy(code).Ansi());
    return setLanguageResult;
  }
  HRESULT GetLanguage(BSTR* code) override {
    *code = Bstr(u"en").Detach();
    return S_OK;
  }
};

// A storage tree as path -> stream bytes ("A/B/Info").
using TreeDump = std::map<std::string, std::string>;

// Flattens a storage recursively. Each stream becomes prefix+name mapped to its bytes. Each
// substorage becomes name+"/" mapped to "" and is then walked with that prefix. Example: a
// substorage A holding stream Info gives "A/" -> "" and "A/Info" -> its bytes.
inline void DumpTree(IStorage* storage, const std::string& prefix, TreeDump& out) {
  tqv::com::ComPtr<IEnumSTATSTG> e;
  // When enumeration fails, the tree is copied into a fresh memory storage and that copy is dumped
  // under the same prefix.
  if (FAILED(storage->EnumElements(0, nullptr, 0, e.Put()))) {
    // The in-memory storage does not enumerate: read it through a compound file.
    tqv::com::ComPtr<IStorage> copy = tqv::testing::MemoryStorage();
    // ASSERT inside a void helper only returns from this call; the caller keeps running with a
    // partial map.
    ASSERT_TRUE(copy);
    ASSERT_EQ(storage->CopyTo(0, nullptr, nullptr, copy.Get()), S_OK);
    DumpTree(copy.Get(), prefix, out);
    return;
  }
  STATSTG st{};
  ULONG got = 0;
  // Fetches one element at a time and stops at the end of the enumeration or on any failure.
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    std::u16string wname(st.pwcsName);
    // The enumerator allocates the element name with the COM task allocator, so it is freed right
    // after being copied into wname.
    CoTaskMemFree(st.pwcsName);
    const std::string name = prefix + tqv::text::WideToAnsi(wname);
    if (st.type == STGTY_STREAM) {
      tqv::com::ComPtr<IStream> s;
      ASSERT_EQ(storage->OpenStream(wname.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put()), S_OK);
      std::string bytes;
      char buf[4096];
      ULONG n = 0;
      while (SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n > 0) bytes.append(buf, n);
      out[name] = bytes;
    } else {
      tqv::com::ComPtr<IStorage> sub;
      ASSERT_EQ(storage->OpenStorage(wname.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put()),
                S_OK);
      // A substorage gets an empty marker entry, so an empty substorage still shows up in the
      // dump.
      out[name + "/"] = "";
      DumpTree(sub.Get(), name + "/", out);
    }
  }
}

// The text of a string stream's bytes.
inline std::string StreamText(const std::string& bytes) {
  // Skips the first four bytes, then joins byte pairs as little-endian UTF-16 and trims trailing
  // NULs. An odd last byte is dropped. Example: nine bytes give the characters from bytes 4–5 and
  // 6–7, and byte 8 is ignored.
  if (bytes.size() < 4) return "<short>";
  std::u16string t;
  for (size_t i = 4; i + 1 < bytes.size(); i += 2)
    t.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  while (!t.empty() && t.back() == 0) t.pop_back();
  return tqv::text::WideToAnsi(t);
}

class ModuleObjectTest : public cfgtest::ConfigTest {
 protected:
  void PrepareMachine() override {
    cfgtest::ConfigTest::PrepareMachine();
    // The module folder sits under share/Modules next to the built binary's parent folder.
    const auto share = tqv::testing::BuildBin().parent_path() / "share" / "Modules" / "VKx700";
    // overwrite_existing lets the copy replace files already in C()/Mod instead of throwing.
    std::filesystem::copy(share, C() / "Mod",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    CReg base;
    ASSERT_EQ(base.Open(kBase), 0);
    // CReg::SetString takes the value first and the value name second.
    base.SetString("en", "Language");
  }
  // Returning false keeps the base fixture from supplying its fake module database; SetUp
  // registers the real parameter database factory instead.
  bool FakeModuleDatabase() const override { return false; }

  void SetUp() override {
    ConfigTest::SetUp();
    // If the base SetUp failed fatally, nothing is registered and every cookie stays zero.
    if (HasFatalFailure()) return;
    // Drops the base fixture's language server registration so that CLSID_LanguageServer resolves
    // to this recording fake.
    Revoke(languageCookie_);
    // Adopt takes over the reference NewObject returns, so text_ holds the only fixture reference.
    text_ = tqv::com::ComPtr<FakeTextServer>::Adopt(cfgtest::NewObject<FakeTextServer>(IID_IUnknown));
    textCookie_ = Register(CLSID_LanguageServer, text_.Get(), CLSCTX_LOCAL_SERVER);
    // The factory is registered with REGCLS_MULTIPLEUSE, so each object the module creates comes
    // from it. The local ComPtr may release its reference once the registration holds one.
    auto dbFactory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::paramdb::NewParamDatabaseFactory());
    ASSERT_EQ(CoRegisterClassObject(CLSID_ParamDatabase, dbFactory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &dbCookie_),
              S_OK);
    auto cfgFactory =
        tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<qmd::CQmdVkx700ConfigObj>());
    ASSERT_EQ(CoRegisterClassObject(CLSID_QmdVkx700ConfigObj, cfgFactory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cfgCookie_),
              S_OK);
  }
  void TearDown() override {
    // The module object is released before the class registrations are revoked and before the base
    // teardown runs.
    run_ = nullptr;
    for (DWORD* c : {&textCookie_, &dbCookie_, &cfgCookie_})
      if (*c) Revoke(*c);
    text_ = nullptr;
    ConfigTest::TearDown();
  }

  HRESULT MakeModule() {
    run_ = nullptr;
    // Releases any earlier object first, so each call yields a fresh module object.
    return qmd::CQmdVkx700Obj::Create<qmd::CQmdVkx700Obj>(nullptr, IID_IQmdRun, run_.PutVoid());
  }
  // Creates the module object on first use. If creation fails, it records a non-fatal failure with
  // the error text and returns null.
  IQmdRun* Run() {
    if (!run_) {
      EXPECT_EQ(MakeModule(), S_OK) << TakeError();
    }
    return run_.Get();
  }
  template <class I>
  tqv::com::ComPtr<I> As(REFIID iid) {
    tqv::com::ComPtr<I> p;
    EXPECT_EQ(Run()->QueryInterface(iid, p.PutVoid()), S_OK);
    return p;
  }
  // Creates the instance through the module's configuration interface and opens it.
  void CreateAndOpen(const char* id = "T1") {
    // The instance is created with the given id, the name "Bay 1", the sample module and English,
    // then opened with an empty second argument.
    auto config = As<IQmdConfig>(IID_IQmdConfig);
    ASSERT_EQ(config->CreateInstance(Bstr::FromAnsi(id), Bstr(u"Bay 1"), Bstr(u"VKx700"), Bstr(u"en")), S_OK)
        << TakeError();
    ASSERT_EQ(Run()->Open(Bstr::FromAnsi(id), Bstr(u"")), S_OK) << TakeError();
  }
  static FORMATETC Format(DWORD tymed = TYMED_ISTORAGE, CLIPFORMAT cf = 1, LONG lindex = -1) {
    FORMATETC f;
    f.cfFormat = cf;
    f.dwAspect = 0;
    f.lindex = lindex;
    f.tymed = tymed;
    return f;
  }
  // Selects and fetches a tree as a storage.
  HRESULT Fetch(DWORD type, const char16_t* id, long amount, tqv::com::ComPtr<IStorage>& out) {
    HRESULT hr = Run()->SelectData(type, Bstr(id), amount);
    if (FAILED(hr)) return hr;
    FORMATETC f = Format();
    STGMEDIUM m;
    hr = As<IDataObject>(IID_IDataObject)->GetData(&f, &m);
    if (FAILED(hr)) return hr;
    EXPECT_EQ(m.tymed, TYMED_ISTORAGE);
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    out = tqv::com::ComPtr<IStorage>::Adopt(m.pstg);
    return hr;
  }
  // Returns an empty map when the fetch fails or yields no storage.
  TreeDump FetchDump(DWORD type, const char16_t* id, long amount) {
    tqv::com::ComPtr<IStorage> s;
    TreeDump d;
    HRESULT hr = Fetch(type, id, amount, s);
    EXPECT_EQ(hr, S_OK) << TakeError();
    if (s) DumpTree(s.Get(), "", d);
    return d;
  }
  // The same selection as a block in global memory, loaded back into a tree.
  TreeDump FetchBlockDump(DWORD type, const char16_t* id, long amount) {
    TreeDump d;
    EXPECT_EQ(Run()->SelectData(type, Bstr(id), amount), S_OK);
    FORMATETC f = Format(TYMED_HGLOBAL);
    STGMEDIUM m;
    EXPECT_EQ(As<IDataObject>(IID_IDataObject)->GetData(&f, &m), S_OK) << TakeError();
    EXPECT_EQ(m.tymed, TYMED_HGLOBAL);
    if (m.tymed != TYMED_HGLOBAL || !m.hGlobal) return d;
    CAxSimpleStorage* ax = nullptr;
    EXPECT_EQ(CreateAxSimpleStorage(&ax), S_OK);
    EXPECT_EQ(ax->SetHGlobal(m.hGlobal), S_OK);
    DumpTree(ax, "", d);
    ax->Release();
    ReleaseStgMedium(&m);
    return d;
  }
  // Hands a storage in with SetData under the given selection.
  HRESULT Hand(DWORD type, const char16_t* id, long amount, IStorage* storage) {
    HRESULT hr = Run()->SelectData(type, Bstr(id), amount);
    if (FAILED(hr)) return hr;
    FORMATETC f = Format();
    STGMEDIUM m;
    m.tymed = TYMED_ISTORAGE;
    m.pstg = storage;
    return As<IDataObject>(IID_IDataObject)->SetData(&f, &m, FALSE);
  }
  // Adopt takes over the reference CreateAxSimpleStorage hands back.
  static tqv::com::ComPtr<IStorage> NewStorage() {
    CAxSimpleStorage* ax = nullptr;
    CreateAxSimpleStorage(&ax);
    return tqv::com::ComPtr<IStorage>::Adopt(ax);
  }
  static void Put(IStorage* s, const char16_t* name, const std::u16string& text) {
    // Writes the text as a string stream through the module's own writer, so tests build input in
    // the format the module reads.
    ASSERT_EQ(qmd::AddStringStream(s, name, text), S_OK);
  }

  tqv::com::ComPtr<FakeTextServer> text_;
  tqv::com::ComPtr<IQmdRun> run_;
  // Zero means not registered; TearDown relies on this.
  DWORD textCookie_ = 0, dbCookie_ = 0, cfgCookie_ = 0;
};

}  // namespace modtest
