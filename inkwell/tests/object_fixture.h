/*
 * Sets up a process in which the print object can be created as a client would create it. SetUp
 * writes the base registry values that point at the environment and layout files, copies the built
 * share files into the print folder, registers the built server class and, unless a subclass turns
 * it off, a language server class object. Object() creates one print object on first use and keeps
 * it in object_; Data, Hand, Header and Prepare all go through it, so a test's SetData and its
 * later PreparePrinter or GetData reach the same instance. TearDown releases that object before it
 * revokes the class object and ends the automation script.
 */
#pragma once
// The print object as the parameter tool client meets it: the built
// Inkwell.so registered and created in this process, the real text server
// logic on the built text database served as a class object of this
// process, the page layout and environment files the set-up installs, and
// an automation script for every box and dialog.
#include <cstring>
#include <filesystem>

#include "inkwell/InkwellRegistration.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/demo/storage_handover.h"
#include "inkwell/inkwell.h"
#include "inkwell_fixture.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/activation.h"
#include "platform/com/data_object.h"
#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/tests/ui_fixture.h"

namespace inktest {

namespace automation = tqv::ui::automation;

inline constexpr const char* kPrintFolder = "C:\\Program Files\\Tqv\\Qmt\\Print";
inline constexpr const char* kEnvFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\QmtEnv.ini";
inline constexpr const char* kLayoutFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\PageLayout.ini";

// The share folder beside the build's bin folder, which holds the text database and the print
// files.
inline std::filesystem::path BuiltShare() { return tqv::testing::BuildBin().parent_path() / "share"; }

// Starts from the storage format for the medium, then overrides the clipboard format and the
// index, so tests can pass other values and get DV_E_FORMATETC or DV_E_LINDEX.
inline FORMATETC Format(DWORD tymed, CLIPFORMAT cf = 1, LONG index = -1) {
  FORMATETC f = inkwell::demo::StorageFormat(tymed);
  f.cfFormat = cf;
  f.lindex = index;
  return f;
}

class ObjectTest : public InkwellTest {
 protected:
  void SetUp() override {
    // The in-process broker and the UI are set up before the base fixture, and the automation
    // script begins before anything can show a box or dialog.
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    InkwellTest::SetUp();
    automation::Begin();
    CReg base;
    ASSERT_EQ(base.Create(inkwell::kQmtBaseKey), 0);
    base.SetString(kEnvFile, "EnvironmentPath");
    base.SetString(kLayoutFile, "PagelayoutPath");
    base.SetString(Language(), "Language");
    base.SetString((BuiltShare() / "Resource" / "QmtTexts.db").string(), "ResourceDbPath");
    base.SetString("C:\\Program Files\\Tqv\\Qmt\\", "InstanceDir");
    // The print folder gets the built copies of the layout, environment and logo files, at the
    // paths the base key values name.
    for (const char* f : {"PageLayout.ini", "QmtEnv.ini", "Logo.bmp"})
      Write(std::string(kPrintFolder) + "\\" + f, tqv::testing::ReadFile(BuiltShare() / "Print" / f));
    Write("C:\\Temp\\keep", "");
    // The class is registered from the built library file, so the object under test is the built
    // one.
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  inkwell::InkwellRegistration((tqv::testing::BuildBin() / inkwell::kServerFileName).string())),
              S_OK);
    // Subclasses that return false register no text server here, either to run without one or to
    // register their own under the same class id.
    if (WithTextServer()) {
      auto factory = ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
      ASSERT_EQ(CoRegisterClassObject(CLSID_LanguageServer, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                      &textCookie_),
                S_OK);
    }
  }
  void TearDown() override {
    // The object is released first, while the class objects are still registered and the
    // automation script still runs; a cookie of 0 means nothing was registered.
    object_ = nullptr;
    if (textCookie_) CoRevokeClassObject(textCookie_);
    tqv::ui::testing::EndAutomationScript();
    tqv::print::ClearFailures();
    InkwellTest::TearDown();
    tqv::session::ResetForTests();
  }
  virtual const char* Language() const { return "en"; }
  virtual bool WithTextServer() const { return true; }

  // Created once per test; a failed creation is reported and leaves object_ null, so the next call
  // tries again.
  IPrintObject* Object() {
    if (!object_) {
      EXPECT_EQ(CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject, object_.PutVoid()),
                S_OK);
    }
    return object_.Get();
  }
  ComPtr<IDataObject> Data() {
    ComPtr<IDataObject> data;
    EXPECT_EQ(Object()->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
    return data;
  }
  // fRelease is FALSE, so the caller keeps its own reference and the object takes one of its own.
  HRESULT Hand(IStorage* storage, DWORD tymed = TYMED_ISTORAGE) {
    FORMATETC f = Format(tymed);
    STGMEDIUM m;
    m.tymed = tymed;
    m.pstg = storage;
    return Data()->SetData(&f, &m, FALSE);
  }
  // The header storage GetData gives back, or null.
  ComPtr<IStorage> Header(HRESULT* result = nullptr, DWORD tymed = TYMED_ISTORAGE) {
    FORMATETC f = Format(tymed);
    STGMEDIUM m;
    HRESULT hr = Data()->GetData(&f, &m);
    if (result) *result = hr;
    // A success with no storage means there is no changed header to hand back; the storage is
    // adopted because pUnkForRelease must be null.
    if (FAILED(hr)) return nullptr;
    EXPECT_EQ(m.pUnkForRelease, nullptr);
    if (!m.pstg) return nullptr;
    EXPECT_EQ(m.tymed, TYMED_ISTORAGE);
    return ComPtr<IStorage>::Adopt(m.pstg);
  }
  // Both outputs start at -7 so a test can tell whether PreparePrinter wrote them; null pointers
  // skip copying them back.
  HRESULT Prepare(LONG* selection = nullptr, LONG* button = nullptr) {
    LONG s = -7, b = -7;
    HRESULT hr = Object()->PreparePrinter(4, &s, &b);
    if (selection) *selection = s;
    if (button) *button = b;
    return hr;
  }

  // A small tree: a terminal of two elements of parameters, with its
  // PrintInfo stream.
  static ComPtr<IStorage> SmallTree(const std::string& printInfo = "ACME\tD-1\tSettings\tStation S\tPB\tAB\tRD\tA\t"
                                                                    "Cust\tCR\tDoc\ten\t") {
    // The root's TERM_LEVEL element names the child storages 10 and 20, and each child's PAR_LEVEL
    // element names its parameter stream; 101 has one tool and one terminal value read through
    // 0=Off and 1=On, and 201 has four of each, with a unit.
    auto root = NewStorage();
    PutElement(root.Get(), "Terminal", "TERM_LEVEL", "", {"10", "20"});
    PutText(root.Get(), "PrintInfo", printInfo);
    auto a = SubStorage(root.Get(), "10");
    PutElement(a.Get(), "General", "PAR_LEVEL", "", {"101"});
    Param p{"Operation", "", "Function in operation"};
    p.enumeration = "0=Off\t1=On\t";
    p.tool = "1\t";
    p.terminal = "0\t";
    PutText(a.Get(), "101", p.Info());
    auto b = SubStorage(root.Get(), "20");
    PutElement(b.Get(), "Zone", "PAR_LEVEL", "A", {"201"});
    Param r{"Reach", "Ohm", "Reach of the zone"};
    r.tool = "5\t6\t7\t8\t";
    r.terminal = "1\t2\t3\t4\t";
    PutText(b.Get(), "201", r.Info());
    return root;
  }

  // A value as text: strings as they are, numbers in decimal.
  static std::string Reg(const char* key, const char* name) {
    HKEY k = nullptr;
    // Returning "<no key>" and "<missing>" lets a test tell a missing key from a missing value.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != 0) return "<no key>";
    BYTE data[1024] = {};
    DWORD type = 0, size = sizeof data;
    // An empty name reads the key's default value; the buffer is zeroed and 1024 bytes long, so
    // shorter strings come back terminated.
    LONG r = RegQueryValueExA(k, *name ? name : nullptr, nullptr, &type, data, &size);
    RegCloseKey(k);
    if (r != 0) return "<missing>";
    if (type == REG_DWORD) {
      DWORD d = 0;
      std::memcpy(&d, data, 4);
      return std::to_string(d);
    }
    return std::string(reinterpret_cast<const char*>(data));
  }
  static bool KeyExists(const char* key) {
    CReg r;
    return r.Open(key) == 0;
  }
  // The kinds of everything shown, in order and joined by ", ", with each message box's text after
  // a colon.
  static std::string ShownKinds() {
    std::string s;
    for (const auto& t : automation::Transcript()) s += (s.empty() ? "" : ", ") + t.kind + (t.kind == "MessageBox" ? ":" + t.text : "");
    return s;
  }

  ComPtr<IPrintObject> object_;
  // Cookie of the language server class object SetUp registers; it stays 0 when SetUp registers
  // none.
  DWORD textCookie_ = 0;
};

}  // namespace inktest
