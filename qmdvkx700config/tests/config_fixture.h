#pragma once
// A machine with the parameter tool's registry tree, a module folder with
// templates, and test stand-ins for the resource text server, the
// communication manager and the module database, registered as class objects
// of the test process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/Reg.h"
#include "outside/linkhub/linkhub.h"
#include "outside/paramdb/param_database.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700config/QmdVkx700ConfigObj.h"

namespace cfgtest {

// {0C56CA93-B798-11D3-AAB5-00609781BF98}
inline constexpr CLSID kClsidLanguageServer = {0x0C56CA93, 0xB798, 0x11D3, {0xAA, 0xB5, 0x00, 0x60, 0x97, 0x81, 0xBF, 0x98}};

// Hands out one object for every creation.
class OneObjectFactory : public tqv::com::Object<IClassFactory> {
 public:
  OneObjectFactory() : Object(NoModuleLock{}) {}
  // Not owned: Register sets it after construction, and the fixture's ComPtr members keep the
  // object alive. CreateInstance dereferences it, so it must be set before the first creation.
  IUnknown* object = nullptr;
  // Aggregation is refused. Otherwise every creation of the registered class returns this same
  // object, so the test can inspect what was called on it.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return object->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The resource text server as its callers see it: IDispatch only.
class FakeLanguageServer : public tqv::com::Object<IDispatch> {
 public:
  // Returned by OpenTextDatabase, so a test can make opening the text database fail.
  HRESULT openResult = S_OK;
  // Records OpenTextDatabase and SetLanguage calls with their first BSTR argument; GetText is not
  // recorded.
  std::vector<std::string> calls;
  // Reports no type information, so callers must resolve names through GetIDsOfNames.
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Maps the three known names to the fixed DISPIDs 1, 3 and 4. Any other name fails the whole
  // call with DISP_E_UNKNOWNNAME, and the ids after it are left unset.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    static const std::map<std::u16string, DISPID> known = {
        {u"OpenTextDatabase", 1}, {u"GetText", 3}, {u"SetLanguage", 4}};
    for (UINT i = 0; i < count; ++i) {
      auto it = known.find(names[i]);
      if (it == known.end()) return DISP_E_UNKNOWNNAME;
      ids[i] = it->second;
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
    std::string arg;
    // DISPPARAMS keeps arguments in reverse order, so rgvarg[0] is the last argument. It is read
    // only when it is a BSTR.
    if (params && params->cArgs > 0 && params->rgvarg[0].vt == VT_BSTR)
      arg = tqv::com::Bstr::Copy(params->rgvarg[0].bstrVal).Ansi();
    if (id == 1) {
      calls.push_back("OpenTextDatabase " + arg);
      return openResult;
    }
    if (id == 4) {
      calls.push_back("SetLanguage " + arg);
      // 1012 is nonnegative, so SUCCEEDED holds even though the value is not S_OK.
      return 1012;
    }
    if (id == 3) {
      // Every GetText yields "text" whatever it is asked for, and only when a result VARIANT is
      // supplied.
      if (result) tqv::com::Variant::Str(u"text").Detach(result);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

// Only AddInstance and RemoveInstance do anything; every other member returns E_NOTIMPL.
class FakeLinkhub : public tqv::com::Object<ILinkhub> {
 public:
  std::vector<std::string> calls;
  // Returned by AddInstance after the call is recorded, so a test can make adding an instance
  // fail.
  HRESULT addResult = S_OK;
  HRESULT Connect(BSTR) override { return E_NOTIMPL; }
  HRESULT DisConnect(BSTR) override { return E_NOTIMPL; }
  HRESULT Write() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Read() override { return E_NOTIMPL; }
  HRESULT ShowSetup(BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT put_ClientAddress(BSTR) override { return E_NOTIMPL; }
  HRESULT put_SettingGroup(LONG) override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT put_Language(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Hresult(HRESULT*) override { return E_NOTIMPL; }
  HRESULT NrofPackets(LONG) override { return E_NOTIMPL; }
  HRESULT RegisterInstanceKey(BSTR, BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
  // Records "Add <id> <vectors> <type>" with the BSTRs converted to ANSI.
  HRESULT AddInstance(BSTR id, BSTR vectors, BSTR type) override {
    calls.push_back("Add " + tqv::com::Bstr::Copy(id).Ansi() + " " + tqv::com::Bstr::Copy(vectors).Ansi() + " " +
                    tqv::com::Bstr::Copy(type).Ansi());
    return addResult;
  }
  HRESULT RemoveInstance(BSTR id) override {
    calls.push_back("Remove " + tqv::com::Bstr::Copy(id).Ansi());
    return S_OK;
  }
  HRESULT put_MonitorOption(LONG) override { return E_NOTIMPL; }
  HRESULT put_SetupMode(LONG) override { return E_NOTIMPL; }
  HRESULT Status(LONG) override { return E_NOTIMPL; }
  HRESULT put_ServerAddress(BSTR) override { return E_NOTIMPL; }
  HRESULT put_NavigationEnvironment(BSTR) override { return E_NOTIMPL; }
  HRESULT put_OPCPath(BSTR) override { return E_NOTIMPL; }
  HRESULT putTerminalVersionCode(BSTR) override { return E_NOTIMPL; }
  HRESULT putTerminalSerialNumberCode(BSTR) override { return E_NOTIMPL; }
  HRESULT putTerminalLockUpCode(BSTR) override { return E_NOTIMPL; }
};

// Records each path passed to DbOpen and answers DbGetInfo from the info map. The query methods
// return E_NOTIMPL here, and TreeDatabase overrides them.
class FakeDatabase : public tqv::com::Object<tqv::com::DispatchImpl<IParamDatabase>> {
 public:
  std::map<long, tqv::com::Variant> info;
  std::map<long, HRESULT> failures;
  std::vector<std::string> opened;
  HRESULT DbOpen(BSTR path, BSTR, BSTR) override {
    opened.push_back(tqv::com::Bstr::Copy(path).Ansi());
    return S_OK;
  }
  HRESULT DbGetInfo(LONG kind, VARIANT* data) override {
    // A kind listed in failures wins over info. For example, failures[7] = E_FAIL returns E_FAIL
    // even though SetUp stores info[7].
    if (failures.count(kind)) return failures[kind];
    auto it = info.find(kind);
    // A kind that is neither failing nor stored gives E_INVALIDARG.
    if (it == info.end()) return E_INVALIDARG;
    return VariantCopy(data, &it->second);
  }
  HRESULT DbQuery(LONG, LONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT DbSetInfo(LONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT DbClose() override { return S_OK; }
  HRESULT DbQueryList(LONG, SAFEARRAY*, LONG, VARIANT*) override { return E_NOTIMPL; }
};

// Creates an object with no outer unknown and returns the raw pointer filled in for iid. The
// HRESULT from Create is not checked; callers Adopt the pointer, taking over its reference.
template <class T>
T* NewObject(REFIID iid) {
  T* p = nullptr;
  T::template Create<T>(nullptr, iid, reinterpret_cast<void**>(&p));
  return p;
}

class ConfigTest : public tqv::testing::MachineTest {
 protected:
  // The base key, which PrepareMachine fills with the instance folder, language, resource path and
  // version.
  static constexpr const char* kBase = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
  // Each instance has its own subkey here, which Key(id) builds.
  static constexpr const char* kInstances = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances";

  // The registry tree and the module folder the tests start from.
  virtual void PrepareMachine() {
    CReg base;
    ASSERT_EQ(base.Create(kBase), 0);
    // "C:\\Tools\\Instances" is the same folder that InstanceDir() reaches through the machine's
    // drive C.
    base.SetString("C:\\Tools\\Instances", "InstanceDir");
    base.SetString("de", "Language");
    base.SetString("C:\\Res\\texts.db", "ResourceDbPath");
    base.SetString("2.1", "CurrentVersion");
    base.SetString("3", "CurrentRevision");
    CReg module;
    ASSERT_EQ(module.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules\\VKx700"), 0);
    module.SetString("C:\\Mod", "ModuleDir");
    // The folders are created under the machine's drive C, so the "C:\\Mod" and "C:\\Tools" paths
    // in the registry point at them.
    std::filesystem::create_directories(C() / "Mod");
    std::filesystem::create_directories(C() / "Tools");
    // Module templates: a value file with one parameter row of five fields, an options file, and a
    // terminal value file with only its header line.
    WriteFile(C() / "Mod" / "VKx700.dat", "VKx700 values\r\n1\t1\t1\t1\t1\r\n");
    WriteFile(C() / "Mod" / "VKx700.opt", "VKx700 options\r\n1\tBASIC\t1\r\n");
    WriteFile(C() / "Mod" / "VKx700.plc", "VKx700 terminal values\r\n");
  }
  // Whether the module database is the test stand-in (else the registered class).
  virtual bool FakeModuleDatabase() const { return true; }

  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    PrepareMachine();
    // An ASSERT inside PrepareMachine only leaves that function, so SetUp checks for a fatal
    // failure before it registers anything.
    if (HasFatalFailure()) return;
    language_ = tqv::com::ComPtr<FakeLanguageServer>::Adopt(NewObject<FakeLanguageServer>(IID_IUnknown));
    linkhub_ = tqv::com::ComPtr<FakeLinkhub>::Adopt(NewObject<FakeLinkhub>(IID_IUnknown));
    database_ = tqv::com::ComPtr<FakeDatabase>::Adopt(NewObject<FakeDatabase>(IID_IUnknown));
    // The database info kinds 1, 7 and 11 hold string VARIANTs that DbGetInfo hands back.
    database_->info[1] = tqv::com::Variant::Str(u"VKx 710");
    database_->info[7] = tqv::com::Variant::Str(u"2.5");
    database_->info[11] = tqv::com::Variant::Str(u"-1");
    languageCookie_ = Register(kClsidLanguageServer, language_.Get(), CLSCTX_LOCAL_SERVER);
    linkhubCookie_ = Register(CLSID_Linkhub, linkhub_.Get(), CLSCTX_LOCAL_SERVER);
    if (FakeModuleDatabase()) databaseCookie_ = Register(CLSID_ParamDatabase, database_.Get(), CLSCTX_INPROC_SERVER);
  }
  void TearDown() override {
    for (DWORD c : {languageCookie_, linkhubCookie_, databaseCookie_})
      if (c) CoRevokeClassObject(c);
    config_ = nullptr;
    database_ = nullptr;
    linkhub_ = nullptr;
    language_ = nullptr;
    CoUninitialize();
  }
  // The local factory reference is dropped on return, while CoRegisterClassObject holds its own.
  // The cookie stays 0 when registration fails.
  static DWORD Register(REFCLSID clsid, IUnknown* object, DWORD context) {
    auto factory = tqv::com::ComPtr<OneObjectFactory>::Adopt(NewObject<OneObjectFactory>(IID_IUnknown));
    factory->object = object;
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(clsid, factory.Get(), context, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    return cookie;
  }
  // Zeroing the cookie keeps TearDown from revoking the same registration a second time.
  void Revoke(DWORD& cookie) {
    CoRevokeClassObject(cookie);
    cookie = 0;
  }
  std::filesystem::path C() const { return machine_.driveC(); }
  std::filesystem::path InstanceDir(const char* id) const { return C() / "Tools" / "Instances" / id; }
  // The shared test file helpers, named here so that they hide the Win32
  // ReadFile/WriteFile in the tests.
  static void WriteFile(const std::filesystem::path& p, const std::string& bytes) { tqv::testing::WriteFile(p, bytes); }
  static std::string ReadFile(const std::filesystem::path& p) { return tqv::testing::ReadFile(p); }
  // A configuration object made in this process.
  HRESULT MakeConfig() {
    // Drops any earlier object first, so each call yields a fresh configuration object.
    config_ = nullptr;
    return qmd::CQmdVkx700ConfigObj::Create<qmd::CQmdVkx700ConfigObj>(nullptr, IID_IQmdConfig, config_.PutVoid());
  }
  // Creates the object on first use. After a failed creation it returns null, with the failure
  // already reported by EXPECT.
  IQmdConfig* Config() {
    if (!config_) {
      EXPECT_EQ(MakeConfig(), S_OK);
    }
    return config_.Get();
  }
  // Every instance is made with the name "Bay 1" and the module "VKx700"; the language defaults to
  // an empty string.
  HRESULT Create(const char* id, const char16_t* lan = u"") {
    return Config()->CreateInstance(tqv::com::Bstr::FromAnsi(id), tqv::com::Bstr(u"Bay 1"),
                                    tqv::com::Bstr(u"VKx700"), tqv::com::Bstr(lan));
  }
  HRESULT Delete(const char* id) { return Config()->DeleteInstance(tqv::com::Bstr::FromAnsi(id)); }
  LONG Check(const char* id, HRESULT* hr = nullptr) {
    // -5 is preset so a call that never writes the result can be told apart from a real answer.
    LONG res = -5;
    HRESULT h = Config()->CheckInstanceExistence(tqv::com::Bstr::FromAnsi(id), &res);
    if (hr) *hr = h;
    return res;
  }
  static std::string Value(const std::string& path, const char* name) {
    CReg key;
    // "<missing>" is returned when the key cannot be opened.
    std::string v = "<missing>";
    if (key.Open(path) == 0) key.QueryString(v, name);
    return v;
  }
  static DWORD Dword(const std::string& path, const char* name) {
    CReg key;
    // 0xDEAD is returned when the key cannot be opened.
    DWORD v = 0xDEAD;
    if (key.Open(path) == 0) key.QueryDWORD(v, name);
    return v;
  }
  static bool KeyExists(const std::string& path) {
    CReg key;
    return key.Open(path) == 0;
  }
  static std::string Key(const char* id) { return std::string(kInstances) + "\\" + id; }
  // The thread's error information: description and whether it names IQmdConfig.
  static std::string TakeError(bool* namesInterface = nullptr, std::string* source = nullptr) {
    tqv::com::ErrorDetails d;
    if (!tqv::com::TakeErrorDetails(&d)) return "<none>";
    if (namesInterface) *namesInterface = d.iid == IID_IQmdConfig;
    if (source) *source = tqv::com::Bstr(d.source).Ansi();
    return tqv::com::Bstr(d.description).Ansi();
  }

  tqv::com::ComPtr<FakeLanguageServer> language_;
  tqv::com::ComPtr<FakeLinkhub> linkhub_;
  tqv::com::ComPtr<FakeDatabase> database_;
  tqv::com::ComPtr<IQmdConfig> config_;
  // Each cookie is 0 until its class is registered; TearDown revokes only nonzero ones.
  DWORD languageCookie_ = 0, linkhubCookie_ = 0, databaseCookie_ = 0;
};

}  // namespace cfgtest
