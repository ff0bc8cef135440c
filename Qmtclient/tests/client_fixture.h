#pragma once
// The client's main dialog in this process against stand-ins: a fresh
// machine with the QmtBase key and a module key "FAKE" whose server class is
// FakeModule (registered in this process for in-process and local use, so
// the dialog's "remote" and "local" objects are both made here and numbered
// in the order of creation), a recording text server, the print server
// double, a session broker on a thread of the test, and the automation's
// script (boxes that a test did not expect fail it).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Qmtclient/Extractor.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/tests/data_object_stub.h"
#include "Qmtclient/tests/print_double/InkwellDouble.h"
#include "common/AxSimpleStorage.h"
#include "common/Reg.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "platform/fs/files.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"
#include "platform/ui/automation.h"
#include "platform/ui/tests/ui_fixture.h"

namespace qmt {
// Sets the server address as if another machine served the module (the
// property refuses other machines on this platform).
class CQmtDialogTestAccess {
 public:
  static void SetServerAddress(CQmtDialog& d, const char16_t* address) {
    d.Session().m_ServerAddress = tqv::com::Bstr(address);
  }
};
}  // namespace qmt

namespace qmt::testing {

namespace automation = tqv::ui::automation;
using tqv::com::Bstr;
using tqv::com::ComPtr;

// {6D9C2E41-5B1A-4C33-9E1F-2A7B8C0D1E21}
inline constexpr CLSID kClsidFakeModule = {0x6D9C2E41, 0x5B1A, 0x4C33, {0x9E, 0x1F, 0x2A, 0x7B, 0x8C, 0x0D, 0x1E, 0x21}};
inline constexpr const char* kBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
inline constexpr const char* kModulesKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Modules";
inline constexpr const char* kPrintKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtPrint\\Print";

// A window's text (up to 511 characters).
inline std::string WindowText(HWND w) {
  char t[512] = {};
  GetWindowTextA(w, t, sizeof t);
  return t;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The StationBayTerminal the print settings keep ("<none>" when there is none).
inline std::string StoredStationBayTerminal() {
  CReg key;
  std::string value;
  if (key.Open(kPrintKey) != 0 || key.QueryString(value, "StationBayTerminal") != 0) return "<none>";
  return value;
}

// A string stream's bytes: count, UTF-16LE text, terminator.
inline std::string StringStreamBytes(const std::string& text) {
  std::u16string w = tqv::text::AnsiToWide(text);
  std::string out;
  const std::uint32_t n = static_cast<std::uint32_t>((w.size() + 1) * 2);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  for (char16_t c : w) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.append(2, '\0');
  return out;
}

inline void PutStream(IStorage* storage, const std::string& name, const std::string& text) {
  ComPtr<IStream> s;
  ASSERT_EQ(storage->CreateStream(tqv::text::AnsiToWide(name).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                  0, 0, s.Put()),
            S_OK);
  const std::string bytes = StringStreamBytes(text);
  ULONG n = 0;
  ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n), S_OK);
}

// What the fake module objects answer and what they were asked ("2:SelectData 6 110 1").
struct ModuleScript {
  std::vector<std::string> journal;
  std::string instanceInfo = "Terminal 7\nFAKE\nen\n1\n4\n255\n1\nprint header\n1\n";
  std::map<std::string, std::string> locations;  // element id -> location text
  std::string functionBlocks = "DIST\nOC\n";
  bool corruptBlock = false;
  // Method name -> failure code; with errorInfo the failure carries error information.
  std::map<std::string, HRESULT> failures;
  bool errorInfo = true;
  // Method name -> success code other than S_OK (ReadData, WriteData: 1011).
  std::map<std::string, HRESULT> answers;
  // Copy "from to" -> failure code.
  std::map<std::string, HRESULT> copyFailures;
  std::map<int, LONG> exists;  // object number -> CheckInstanceExistence answer
  int created = 0;
  // Element trees of selection types 4 and 6 (the instance id names the top
  // element): its "Info", its children, and for a leaf its parameter streams.
  struct Element {
    std::string info;
    std::vector<std::string> children;
    std::vector<std::pair<std::string, std::string>> parameters;
  };
  std::map<std::string, Element> elements;
  // The template library (types 96 and 160): entry texts, ids "0", "1", ...
  std::vector<std::string> templates;
  // The option files (type 0x8000): streams ".opt" and ".op_".
  std::string optionFile = "opt of the server", flagFile = "op_ of the server";
  // The compare result (type 0x10000): the "cmp" stream's text.
  std::string compare;
  // The last AmpereLevel put per object number.
  std::map<int, std::string> ampereLevel;
  // Method name -> what runs once when a module object is next called so
  // (after the call is noted, before it answers): a call that arrives meanwhile.
  std::map<std::string, std::function<void()>> during;
  // What the last SetData handed over: its "Contains" and the streams it lists.
  std::string receivedContains;
  std::map<std::string, std::string> received;

  static ModuleScript& Current() {
    static ModuleScript s;
    return s;
  }
};

class FakeModule : public tqv::com::Object<tqv::com::DispatchImpl<IQmdRun>, tqv::com::DispatchImpl<IQmdConfig>,
                                           tqv::com::DispatchImpl<IQmdDebug>, tqv::com::DispatchImpl<ICommunicationSetup>,
                                           DataObjectStub, ISupportErrorInfo> {
 public:
  HRESULT FinalConstruct() override {
    number_ = ++S().created;
    return S_OK;
  }
  void FinalRelease() override { S().journal.push_back(std::to_string(number_) + ":released"); }

  // IQmdRun
  HRESULT Open(BSTR id, BSTR caller) override { return Note("Open", A(id) + " " + A(caller)); }
  HRESULT Close() override { return Note("Close", ""); }
  HRESULT SelectData(ULONG type, BSTR id, LONG amount) override {
    type_ = type;
    id_ = A(id);
    return Note("SelectData", std::to_string(type) + " " + A(id) + " " + std::to_string(amount));
  }
  HRESULT get_ParameterSet(LONG* v) override {
    *v = parameterSet_;
    return Note("get_ParameterSet", "");
  }
  HRESULT put_ParameterSet(LONG v) override {
    parameterSet_ = v;
    return Note("ParameterSet", std::to_string(v));
  }
  HRESULT get_Language(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT put_Language(BSTR v) override { return Note("Language", A(v)); }
  HRESULT get_AccessLevel(LONG* v) override {
    *v = 0;
    return S_OK;
  }
  HRESULT put_AccessLevel(LONG) override { return S_OK; }
  HRESULT WriteData() override { return Answer(Note("WriteData", ""), "WriteData"); }
  HRESULT ReadData(LONG update) override { return Answer(Note("ReadData", std::to_string(update)), "ReadData"); }
  HRESULT Copy(LONG from, LONG to) override {
    const std::string args = std::to_string(from) + " " + std::to_string(to);
    auto it = S().copyFailures.find(args);
    if (it != S().copyFailures.end()) {
      S().journal.push_back(std::to_string(number_) + ":Copy " + args);
      return tqv::com::RaiseErrorAnsi(it->second, "FakeModule", "Copy failed in the module", IID_IQmdRun);
    }
    return Note("Copy", args);
  }
  HRESULT get_InstanceName(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT put_InstanceName(BSTR v) override { return Note("InstanceName", A(v)); }
  HRESULT get_NavigationEnvironment(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT put_NavigationEnvironment(BSTR v) override { return Note("NavigationEnvironment", A(v)); }
  HRESULT ProcessData(UINT selection, BSTR id) override { return Note("ProcessData", std::to_string(selection) + " " + A(id)); }
  HRESULT get_OPCPath(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT put_OPCPath(BSTR v) override { return Note("OPCPath", A(v)); }
  HRESULT get_AmpereLevel(BSTR* v) override {
    *v = nullptr;
    return S_OK;
  }
  HRESULT put_AmpereLevel(BSTR v) override {
    S().ampereLevel[number_] = A(v);
    return Note("AmpereLevel", A(v));
  }

  // IQmdConfig
  HRESULT CreateInstance(BSTR id, BSTR name, BSTR module, BSTR language) override {
    return Note("CreateInstance", A(id) + " " + A(name) + " " + A(module) + " " + A(language));
  }
  HRESULT DeleteInstance(BSTR id) override { return Note("DeleteInstance", A(id)); }
  HRESULT CheckInstanceExistence(BSTR id, LONG* result) override {
    *result = S().exists.count(number_) ? S().exists[number_] : 1;
    return Note("CheckInstanceExistence", A(id));
  }
  HRESULT WriteInstance(BSTR id) override { return Note("WriteInstance", A(id)); }
  HRESULT ReadInstance(BSTR id) override { return Note("ReadInstance", A(id)); }
  HRESULT put_CallerAddress(BSTR) override { return S_OK; }
  HRESULT ChangeName(BSTR, BSTR) override { return S_OK; }
  HRESULT SetupCommunication(BSTR) override { return S_OK; }
  HRESULT put_ReadWriteDir(BSTR) override { return S_OK; }
  HRESULT put_WriteFileFlag(LONG flag) override { return Note("WriteFileFlag", std::to_string(flag)); }

  // ICommunicationSetup
  HRESULT ShowDialog(BSTR id) override { return Note("ShowDialog", A(id)); }

  // IQmdDebug
  HRESULT put_DebugMode(LONG mode) override { return Note("DebugMode", std::to_string(mode)); }

  // IDataObject
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override {
    HRESULT hr = Note("GetData", format->tymed == TYMED_HGLOBAL ? "block" : "storage");
    if (FAILED(hr)) return hr;
    CAxSimpleStorage* tree = nullptr;
    CreateAxSimpleStorage(&tree);
    if (type_ == 1) PutStream(tree, "Info", S().instanceInfo);
    else if (type_ == 256) PutStream(tree, "Info", S().locations.count(id_) ? S().locations[id_] : "");
    else if (type_ == 512) PutStream(tree, "Info", S().functionBlocks);
    else if (type_ == 96 || type_ == 160) PutTemplates(tree);
    else if (type_ == 0x8000) {
      PutStream(tree, ".opt", S().optionFile);
      PutStream(tree, ".op_", S().flagFile);
    } else if (type_ == 0x10000) PutStream(tree, "cmp", S().compare);
    else if ((type_ & 4) && S().elements.count(id_)) PutElement(tree, S().elements.at(id_), type_ == 6);
    else PutStream(tree, "Info", "element " + id_ + " type " + std::to_string(type_) + " object " + std::to_string(number_));
    medium->pUnkForRelease = nullptr;
    if (format->tymed == TYMED_HGLOBAL) {
      medium->tymed = TYMED_HGLOBAL;
      if (S().corruptBlock) {
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 3);  // shorter than any element count
      } else {
        medium->hGlobal = tree->GetHGlobal();
      }
      tree->Release();
    } else {
      medium->tymed = TYMED_ISTORAGE;
      medium->pstg = tree;
    }
    return S_OK;
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM* medium, BOOL) override {
    HRESULT hr = Note("SetData", "");
    if (FAILED(hr) || !medium || medium->tymed != TYMED_ISTORAGE) return hr;
    S().received.clear();
    S().receivedContains = Bstr(qmt::ReadStreamText(medium->pstg, u"Contains")).Ansi();
    for (const auto& name : qmt::SplitList(qmt::ReadStreamText(medium->pstg, u"Contains")))
      S().received[Bstr(name).Ansi()] = Bstr(qmt::ReadStreamText(medium->pstg, name)).Ansi();
    return S_OK;
  }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

 private:
  static ModuleScript& S() { return ModuleScript::Current(); }
  // An element tree of depth 1 as the module builds it: the element's
  // "Info", its children's "Info" in storages of their own, and a leaf's
  // parameters when they are asked for.
  static void PutElement(IStorage* root, const ModuleScript::Element& e, bool parameters) {
    PutStream(root, "Info", e.info);
    std::string contains;
    for (const auto& child : e.children) {
      ComPtr<IStorage> sub;
      root->CreateStorage(tqv::text::AnsiToWide(child).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                          0, sub.Put());
      auto it = S().elements.find(child);
      PutStream(sub.Get(), "Info", it == S().elements.end() ? "" : it->second.info);
      contains += child + "\n";
    }
    if (parameters) {
      for (const auto& [id, info] : e.parameters) {
        PutStream(root, id, info);
        contains += id + "\n";
      }
    }
    if (!contains.empty()) PutStream(root, "Contains", contains);
  }
  static void PutTemplates(IStorage* root) {
    std::string contains;
    for (size_t i = 0; i < S().templates.size(); ++i) {
      PutStream(root, std::to_string(i), S().templates[i]);
      contains += std::to_string(i) + "\n";
    }
    if (!contains.empty()) PutStream(root, "Contains", contains);
  }
  static std::string A(BSTR b) { return b ? Bstr::Copy(b).Ansi() : std::string("(null)"); }
  // A scripted success code of a method that did not fail.
  static HRESULT Answer(HRESULT hr, const std::string& method) {
    if (FAILED(hr)) return hr;
    auto it = S().answers.find(method);
    return it == S().answers.end() ? hr : it->second;
  }
  HRESULT Note(const std::string& method, const std::string& args) {
    S().journal.push_back(std::to_string(number_) + ":" + method + (args.empty() ? "" : " " + args));
    if (auto d = S().during.find(method); d != S().during.end()) {
      const std::function<void()> run = std::move(d->second);
      S().during.erase(d);
      run();
    }
    auto it = S().failures.find(method);
    if (it == S().failures.end()) return S_OK;
    if (!S().errorInfo) return it->second;
    return tqv::com::RaiseErrorAnsi(it->second, "FakeModule", method + " failed in the module", IID_IQmdRun);
  }
  int number_ = 0;
  LONG parameterSet_ = 0;
  ULONG type_ = 0;
  std::string id_;
};

// The resource text server: texts by number from a table; remembers calls.
class FakeTextServer : public tqv::com::Object<tqv::com::DispatchImpl<ILanguageServer>> {
 public:
  std::map<long, std::string> texts;
  std::vector<std::string> calls;
  HRESULT setLanguageAnswer = S_OK;

  HRESULT OpenTextDatabase(BSTR path) override {
    calls.push_back("OpenTextDatabase " + Bstr::Copy(path).Ansi());
    return S_OK;
  }
  HRESULT CloseTextDatabase() override {
    calls.push_back("CloseTextDatabase");
    return S_OK;
  }
  HRESULT GetText(LONG number, BSTR* text) override {
    auto it = texts.find(number);
    if (it == texts.end()) return E_FAIL;
    *text = Bstr::FromAnsi(it->second).Detach();
    return S_OK;
  }
  HRESULT SetLanguage(BSTR code) override {
    calls.push_back("SetLanguage " + Bstr::Copy(code).Ansi());
    return setLanguageAnswer;
  }
  HRESULT GetLanguage(BSTR* code) override {
    *code = Bstr(u"en").Detach();
    return S_OK;
  }
};

// Hands out one given object (the text server) or new objects of T.
template <class T>
class TestFactory : public tqv::com::Object<IClassFactory> {
 public:
  TestFactory() : Object(NoModuleLock{}) {}
  IUnknown* single = nullptr;
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    if (single) return single->QueryInterface(iid, out);
    return T::template Create<T>(nullptr, iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ModuleScript::Current() = ModuleScript();
    CReg base;
    ASSERT_EQ(base.Create(kBaseKey), 0);
    base.SetString("en", "Language");
    base.SetString("C:\\Res\\QmtTexts.db", "ResourceDbPath");
    base.SetString(DeveloperLog() ? "Yes" : "No", "DeveloperStatus");
    CReg module;
    ASSERT_EQ(module.Create(std::string(kModulesKey) + "\\Fake"), 0);
    module.SetString(tqv::com::GuidToString(kClsidFakeModule), "ServerCLSID");
    ASSERT_EQ(RegisterInkwellDouble(tqv::testing::TestProgramsDir()), S_OK);

    text_ = ComPtr<FakeTextServer>::Adopt(New<FakeTextServer>());
    textCookie_ = Register<FakeTextServer>(CLSID_LanguageServer, text_.Get());
    moduleCookie_ = Register<FakeModule>(kClsidFakeModule, nullptr);
    automation::Begin();
  }
  void TearDown() override {
    ReleaseObject();
    for (DWORD c : {textCookie_, moduleCookie_})
      if (c) CoRevokeClassObject(c);
    text_ = nullptr;
    CoUninitialize();
    tqv::ui::testing::EndUiScript();
  }
  // Whether DeveloperStatus is "Yes" when the dialog is made.
  virtual bool DeveloperLog() const { return false; }

  template <class T>
  static T* New() {
    T* p = nullptr;
    T::template Create<T>(nullptr, IID_IUnknown, reinterpret_cast<void**>(&p));
    return p;
  }
  template <class T>
  static DWORD Register(REFCLSID clsid, IUnknown* single) {
    auto f = ComPtr<TestFactory<T>>::Adopt(New<TestFactory<T>>());
    f->single = single;
    DWORD cookie = 0;
    EXPECT_EQ(
        CoRegisterClassObject(clsid, f.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
        S_OK);
    return cookie;
  }

  // The session of the test's client object, and the window that borrows it;
  // both are made together, as the object makes them.
  ClientSession& Session() {
    Dialog();
    return *session_;
  }
  // The client object goes: its window, then its session.
  void ReleaseObject() {
    dialog_.reset();
    session_.reset();
  }
  CQmtDialog& Dialog() {
    if (!session_) session_ = std::make_unique<ClientSession>();
    if (!dialog_) dialog_ = std::make_unique<CQmtDialog>(*session_);
    return *dialog_;
  }
  static std::vector<std::string>& Journal() { return ModuleScript::Current().journal; }
  static ModuleScript& Script() { return ModuleScript::Current(); }
  // The journal's entries from position from on.
  static std::vector<std::string> JournalFrom(size_t from) {
    auto& j = Journal();
    return std::vector<std::string>(j.begin() + static_cast<long>(std::min(from, j.size())), j.end());
  }
  // The boxes shown since the script began: "caption|text".
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& s : automation::Transcript())
      if (s.kind == "MessageBox") out.push_back(s.caption + "|" + s.text);
    return out;
  }
  // The developer log's text.
  static std::string LogText() {
    std::string text;
    tqv::fs::ReadFileBytes(CDebug::LogFilePath("qmtclient.log"), text);
    return text;
  }
  std::string ComputerName() { return tqv::text::WideToAnsi(Session().ComputerName()); }

  tqv::testing::FreshMachine machine_;
  ComPtr<FakeTextServer> text_;
  DWORD textCookie_ = 0, moduleCookie_ = 0;
  std::unique_ptr<ClientSession> session_;
  std::unique_ptr<CQmtDialog> dialog_;
};

}  // namespace qmt::testing
