// The registration described from a library's and a class's name: what
// follows from the two names, and what each call changes.
#include <gtest/gtest.h>

#include "platform/com/registration.h"

namespace {

using tqv::com::ClassRegistration;
using tqv::com::DescribeClass;

// Three distinct GUIDs, so a registration that put one in another's place fails the comparisons.
constexpr CLSID kClsid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr GUID kLibid = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};
constexpr GUID kAppId = {0xBBBBBBBB, 0xCCCC, 0xDDDD, {0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// With a libid given, every text comes from "Lib" and "Widget": the description adds " Class", the
// ProgID adds ".1" to the version-independent "Lib.Widget", and the help text joins the library
// name, version "1.0" and " Type Library".
TEST(ClassDescription, NamesFollowFromTheLibraryAndTheClass) {
  const ClassRegistration r = DescribeClass("Lib", "Widget", kClsid, kLibid);
  EXPECT_EQ(r.clsid, kClsid);
  EXPECT_EQ(r.description, "Widget Class");
  EXPECT_EQ(r.progId, "Lib.Widget.1");
  EXPECT_EQ(r.versionIndependentProgId, "Lib.Widget");
  ASSERT_TRUE(r.typeLib.has_value());
  EXPECT_EQ(*r.typeLib, kLibid);
  EXPECT_EQ(r.typeLibVersion, "1.0");
  EXPECT_EQ(r.typeLibHelp, "Lib 1.0 Type Library");
  // Nothing else is assumed.
  EXPECT_FALSE(r.localServer);
  EXPECT_EQ(r.threadingModel, "");
  EXPECT_FALSE(r.programmable);
  EXPECT_EQ(r.serverPath, "");
  EXPECT_FALSE(r.appId.has_value());
  EXPECT_EQ(r.appName, "");
  EXPECT_EQ(r.exeName, "");
}

// Help text needs a type library: without a libid, TypeLibHelp leaves typeLibHelp empty.
TEST(ClassDescription, WithoutTypeLibraryHasNoHelpText) {
  const ClassRegistration r = DescribeClass("Lib", "Widget", kClsid).TypeLibHelp("ignored");
  EXPECT_FALSE(r.typeLib.has_value());
  EXPECT_EQ(r.typeLibHelp, "");
}

TEST(ClassDescription, ServerKindPathAndAppId) {
  // The two server kinds exclude each other and the last call decides, so LocalServer after Inproc
  // drops the threading model.
  const ClassRegistration local =
      DescribeClass("Lib", "Widget", kClsid).Inproc("Apartment").LocalServer().Programmable().ServerPath("C:\\W.exe");
  EXPECT_TRUE(local.localServer);
  EXPECT_EQ(local.threadingModel, "");  // a program has no threading model
  EXPECT_TRUE(local.programmable);
  EXPECT_EQ(local.serverPath, "C:\\W.exe");

  // Here Inproc comes last, so the local-server flag is cleared and the threading model kept.
  const ClassRegistration inproc = DescribeClass("Lib", "Widget", kClsid).LocalServer().Inproc("Both");
  EXPECT_FALSE(inproc.localServer);
  EXPECT_EQ(inproc.threadingModel, "Both");

  // An AppId also names the application after the library, "Lib", and its program "Lib.EXE".
  const ClassRegistration app = DescribeClass("Lib", "Widget", kClsid).AppId(kAppId);
  ASSERT_TRUE(app.appId.has_value());
  EXPECT_EQ(*app.appId, kAppId);
  EXPECT_EQ(app.appName, "Lib");
  EXPECT_EQ(app.exeName, "Lib.EXE");
}

// The texts set by a call win over the ones that follow from the names, in
// whichever order the calls come.
TEST(ClassDescription, TextsSetByCallsWinInAnyOrder) {
  // Each case pairs a built registration with the four texts it must hold, and a label for failure
  // output.
  struct Case {
    const char* what;
    ClassRegistration r;
    const char* description;
    const char* progId;
    const char* versionIndependent;
    const char* help;
  };
  // Unversioned makes the ProgID "Lib.Widget" and empties the version-independent one, while the
  // derived help text stays; an explicit description survives Unversioned whether it comes before
  // or after it.
  const Case cases[] = {
      {"unversioned", DescribeClass("Lib", "Widget", kClsid, kLibid).Unversioned(), "Lib.Widget", "Lib.Widget", "",
       "Lib 1.0 Type Library"},
      {"description first", DescribeClass("Lib", "Widget", kClsid).Description("A widget").Unversioned(), "A widget",
       "Lib.Widget", "", ""},
      {"description last", DescribeClass("Lib", "Widget", kClsid).Unversioned().Description("A widget"), "A widget",
       "Lib.Widget", "", ""},
      {"help", DescribeClass("Lib", "Widget", kClsid, kLibid).TypeLibHelp("Widgets"), "Widget Class", "Lib.Widget.1",
       "Lib.Widget", "Widgets"},
  };
  for (const Case& c : cases) {
    // Adds the case's label to any failure reported in this iteration.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.r.description, c.description);
    EXPECT_EQ(c.r.progId, c.progId);
    EXPECT_EQ(c.r.versionIndependentProgId, c.versionIndependent);
    EXPECT_EQ(c.r.typeLibHelp, c.help);
  }
}

}  // namespace
