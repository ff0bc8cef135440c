// Registration, class ids and ProgIDs, and activation of in-process classes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/com/tests/test_calc.h"
#include "platform/log/debug_output.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"

namespace {

using tqv::com::ComPtr;

// The registry below key, as text: keys, values with type and bytes.
void Dump(HKEY key, const std::string& path, std::string& out) {
  out += "[" + path + "]\n";
  std::vector<tqv::registry::NamedValue> values;
  tqv::registry::EnumValues(key, values);
  for (const auto& v : values) out += "\"" + v.name + "\"=" + std::to_string(v.type) + ":" + v.data + "\n";
  std::vector<std::string> subKeys;
  tqv::registry::EnumSubKeys(key, subKeys);
  for (const auto& subName : subKeys) {
    HKEY sub = nullptr;
    ASSERT_EQ(RegOpenKeyExA(key, subName.c_str(), 0, KEY_READ, &sub), ERROR_SUCCESS);
    Dump(sub, path + "\\" + subName, out);
    RegCloseKey(sub);
  }
}

std::string DumpClassesRoot() {
  std::string out;
  Dump(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", out);
  return out;
}

void SetString(const std::string& subKey, const char* name, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(key);
}

// A machine with some unrelated classes already registered.
class ActivationTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    SetString("CLSID\\{00000000-1111-2222-3333-444444444444}", "", "Other Class");
    SetString("AppID\\{00000000-1111-2222-3333-555555555555}", "", "Other");
    SetString("TypeLib\\{00000000-1111-2222-3333-666666666666}\\1.0", "", "Other Library");
    SetString("Other.Class", "", "Other Class");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }
};

tqv::com::ClassRegistration FullRegistration() {
  tqv::com::ClassRegistration r;
  r.clsid = *tqv::com::ParseGuid("{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}");
  r.description = "Sample Class";
  r.progId = "Sample.SampleObj.1";
  r.versionIndependentProgId = "Sample.SampleObj";
  r.localServer = true;
  r.serverPath = "C:\\Program Files\\Sample\\Sample.exe";
  r.programmable = true;
  r.typeLib = tqv::com::ParseGuid("{BF6E33C3-F26A-11D2-82BA-0008C7A0B6C4}");
  r.typeLibHelp = "Sample 1.0 Type Library";
  r.appId = tqv::com::ParseGuid("{BF6E33C4-F26A-11D2-82BA-0008C7A0B6C4}");
  r.appName = "Sample";
  r.exeName = "Sample.EXE";
  return r;
}

TEST_F(ActivationTest, RegisterThenUnregisterLeavesTheRegistryAsItWas) {
  const std::string before = DumpClassesRoot();
  auto r = FullRegistration();
  ASSERT_EQ(tqv::com::RegisterServerClass(r), S_OK);
  const std::string during = DumpClassesRoot();
  for (const char* expected :
       {"[HKEY_CLASSES_ROOT\\CLSID\\{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}]\n\"\"=1:Sample Class",
        "\"AppID\"=1:{BF6E33C4-F26A-11D2-82BA-0008C7A0B6C4}",
        "[HKEY_CLASSES_ROOT\\CLSID\\{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}\\LocalServer32]\n\"\"=1:C:\\Program "
        "Files\\Sample\\Sample.exe",
        "[HKEY_CLASSES_ROOT\\CLSID\\{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}\\Programmable]",
        "[HKEY_CLASSES_ROOT\\Sample.SampleObj\\CurVer]\n\"\"=1:Sample.SampleObj.1",
        "[HKEY_CLASSES_ROOT\\Sample.SampleObj.1\\CLSID]\n\"\"=1:{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}",
        "[HKEY_CLASSES_ROOT\\AppID\\Sample.EXE]\n\"AppID\"=1:{BF6E33C4-F26A-11D2-82BA-0008C7A0B6C4}",
        "[HKEY_CLASSES_ROOT\\TypeLib\\{BF6E33C3-F26A-11D2-82BA-0008C7A0B6C4}\\1.0]\n\"\"=1:Sample 1.0 Type Library"})
    EXPECT_NE(during.find(expected), std::string::npos) << expected << "\n" << during;

  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Sample.SampleObj", &clsid), S_OK) << "through CurVer";
  EXPECT_EQ(clsid, r.clsid);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(r.clsid, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"Sample.SampleObj.1");
  CoTaskMemFree(progId);

  // Registering again is no change.
  ASSERT_EQ(tqv::com::RegisterServerClass(r), S_OK);
  EXPECT_EQ(DumpClassesRoot(), during);

  ASSERT_EQ(tqv::com::UnregisterServerClass(r), S_OK);
  EXPECT_EQ(DumpClassesRoot(), before);
  EXPECT_EQ(tqv::com::UnregisterServerClass(r), S_OK) << "already gone";
  EXPECT_EQ(CLSIDFromProgID(u"Sample.SampleObj", &clsid), CO_E_CLASSSTRING);
}

TEST(ServerSwitchTest, SwitchesAfterDashOrSlashInAnyCase) {
  struct Case {
    const char* line;
    tqv::com::ServerSwitch expected;
  };
  const Case cases[] = {
      {"-RegServer", tqv::com::ServerSwitch::RegServer},
      {"/regserver", tqv::com::ServerSwitch::RegServer},
      {"-Embedding /UNREGSERVER", tqv::com::ServerSwitch::UnregServer},
      {"RegServer", tqv::com::ServerSwitch::None},
      {"-Embedding", tqv::com::ServerSwitch::None},
      {"", tqv::com::ServerSwitch::None},
      {"-RegServerX", tqv::com::ServerSwitch::None},
  };
  for (const auto& c : cases) EXPECT_EQ(tqv::com::FindServerSwitch(c.line), c.expected) << c.line;
  const char* argv[] = {"prog", "x", "/UnregServer"};
  EXPECT_EQ(tqv::com::FindServerSwitch(3, argv), tqv::com::ServerSwitch::UnregServer);
}

std::string TestServerLibrary() { return (tqv::testing::TestProgramsDir() / "libtqv_com_test_server.so").string(); }

// Registers the test server library (or a copy of it) as the class TestCalc.
void RegisterTestServer(const std::string& library = TestServerLibrary()) {
  tqv::com::ClassRegistration r;
  r.clsid = CLSID_TestCalc;
  r.description = "TestCalc Class";
  r.progId = "ComTest.TestCalc.1";
  r.versionIndependentProgId = "ComTest.TestCalc";
  r.serverPath = library;
  r.threadingModel = "Apartment";
  ASSERT_EQ(tqv::com::RegisterServerClass(r), S_OK);
}

TEST_F(ActivationTest, LibraryRegistersAndUnregistersItself) {
  const std::string before = DumpClassesRoot();
  // Loaded by hand here (not by activation): kept mapped like activation does.
  void* lib = dlopen(TestServerLibrary().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(lib, "DllUnregisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_NE(unreg, nullptr);
  ASSERT_EQ(reg(), S_OK);
  std::string path, model;
  const std::string key = "CLSID\\" + tqv::com::GuidToString(CLSID_TestCalc);
  ASSERT_TRUE(tqv::com::ReadClassesRootDefault(key + "\\InprocServer32", &path));
  EXPECT_NE(path.find("libtqv_com_test_server.so"), std::string::npos) << path;
  const std::string during = DumpClassesRoot();
  EXPECT_NE(during.find("\"ThreadingModel\"=1:Apartment"), std::string::npos);
  EXPECT_NE(during.find("[HKEY_CLASSES_ROOT\\ComTest.TestCalc\\CurVer]"), std::string::npos);
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(DumpClassesRoot(), before);
  dlclose(lib);
}

TEST_F(ActivationTest, InprocServerLibraryByProgId) {
  RegisterTestServer();
  std::string path;
  ASSERT_TRUE(tqv::com::ReadClassesRootDefault("CLSID\\" + tqv::com::GuidToString(CLSID_TestCalc) + "\\InprocServer32", &path));
  EXPECT_NE(path.find("libtqv_com_test_server.so"), std::string::npos);

  CLSID clsid{};
  ASSERT_EQ(CLSIDFromString(u"ComTest.TestCalc", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCalc);
  ComPtr<ITestCalc> calc;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, calc.PutVoid()), S_OK);
  LONG sum = 0;
  EXPECT_EQ(calc->Add(19, 23, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  // Error information raised inside the library reaches this program.
  EXPECT_EQ(calc->Fail(tqv::com::Bstr(u"from the library").Get()), MakeHr(0x80040001u));
  tqv::com::ErrorDetails d;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&d));
  EXPECT_EQ(d.description, u"from the library");
  EXPECT_EQ(d.iid, IID_ITestCalc);
}

// Whether this process has the library at path mapped.
bool IsMapped(const std::filesystem::path& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= library.string().size() && line.ends_with(library.string())) return true;
  return false;
}

// The registry names a library; it is loaded only when no other user can
// change it or the folders on its way: else another user's code would run
// in every program that makes the class.
TEST_F(ActivationTest, InprocServerLibraryOtherUsersMayChangeIsNotLoaded) {
  namespace stdfs = std::filesystem;
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* what;
    // Makes the folders from `top` down to `folder`, copies the library there
    // and sets the modes and owners; false when this user may not do so.
    bool (*plant)(const stdfs::path& top, const stdfs::path& folder, const stdfs::path& library);
    HRESULT expected;
    const char* why;  // what the debugger output says of a refusal
  };
  const Case cases[] = {
      {"the library may be written by other users",
       [](const stdfs::path&, const stdfs::path&, const stdfs::path& lib) { return ::chmod(lib.c_str(), 0666) == 0; },
       E_ACCESSDENIED, "TestServer.so may be written by other users (mode 0666)"},
      {"its folder may be written by other users",
       [](const stdfs::path&, const stdfs::path& folder, const stdfs::path&) { return ::chmod(folder.c_str(), 0777) == 0; },
       E_ACCESSDENIED, "Server may be written by other users (mode 0777)"},
      {"a folder above it may be written by other users",
       [](const stdfs::path& top, const stdfs::path&, const stdfs::path&) { return ::chmod(top.c_str(), 0777) == 0; },
       E_ACCESSDENIED, "may be written by other users (mode 0777)"},
      {"the library belongs to another user",
       [](const stdfs::path&, const stdfs::path&, const stdfs::path& lib) {
         return ::chown(lib.c_str(), kOtherUser, static_cast<gid_t>(-1)) == 0;
       },
       E_ACCESSDENIED, "TestServer.so belongs to another user (user id 65534)"},
      {"its folder belongs to another user",
       [](const stdfs::path&, const stdfs::path& folder, const stdfs::path&) {
         return ::chown(folder.c_str(), kOtherUser, static_cast<gid_t>(-1)) == 0;
       },
       E_ACCESSDENIED, "Server belongs to another user (user id 65534)"},
      {"its folder is open to all with the sticky bit, as /tmp",
       [](const stdfs::path&, const stdfs::path& folder, const stdfs::path&) { return ::chmod(folder.c_str(), 01777) == 0; },
       S_OK, ""},
      {"only this user may change it", [](const stdfs::path&, const stdfs::path&, const stdfs::path&) { return true; },
       S_OK, ""},
  };
  std::string told;
  tqv::log::SetDebugOutputCapture([&](std::string_view text) { told += text; });
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const stdfs::path top = machine_.root() / ("libraries-" + std::to_string(++n));
    const stdfs::path folder = top / "Server";
    const stdfs::path library = folder / "TestServer.so";
    stdfs::create_directories(folder);
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    stdfs::copy_file(TestServerLibrary(), library);
    ASSERT_EQ(::chmod(library.c_str(), 0755), 0);
    if (!c.plant(top, folder, library)) {
      // Giving a file to another user takes root; without it the case is left out.
      if (errno != EPERM) ADD_FAILURE() << "cannot plant the case: " << std::strerror(errno);
      continue;
    }
    RegisterTestServer(library.string());
    told.clear();
    ComPtr<ITestCalc> calc;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, calc.PutVoid()),
              c.expected);
    EXPECT_EQ(IsMapped(library), c.expected == S_OK);
    if (*c.why) EXPECT_NE(told.find(c.why), std::string::npos) << told;
    if (calc) {
      LONG sum = 0;
      EXPECT_EQ(calc->Add(2, 3, &sum), S_OK);
      EXPECT_EQ(sum, 5);
    }
  }
  tqv::log::SetDebugOutputCapture(nullptr);
}

TEST_F(ActivationTest, CreateInstanceExAnswersEachInterface) {
  RegisterTestServer();
  MULTI_QI mqi[3] = {{&IID_ITestCalc, nullptr, S_OK}, {&IID_ITestBlob, nullptr, S_OK}, {&IID_IClassFactory, nullptr, S_OK}};
  char16_t here[64];
  std::u16string name = tqv::text::AnsiToWide(tqv::registry::ComputerName());
  std::copy(name.begin(), name.end(), here);
  here[name.size()] = 0;
  COSERVERINFO server;
  server.pwszName = here;
  EXPECT_EQ(CoCreateInstanceEx(CLSID_TestCalc, nullptr, CLSCTX_ALL, &server, 3, mqi), CO_S_NOTALLINTERFACES);
  EXPECT_EQ(mqi[0].hr, S_OK);
  EXPECT_EQ(mqi[1].hr, S_OK);
  EXPECT_EQ(mqi[2].hr, E_NOINTERFACE);
  ASSERT_NE(mqi[0].pItf, nullptr);
  ASSERT_NE(mqi[1].pItf, nullptr);
  ComPtr<IUnknown> a, b;
  mqi[0].pItf->QueryInterface(IID_IUnknown, a.PutVoid());
  mqi[1].pItf->QueryInterface(IID_IUnknown, b.PutVoid());
  EXPECT_EQ(a.Get(), b.Get()) << "both from one object";
  mqi[0].pItf->Release();
  mqi[1].pItf->Release();

  // Aggregation asks for IUnknown alone.
  ComPtr<IUnknown> outer;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, outer.PutVoid()), S_OK);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, outer.Get(), CLSCTX_INPROC_SERVER, IID_ITestCalc, &p), CLASS_E_NOAGGREGATION);

  MULTI_QI two[2] = {{&IID_ITestCalc, nullptr, S_OK}, {&IID_ITestBlob, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, nullptr, 2, two), S_OK);
  two[0].pItf->Release();
  two[1].pItf->Release();
}

TEST_F(ActivationTest, ForeignServerNameIsRefused) {
  RegisterTestServer();
  char16_t other[] = u"SOMEWHERE-ELSE";
  COSERVERINFO server;
  server.pwszName = other;
  MULTI_QI mqi[1] = {{&IID_ITestCalc, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_TestCalc, nullptr, CLSCTX_ALL, &server, 1, mqi), MakeHr(0x800706BAu));
  EXPECT_EQ(mqi[0].hr, MakeHr(0x800706BAu));
  EXPECT_EQ(mqi[0].pItf, nullptr);
  EXPECT_TRUE(tqv::com::IsThisMachine(u""));
  EXPECT_TRUE(tqv::com::IsThisMachine(u"\\\\" + tqv::text::AnsiToWide(tqv::text::LowerAnsi(tqv::registry::ComputerName()))));
}

TEST_F(ActivationTest, FactoriesOfThisProcessAndTheLocalServerHook) {
  // {0D3F0A09-5E1B-4F7C-8C11-7A1B2C3D4E01}: registered by nobody
  const CLSID unknown = *tqv::com::ParseGuid("{0D3F0A09-5E1B-4F7C-8C11-7A1B2C3D4E01}");
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);

  ComPtr<IClassFactory> f = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
  DWORD cookie = tqv::com::RegisterInProcessFactory(unknown, f.Get());
  ComPtr<ITestCalc> calc;
  ASSERT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, calc.PutVoid()), S_OK);
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, &p), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);

  static int activations = 0;
  tqv::com::SetLocalServerCreator(nullptr);  // creation through the class object
  tqv::com::SetLocalServerActivator([](REFCLSID, REFIID iid, void** out) -> HRESULT {
    ++activations;
    ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
    return factory->QueryInterface(iid, out);
  });
  ASSERT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.PutVoid()), S_OK);
  EXPECT_EQ(activations, 1);

  // Loading an in-process server library whose start-up code installs hooks
  // of its own leaves the program's hooks in place.
  RegisterTestServer();
  ComPtr<ITestCalc> fromLibrary;
  ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc, fromLibrary.PutVoid()), S_OK);
  ASSERT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.PutVoid()), S_OK);
  EXPECT_EQ(activations, 2);

  // With a creator, creating goes to the server in one request; the class
  // object is still the activator's, and an aggregate is refused before
  // any server is asked.
  static int creations = 0;
  tqv::com::SetLocalServerCreator([](REFCLSID, REFIID iid, void** out) -> HRESULT {
    ++creations;
    ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
    return factory->CreateInstance(nullptr, iid, out);
  });
  ASSERT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.PutVoid()), S_OK);
  EXPECT_EQ(creations, 1);
  EXPECT_EQ(activations, 2);
  ComPtr<IClassFactory> classObject;
  ASSERT_EQ(CoGetClassObject(unknown, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, classObject.PutVoid()), S_OK);
  EXPECT_EQ(activations, 3);
  IUnknown* outer = calc.Get();
  EXPECT_EQ(CoCreateInstance(unknown, outer, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(creations, 1);
  // A class object of this process comes first.
  cookie = tqv::com::RegisterInProcessFactory(unknown, f.Get());
  ASSERT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_ALL, IID_ITestCalc, calc.PutVoid()), S_OK);
  EXPECT_EQ(creations, 1);
  CoRevokeClassObject(cookie);
  tqv::com::SetLocalServerCreator(nullptr);
  tqv::com::SetLocalServerActivator(nullptr);
}

TEST_F(ActivationTest, RegisteredClassObjectsSingleUseAndHook) {
  static std::vector<std::pair<DWORD, bool>> seen;
  seen.clear();
  tqv::com::SetClassObjectHook([](REFCLSID, DWORD clsctx, DWORD, DWORD cookie, bool registered) {
    if (clsctx & CLSCTX_LOCAL_SERVER) seen.emplace_back(cookie, registered);
  });
  const CLSID clsid = *tqv::com::ParseGuid("{0D3F0A0A-5E1B-4F7C-8C11-7A1B2C3D4E01}");
  ComPtr<IClassFactory> f = ComPtr<IClassFactory>::Adopt(tqv::com::testing::NewTestCalcFactory());
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(clsid, f.Get(), CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie), S_OK);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(cookie, true));
  ComPtr<IClassFactory> served;
  EXPECT_EQ(tqv::com::GetRegisteredClassObject(clsid, CLSCTX_LOCAL_SERVER, IID_IClassFactory, served.PutVoid()), S_OK);
  EXPECT_EQ(tqv::com::GetRegisteredClassObject(clsid, CLSCTX_LOCAL_SERVER, IID_IClassFactory, served.PutVoid()),
            REGDB_E_CLASSNOTREG)
      << "single use: handed out once";
  EXPECT_EQ(tqv::com::GetRegisteredClassObject(clsid, CLSCTX_INPROC_SERVER, IID_IClassFactory, served.PutVoid()),
            REGDB_E_CLASSNOTREG)
      << "registered for another context";
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(cookie, false));
  tqv::com::SetClassObjectHook(nullptr);
}

TEST(ApartmentTest, InitialisationCountsAndModes) {
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_ALL, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(tqv::com::CurrentApartment(), tqv::com::Apartment::SingleThreaded);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  EXPECT_EQ(tqv::com::CurrentApartment(), tqv::com::Apartment::SingleThreaded);
  CoUninitialize();
  EXPECT_EQ(tqv::com::CurrentApartment(), tqv::com::Apartment::None);
}

}  // namespace
