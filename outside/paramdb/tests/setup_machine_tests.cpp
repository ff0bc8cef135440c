// A machine made by tqv-setup: the sample module installed, ParamDatabase
// creatable by its class id, the text database named by QmtBase.
#include <gtest/gtest.h>

#include "outside/langserver/text_server.h"
#include "outside/paramdb/param_database.h"
#include "outside/paramdb/tests/variant_reading.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/file_api.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

using tqv::com::Bstr;
using tqv::com::Variant;

// Registry path under HKEY_LOCAL_MACHINE where the test reads back the module and QmtBase keys
// that setup writes.
const char* kQmt = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt";

class SetupMachineTest : public tqv::testing::MachineTest {
 protected:
  // Runs setup against this test machine's root; the test expects exit code 0 on both the first
  // and the repeated run.
  DWORD RunSetup() { return tqv::testing::RunSetup(machine_.root()); }
  // Reads a string value under HKEY_LOCAL_MACHINE; the markers "<no key>" and "<missing>" make a
  // failed comparison show which lookup failed, rather than an empty text.
  std::string Value(const std::string& key, const char* name) {
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != 0) return "<no key>";
    char buf[1024];
    DWORD size = sizeof buf, type = 0;
    LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return r == 0 ? std::string(buf) : "<missing>";
  }
};

TEST_F(SetupMachineTest, ModuleInstalledAndParamDatabaseCreatableByClassId) {
  ASSERT_EQ(RunSetup(), 0u);
  std::string module = std::string(kQmt) + "\\Modules\\VKx700";
  EXPECT_EQ(Value(module, "ServerCLSID"), "{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}");
  std::string dir = Value(module, "ModuleDir");
  EXPECT_EQ(dir, "C:\\Program Files\\Tqv\\Modules\\VKx700");
  for (const char* f : {"\\VKx700.dat", "\\VKx700.opt", "\\VKx700.plc", "\\template\\Contains"})
    EXPECT_NE(GetFileAttributesA((dir + f).c_str()), INVALID_FILE_ATTRIBUTES) << f;

  // COM must be initialized on this thread before CoCreateInstance; only S_OK passes, so an
  // apartment already opened here fails the test.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    // The block scope releases both interface pointers before CoUninitialize below.
    tqv::com::ComPtr<IParamDatabase> db;
    ASSERT_EQ(CoCreateInstance(CLSID_ParamDatabase, nullptr, CLSCTX_INPROC_SERVER, IID_IParamDatabase, db.PutVoid()), S_OK);
    Variant v;
    // Until DbOpen succeeds the object is expected to refuse info requests with E_POINTER.
    EXPECT_EQ(db->DbGetInfo(1, v.Put()), E_POINTER);
    std::string prd = dir + "\\VKx700.prd";
    ASSERT_EQ(db->DbOpen(Bstr::FromAnsi(prd).Get(), Bstr(u"en").Get(), Bstr(u"").Get()), S_OK);
    ASSERT_EQ(db->DbGetInfo(1, v.Put()), S_OK);
    EXPECT_EQ(tqv::paramdb::testing::Text(v), "VKx700");
    // Through IDispatch, as automation clients call it.
    tqv::com::ComPtr<IDispatch> disp;
    ASSERT_EQ(db->QueryInterface(IID_IDispatch, disp.PutVoid()), S_OK);
    LPOLESTR name = const_cast<LPOLESTR>(u"DbGetInfo");
    DISPID id = 0;
    ASSERT_EQ(disp->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    // The single positional argument is passed as VT_I4; DISPPARAMS holds the argument array, no
    // named ids, one argument and zero named ones.
    Variant arg = Variant::I4(20);
    DISPPARAMS params{&arg, nullptr, 1, 0};
    Variant result;
    ASSERT_EQ(disp->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(tqv::paramdb::testing::Text(result), "4");
  }
  CoUninitialize();

  // The text database the QmtBase values name.
  tqv::langserver::TextServer texts;
  // ResourceDbPath and Language come from the same QmtBase key, so this checks that setup wrote
  // values TextServer can open.
  ASSERT_EQ(texts.Open(Value(std::string(kQmt) + "\\QmtBase", "ResourceDbPath")), S_OK);
  ASSERT_EQ(texts.SetLanguage(Value(std::string(kQmt) + "\\QmtBase", "Language")), S_OK);
  std::string t;
  EXPECT_EQ(texts.GetText(2000, &t), S_OK);
  EXPECT_EQ(t, "&File");

  // A second run keeps everything.
  ASSERT_EQ(RunSetup(), 0u);
  EXPECT_EQ(Value(module, "ModuleDir"), dir);
}

}  // namespace
