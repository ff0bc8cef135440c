// The interface compiler on small IDL texts: what it writes and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tools/idlc/generator.h"
#include "tools/idlc/parser.h"

namespace {

// Each test gets a new folder in the temp directory, named with a random number so runs do not
// share files; TearDown deletes it with everything written there.
class IdlcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("idlc_test_" + std::to_string(std::random_device{}()));
    // The "a" subfolder lets texts import each other as "a/<name>.idl", since dir_ is the only
    // include folder the parser is given.
    std::filesystem::create_directories(dir_ / "a");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel) << text; }

  // Always writes the text to a/t.idl and parses it as a top-level file with fresh Symbols. Parse
  // and generate errors come out as exceptions.
  idlc::Output Compile(const std::string& text) {
    Write("a/t.idl", text);
    idlc::Symbols symbols;
    idlc::Parser parser(symbols, {dir_.string()});
    idlc::File file = parser.ParseFile("a/t.idl", false);
    return idlc::Generate(file, symbols);
  }

  // Gives the exception's message, or "" when the text compiles, so a case that compiles also
  // fails its check.
  std::string Error(const std::string& text) {
    try {
      Compile(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  std::filesystem::path dir_;
};

// Slots start after IDispatch's seven methods: get_Size is 7, put_Size 8, Names 9, Cells 10.
// Size's get and put share dispid 7 and differ only in invoke kind.
TEST_F(IdlcTest, DualInterfaceGivesInterfaceTableProxyAndStub) {
  auto out = Compile(R"(
    [object, uuid(11111111-2222-3333-4444-555555555555), dual, helpstring("IThing")]
    interface IThing : IDispatch {
      [id(7), propget, helpstring("property Size")] HRESULT Size([out, retval] long* pVal);
      [id(7), propput] HRESULT Size([in] long newVal);
      [id(8)] HRESULT Names([in] BSTR filter, [in, out] BSTR* last, [out, retval] VARIANT* list);
      HRESULT Cells(SAFEARRAY(BSTR) cells);
    };
    [uuid(11111111-2222-3333-4444-555555555556), version(1.0)] library ThingLib {
      [uuid(11111111-2222-3333-4444-555555555557)] coclass Thing { [default] interface IThing; };
    };)");
  for (const char* expected :
       {"inline constexpr IID IID_IThing = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};",
        "struct IThing : IDispatch {", "virtual HRESULT get_Size(LONG* pVal) = 0;",
        "virtual HRESULT put_Size(LONG newVal) = 0;",
        "virtual HRESULT Names(BSTR filter, BSTR* last, VARIANT* list) = 0;",
        "virtual HRESULT Cells(SAFEARRAY* cells) = 0;", "inline constexpr CLSID CLSID_Thing",
        "inline constexpr GUID LIBID_ThingLib", "TQV_INTERFACE_TRAITS(IThing, IDispatch, IID_IThing);"})
    EXPECT_NE(out.header.find(expected), std::string::npos) << expected << "\n" << out.header;
  // Cells has no id attribute, so its dispid is 0x60020000 (1610743808) plus its position 3, which
  // gives 1610743811.
  for (const char* expected :
       {"{\"Size\", 7, tqv::com::InvokeKind::PropertyGet", "{\"Size\", 7, tqv::com::InvokeKind::PropertyPut",
        "{\"last\", VT_BSTR, tqv::com::ParamDir::InOut}", "{\"cells\", VARTYPE(VT_ARRAY | VT_BSTR), tqv::com::ParamDir::In}",
        "tqv::com::rpc::Call call(*this, IID_IThing, 7);",  // first slot after IDispatch
        "case 10: {  // Cells", "class Proxy_IThing final : public tqv::com::rpc::Proxy<tqv::com::DispatchImpl<IThing>>",
        "{\"Cells\", 1610743811,"})  // no id: 0x60020000 + its position
    EXPECT_NE(out.source.find(expected), std::string::npos) << expected << "\n" << out.source;
}

// base.idl is written before Compile so that the import can be found. IBase derives from IUnknown,
// so its One takes slot 3.
TEST_F(IdlcTest, ImportsBasesAndDispinterfaces) {
  Write("a/base.idl", R"(
    [object, uuid(11111111-2222-3333-4444-000000000001)] interface IBase : IUnknown { HRESULT One([in] long x); };)");
  auto out = Compile(R"(
    import "a/base.idl";
    [object, uuid(11111111-2222-3333-4444-000000000002)] interface IDerived : IBase { HRESULT Two([out] IBase** other); };
    [uuid(11111111-2222-3333-4444-000000000003)] dispinterface _Events {
      properties: [id(1)] long Count;
      methods: [id(2)] void Changed([in] BSTR what);
    };)");
  EXPECT_NE(out.header.find("#include \"a/base.h\""), std::string::npos);
  EXPECT_NE(out.header.find("struct IDerived : IBase {"), std::string::npos);
  EXPECT_NE(out.header.find("inline constexpr IID DIID__Events"), std::string::npos);
  EXPECT_NE(out.header.find("static HRESULT Changed(IDispatch* sink, BSTR what);"), std::string::npos);
  EXPECT_NE(out.header.find("virtual HRESULT get_Count(LONG* pVal) = 0;"), std::string::npos);
  // The derived proxy carries the base's method at slot 3 and its own at 4.
  EXPECT_NE(out.source.find("tqv::com::rpc::Call call(*this, IID_IDerived, 3);"), std::string::npos) << out.source;
  EXPECT_NE(out.source.find("tqv::com::rpc::Call call(*this, IID_IDerived, 4);"), std::string::npos);
  EXPECT_EQ(out.source.find("Proxy_IBase"), std::string::npos) << "imported interfaces are not generated again";
}

// Only a fragment of each message is matched, so the wording around it can change freely.
TEST_F(IdlcTest, RefusesWhatItCannotMarshal) {
  struct Case {
    const char* name;
    const char* idl;
    const char* message;
  };
  const Case cases[] = {
      {"no uuid", "[object] interface I : IUnknown { HRESULT F(); };", "has no uuid"},
      {"unknown type", "[object, uuid(11111111-2222-3333-4444-555555555555)] interface I : IUnknown { HRESULT F([in] Foo x); };",
       "unknown type Foo"},
      {"out without pointer",
       "[object, uuid(11111111-2222-3333-4444-555555555555)] interface I : IUnknown { HRESULT F([out] long x); };",
       "must be a pointer"},
      {"not HRESULT", "[object, uuid(11111111-2222-3333-4444-555555555555)] interface I : IUnknown { long F(); };",
       "must return HRESULT"},
      {"non-automation type in dual",
       "[object, dual, uuid(11111111-2222-3333-4444-555555555555)] interface I : IDispatch { HRESULT F([in] HGLOBAL h); };",
       "not an automation type"},
      {"bad uuid", "[object, uuid(1111-2222)] interface I : IUnknown { HRESULT F(); };", "bad uuid"},
      {"array parameter",
       "[object, uuid(11111111-2222-3333-4444-555555555555)] interface I : IUnknown { HRESULT F([in] long x[4]); };",
       "array parameters"},
      {"missing brace", "[object, uuid(11111111-2222-3333-4444-555555555555)] interface I : IUnknown { HRESULT F();",
       "expected"},
  };
  // The second Error call runs only when the check fails, to put the actual message in the failure
  // output.
  for (const auto& c : cases) EXPECT_NE(Error(c.idl).find(c.message), std::string::npos) << c.name << ": " << Error(c.idl);
}

}  // namespace
