// The zip control as its callers use it: created by ProgID from the
// registered in-process server library and driven by dispatch ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/zipcontrol/tests/tool_runner.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"

namespace fsys = std::filesystem;

namespace {

class ZipControlObject : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    dir_ = machine_.root() / "work";
    fsys::create_directories(dir_ / "src");
    fsys::create_directories(dir_ / "out");
    std::ofstream(dir_ / "src" / "Dist.cfg") << "cfg";
    std::ofstream(dir_ / "src" / "Dist.dat") << "dat";
  }
  void TearDown() override {
    obj_ = nullptr;
    CoUninitialize();
  }
  void Create() {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(tqv::text::AnsiToWide(tqv::zipcontrol::kProgId).c_str(), &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_PolarZIP);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, obj_.PutVoid()), S_OK);
  }
  HRESULT Put(DISPID id, tqv::com::Variant value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p;
    p.rgvarg = &value;
    p.rgdispidNamedArgs = &named;
    p.cArgs = p.cNamedArgs = 1;
    return obj_->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
  }
  std::u16string Get(DISPID id) {
    DISPPARAMS p;
    tqv::com::Variant r;
    EXPECT_EQ(obj_->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET, &p, &r, nullptr, nullptr), S_OK);
    return r.ToWide();
  }
  HRESULT Call(DISPID id, std::string* description = nullptr) {
    DISPPARAMS p;
    EXCEPINFO e;
    HRESULT hr = obj_->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &p, nullptr, &e, nullptr);
    if (description && e.bstrDescription) *description = tqv::com::Bstr::Copy(e.bstrDescription).Ansi();
    ClearExcepInfo(&e);
    return hr;
  }
  std::string Native(const char* name) { return (dir_ / name).string(); }

  fsys::path dir_;
  tqv::com::ComPtr<IDispatch> obj_;
};

TEST_F(ZipControlObject, ZipAndUnzipByDispatchIdThroughTheRegisteredServer) {
  ASSERT_EQ(tqv::zipcontrol::RegisterZipControl((tqv::testing::BuildBin() / tqv::zipcontrol::kServerLibrary).string()),
            S_OK);
  Create();
  ASSERT_TRUE(obj_);
  EXPECT_EQ(Put(1005, tqv::com::Variant::Bool(true)), S_OK);
  EXPECT_EQ(Put(1016, tqv::com::Variant::StrAnsi(Native("a.zip"))), S_OK);
  EXPECT_EQ(Put(1115, tqv::com::Variant::StrAnsi("*.*")), S_OK);
  EXPECT_EQ(Put(1014, tqv::com::Variant::StrAnsi(Native("src"))), S_OK);
  EXPECT_EQ(Put(1015, tqv::com::Variant::StrAnsi(Native("tmp"))), S_OK);
  EXPECT_EQ(Put(1004, tqv::com::Variant::Bool(true)), S_OK);
  EXPECT_EQ(Get(1016), tqv::text::AnsiToWide(Native("a.zip")));
  EXPECT_EQ(Call(2000), S_OK);
  EXPECT_EQ(zipcontrol_testing::RunTool({"unzip", "-tq", "a.zip"}, dir_), 0);

  EXPECT_EQ(Put(1010, tqv::com::Variant::StrAnsi(Native("out"))), S_OK);
  EXPECT_EQ(Call(2005), S_OK);
  EXPECT_TRUE(fsys::exists(dir_ / "out" / "Dist.cfg"));
  EXPECT_TRUE(fsys::exists(dir_ / "out" / "Dist.dat"));
}

TEST_F(ZipControlObject, TheMachineSetUpRegistersTheControl) {
  ASSERT_EQ(zipcontrol_testing::RunTool(
                {(tqv::testing::BuildBin() / "tqv-setup").string(), "--machine", machine_.root().string()}, dir_),
            0);
  Create();
  ASSERT_TRUE(obj_);
  EXPECT_EQ(Put(1016, tqv::com::Variant::StrAnsi(Native("a.zip"))), S_OK);
  EXPECT_EQ(Put(1014, tqv::com::Variant::StrAnsi(Native("src"))), S_OK);
  EXPECT_EQ(Call(2000), S_OK);
  EXPECT_EQ(zipcontrol_testing::RunTool({"unzip", "-tq", "a.zip"}, dir_), 0);
}

TEST_F(ZipControlObject, AFailingUnzipRaisesItsReason) {
  tqv::com::ComPtr<IClassFactory> f = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::zipcontrol::NewZipControlFactory());
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, obj_.PutVoid()), S_OK);
  ASSERT_EQ(zipcontrol_testing::PythonZip(dir_ / "bad.zip", {{"../evil", "x"}}), 0);
  Put(1016, tqv::com::Variant::StrAnsi(Native("bad.zip")));
  Put(1010, tqv::com::Variant::StrAnsi(Native("out")));
  std::string why;
  EXPECT_EQ(Call(2005, &why), DISP_E_EXCEPTION);
  EXPECT_NE(why.find("../evil"), std::string::npos) << why;
  EXPECT_FALSE(fsys::exists(dir_ / "evil"));
  // An unknown dispatch id is refused.
  EXPECT_EQ(Call(2001), DISP_E_MEMBERNOTFOUND);
}

}  // namespace
