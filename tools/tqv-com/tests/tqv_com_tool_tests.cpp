/*
 * Calls tqv-com's Run in-process and checks its exit codes and its exact output and error text.
 * ComToolTest registers the TestCalc class of a test server library on a fresh machine before each
 * test. DualInterfaceTest and StaleDataTest instead register, for one test at a time, an
 * in-process factory for an object defined in this file. RunTool collects out and err as strings.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/base/error_text.h"
#include "platform/com/registration.h"
#include "platform/fs/files.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/testing/fresh_machine.h"
#include "tools/tqv-com/com_command.h"

namespace {

// TestCalc of the test server library.
tqv::com::ClassRegistration TestCalcRegistration() {
  tqv::com::ClassRegistration r;
  r.clsid = *tqv::com::ParseGuid("{6A1E0C15-3B52-4C8E-9D0A-2F51A7C3E401}");
  r.description = "TestCalc Class";
  r.progId = "ComTest.TestCalc.1";
  r.versionIndependentProgId = "ComTest.TestCalc";
  // The server library is taken from the folder the test programs are built into.
  r.serverPath = (tqv::testing::TestProgramsDir() / "libtqv_com_test_server.so").string();
  r.threadingModel = "Apartment";
  return r;
}

struct Result {
  int code;
  std::string out;
  std::string err;
};

// Returns the exit code together with everything written to out and err.
Result RunTool(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = tqv::comtool::Run(args, out, err);
  return {code, out.str(), err.str()};
}

class ComToolTest : public tqv::testing::MachineTest {
 protected:
  // If registration fails, ASSERT_EQ in SetUp stops the test before any command runs.
  void SetUp() override { ASSERT_EQ(tqv::com::RegisterServerClass(TestCalcRegistration()), S_OK); }
};

TEST_F(ComToolTest, CreatesByProgIdAndCallsMethodsAndProperties) {
  // "get name" in lowercase still finds the property, and the result line repeats the name as
  // typed. Divide's third argument is the plain value 0 instead of "@".
  auto r = RunTool({"create", "ComTest.TestCalc", "call", "Add", "40", "2", "get", "Name", "put", "Name",
                    "\"renamed\"", "get", "name", "call", "Split", "a,b", "call", "Divide", "7", "2", "0"});
  EXPECT_EQ(r.code, 1) << r.out << r.err;  // a value in place of Divide's [out] argument is refused
  EXPECT_NE(r.out.find("Add = 42\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Name = \"calc\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Name set\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("name = \"renamed\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Split = [\"a\", \"b\"]\n"), std::string::npos) << r.out;
  // 0x80020005 is DISP_E_TYPEMISMATCH, which the tool gets from the call to Divide with a value in
  // the [out] position.
  EXPECT_NE(r.err.find("Divide failed: 0x80020005"), std::string::npos) << r.err;
}

// Lists go in as arrays of texts, [out] and [in, out] arguments as "@" and
// "@value", and what comes back through them is printed.
TEST_F(ComToolTest, ListsAndByReferenceArguments) {
  // Divide 7 2 @ returns False and 3.5 through its third argument. The first list has 3 items
  // because "c,d" keeps its comma, and [] has none. @9 enters as 9 and comes back as 0.25.
  auto r = RunTool({"create", "ComTest.TestCalc", "call", "Divide", "7", "2", "@", "call", "CountCells",
                    "[a, b, \"c,d\"]", "call", "CountCells", "[]", "call", "Divide", "1", "4", "@9"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Divide = False\n  [3] = 3.5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CountCells = 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CountCells = 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Divide = False\n  [3] = 0.25\n"), std::string::npos) << r.out;
}

TEST_F(ComToolTest, PrintsErrorInformation) {
  // The class is named by its braced CLSID. "it broke" stays one text argument because it has a
  // blank, and it comes back as the description.
  auto r = RunTool({"create", "{6A1E0C15-3B52-4C8E-9D0A-2F51A7C3E401}", "call", "Fail", "it broke", "call", "Add",
                    "1", "1"});
  EXPECT_EQ(r.code, 1);
  // The expected text has no parenthesized system message after the code, and it shows the source
  // and description the member raised.
  EXPECT_EQ(r.err, "Fail failed: 0x80040001\n  source: ComTest.TestCalc.1\n  description: it broke\n");
  EXPECT_EQ(r.out.find("Add"), std::string::npos) << "stops at the first failure";
}

TEST_F(ComToolTest, DumpsDataAndStorageTrees) {
  // The data comes back as a storage whose Element/Info stream holds the name as a counted string:
  // the 4-byte count plus 10 bytes for "tree" and its terminator gives 14 bytes.
  auto r = RunTool({"create", "ComTest.TestCalc", "put", "Name", "tree", "data", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("data 1 = storage\n  Element/\n    Info (14 bytes) \"tree\"\n"), std::string::npos) << r.out;
  // The object refuses format 2, and the tool reports the code with exit 1.
  auto bad = RunTool({"create", "ComTest.TestCalc", "data", "2"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("data 2 failed: 0x80040064"), std::string::npos) << bad.err;

  const std::string file = (machine_.driveC() / "tree.stg").string();
  {
    std::u16string wide(file.begin(), file.end());
    IStorage* root = nullptr;
    ASSERT_EQ(StgCreateDocfile(wide.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
    IStorage* sub = nullptr;
    ASSERT_EQ(root->CreateStorage(u"Sub", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(sub->CreateStream(u"Raw", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream), S_OK);
    ULONG written = 0;
    // Three raw bytes with no count are too short to read as text, so the dump shows only their
    // size.
    stream->Write("abc", 3, &written);
    stream->Release();
    sub->Release();
    root->Release();
  }
  auto dump = RunTool({"storage", file});
  EXPECT_EQ(dump.code, 0) << dump.err;
  EXPECT_EQ(dump.out, file + "\n  Sub/\n    Raw (3 bytes)\n");
  // A file that cannot be opened ends the storage command with 1.
  EXPECT_EQ(RunTool({"storage", file + ".missing"}).code, 1);
}

// A storage of the file that cannot be opened (its name, written by another
// program, holds a character names may not have) leaves the tree unlisted:
// the dump says so and the run fails instead of ending as if it were whole.
TEST_F(ComToolTest, AStorageThatCannotBeListedFailsTheDump) {
  const std::string file = (machine_.driveC() / "bad-name.stg").string();
  {
    std::u16string wide(file.begin(), file.end());
    tqv::com::ComPtr<IStorage> root, sub;
    tqv::com::ComPtr<IStream> stream;
    const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    ASSERT_EQ(StgCreateDocfile(wide.c_str(), mode, 0, root.Put()), S_OK);
    ASSERT_EQ(root->CreateStorage(u"Sub", mode, 0, 0, sub.Put()), S_OK);
    // The storages and the stream are released when this scope closes, before the file is read
    // back as bytes.
    ASSERT_EQ(sub->CreateStream(u"Raw", mode, 0, 0, stream.Put()), S_OK);
  }
  std::string bytes;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(file, bytes));
  // "Sub" in UTF-16LE with its two-byte terminator, as it is stored among the file's element
  // names.
  const std::string name("S\0u\0b\0\0\0", 8);
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  // Offset 4 is the third UTF-16 unit, so "Sub" becomes "Su!"; enumeration still reports the
  // element, but opening it fails with 0x80030002.
  bytes[at + 4] = '!';  // "Su!"
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(file, bytes));

  auto dump = RunTool({"storage", file});
  EXPECT_EQ(dump.code, 1) << dump.out;
  // The parent's listing goes on after the failure, and the failed child shows one level deeper
  // than its name.
  EXPECT_EQ(dump.out, file + "\n  Su!/\n    (cannot list)\n");
  EXPECT_EQ(dump.err, "list Su! failed: 0x80030002 (" + tqv::base::SystemMessageText(0x80030002) + ")\n") << dump.err;
}

TEST_F(ComToolTest, UnknownClassAndUsage) {
  auto r = RunTool({"create", "No.Such.Class"});
  EXPECT_EQ(r.code, 1);
  // 0x800401F3 is CO_E_CLASSSTRING, returned for a ProgID that is not registered.
  EXPECT_NE(r.err.find("0x800401F3"), std::string::npos) << r.err;
  EXPECT_EQ(RunTool({}).code, 2);
  auto help = RunTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: tqv-com create"), std::string::npos);
  // "jump" is not a command word, so the run is a usage error.
  EXPECT_EQ(RunTool({"create", "ComTest.TestCalc", "jump"}).code, 2);
  auto unknown = RunTool({"create", "ComTest.TestCalc", "call", "Nope"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("Nope failed: 0x80020006 (Unknown name.)"), std::string::npos) << unknown.err;
  auto missing = RunTool({"create", "No.Such.Class", "--local"});
  // The class lookup fails before creation, so --local makes no difference to this error.
  EXPECT_NE(missing.err.find("0x800401F3 (Invalid class string)"), std::string::npos) << missing.err;
}

}  // namespace

namespace {

// An object with two dual interfaces; its IDispatch answers for the first.
class TwoDuals : public tqv::com::Object<tqv::com::DispatchImpl<ICommunicationSetup>, tqv::com::DispatchImpl<IQmdDebug>> {
 public:
  // Static so the test can read what the last call received after RunTool has released the object
  // it created.
  static inline long lastMode = 0;
  static inline std::string lastInstance;
  HRESULT ShowDialog(BSTR id) override {
    lastInstance = tqv::com::Bstr::Copy(id).Ansi();
    return S_OK;
  }
  HRESULT put_DebugMode(LONG mode) override {
    lastMode = mode;
    return S_OK;
  }
};

// {0B6C2F77-91D4-4E0B-8C3A-6F5D2E1A9B10}
constexpr CLSID kTwoDuals = {0x0B6C2F77, 0x91D4, 0x4E0B, {0x8C, 0x3A, 0x6F, 0x5D, 0x2E, 0x1A, 0x9B, 0x10}};

class DualInterfaceTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    // Run initializes COM again on the same thread; the calls are counted, so the factory stays
    // registered until TearDown.
    CoInitialize(nullptr);
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<TwoDuals>());
    cookie_ = tqv::com::RegisterInProcessFactory(kTwoDuals, factory.Get());
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  DWORD cookie_ = 0;
};

TEST_F(DualInterfaceTest, UseSendsTheFollowingCallsToANamedDualInterface) {
  const std::string clsid = tqv::com::GuidToString(kTwoDuals);
  auto plain = RunTool({"create", clsid, "--inproc", "put", "DebugMode", "5"});
  // Through the default IDispatch, put DebugMode reaches only the first interface, so it fails.
  EXPECT_EQ(plain.code, 1) << "the object's IDispatch answers for its first interface only";

  auto r = RunTool({"create", clsid, "--inproc", "call", "ShowDialog", "T1", "use", "IQmdDebug", "put", "DebugMode",
                    "5", "use", "{c4916350-7fae-11d3-82e5-0008c7a0b6c4}", "call", "ShowDialog", "T2"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Skips the first line, "created ...", and compares the rest exactly. The braced id switches
  // back to the interface that has ShowDialog.
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
            "ShowDialog done\nusing IQmdDebug\nDebugMode set\nusing {c4916350-7fae-11d3-82e5-0008c7a0b6c4}\n"
            "ShowDialog done\n");
  EXPECT_EQ(TwoDuals::lastMode, 5);
  EXPECT_EQ(TwoDuals::lastInstance, "T2");
}

TEST_F(DualInterfaceTest, UseRefusesUnknownNamesAndInterfacesTheObjectLacks) {
  const std::string clsid = tqv::com::GuidToString(kTwoDuals);
  // The unknown name stops the run with 2 before ShowDialog is called.
  auto unknown = RunTool({"create", clsid, "--inproc", "use", "IUnheardOf", "call", "ShowDialog", "T1"});
  EXPECT_EQ(unknown.code, 2);
  EXPECT_NE(unknown.err.find("IUnheardOf is not a dual interface tqv-com knows"), std::string::npos) << unknown.err;
  auto lacking = RunTool({"create", clsid, "--inproc", "use", "IQmtRun", "get", "CommSetup"});
  EXPECT_EQ(lacking.code, 1);
  // The object answers QueryInterface for IQmtRun with E_NOINTERFACE, 0x80004002, so the run fails
  // with 1.
  EXPECT_NE(lacking.err.find("use IQmtRun failed: 0x80004002"), std::string::npos) << lacking.err;
}

}  // namespace

namespace {

// An object whose data is a storage that was taken away from its file (its
// element destroyed): it can no longer be listed.
class StaleData : public tqv::com::Object<tqv::com::DispatchImpl<IQmdDebug>, IDataObject> {
 public:
  HRESULT put_DebugMode(LONG) override { return S_OK; }
  // Builds a storage in memory, creates the child "Gone", destroys that element while keeping the
  // pointer to it, and hands the pointer out, so any listing of it fails. The format is ignored.
  HRESULT GetData(FORMATETC*, STGMEDIUM* medium) override {
    tqv::com::ComPtr<ILockBytes> bytes;
    tqv::com::ComPtr<IStorage> root, gone;
    const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
    if (SUCCEEDED(hr)) hr = StgCreateDocfileOnILockBytes(bytes.Get(), mode, 0, root.Put());
    if (SUCCEEDED(hr)) hr = root->CreateStorage(u"Gone", mode, 0, 0, gone.Put());
    if (SUCCEEDED(hr)) hr = root->DestroyElement(u"Gone");
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_ISTORAGE;
    // Detach hands the reference to the medium, and the tool frees it with ReleaseStgMedium; a
    // null pUnkForRelease means no separate owner has to be told.
    medium->pstg = gone.Detach();
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// {5E0A3C21-7B44-4F19-A2D6-0C8E91B3F4A7}
constexpr CLSID kStaleData = {0x5E0A3C21, 0x7B44, 0x4F19, {0xA2, 0xD6, 0x0C, 0x8E, 0x91, 0xB3, 0xF4, 0xA7}};

class StaleDataTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<StaleData>());
    cookie_ = tqv::com::RegisterInProcessFactory(kStaleData, factory.Get());
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  DWORD cookie_ = 0;
};

TEST_F(StaleDataTest, DataWhoseStorageCannotBeListedFailsTheRun) {
  auto r = RunTool({"create", tqv::com::GuidToString(kStaleData), "--inproc", "data", "1"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "data 1 = storage\n  (cannot list)\n");
  // rfind at position 0 checks only that err starts with this text. "/" names the root, and
  // 0x80030102 is STG_E_REVERTED, returned for the destroyed storage.
  EXPECT_EQ(r.err.rfind("list / failed: 0x80030102", 0), 0u) << r.err;
}

}  // namespace
