// The client program's reading of its command line and its class entries.
#include <gtest/gtest.h>

#include "Qmtclient/ClientRegistration.h"
#include "Qmtclient/qmtclient.h"

namespace {

using tqv::com::ServerSwitch;

// The switch matches with '-' or '/' in front and in any letter case, but only when it ends the
// line. A trailing space, or any argument after it, gives None. "-x-RegServer" still counts
// because only the end of the line is checked, not whole arguments.
TEST(ClientSwitchTest, ASwitchCountsOnlyAsTheLastThingOnTheLine) {
  struct Case {
    const char* line;
    ServerSwitch expected;
  };
  const Case cases[] = {
      {"/opt/tqv/bin/QmtClient -RegServer", ServerSwitch::RegServer},
      {"/opt/tqv/bin/QmtClient /regserver", ServerSwitch::RegServer},
      {"QmtClient -rEgSeRvEr", ServerSwitch::RegServer},
      {"/opt/tqv/bin/QmtClient -UnregServer", ServerSwitch::UnregServer},
      {"C:\\Tqv\\QmtClient.exe /UNREGSERVER", ServerSwitch::UnregServer},
      {"QmtClient /RegServer /x", ServerSwitch::None},
      {"QmtClient -RegServer ", ServerSwitch::None},
      {"QmtClient -Embedding", ServerSwitch::None},
      {"/opt/tqv/bin/QmtClient", ServerSwitch::None},
      {"QmtClient -x-RegServer", ServerSwitch::RegServer},
  };
  for (const Case& c : cases) EXPECT_EQ(qmt::FindClientSwitch(c.line), c.expected) << c.line;
}

// The arguments are joined into one line, so the same end-of-line rule applies: a following "/x"
// cancels the switch.
TEST(ClientSwitchTest, TheArgumentVectorIsReadAsOneLine) {
  const char* regArgs[] = {"/build/bin/QmtClient", "/RegServer"};
  EXPECT_EQ(qmt::FindClientSwitch(2, const_cast<char**>(regArgs)), ServerSwitch::RegServer);
  const char* serveArgs[] = {"/build/bin/QmtClient", "/RegServer", "/x"};
  EXPECT_EQ(qmt::FindClientSwitch(3, const_cast<char**>(serveArgs)), ServerSwitch::None);
}

// The registration names a local server that is programmable, with no threading-model value, and
// with both a type library and an AppID.
TEST(ClientRegistrationTest, NamesTheClassItsProgIdsAppIdAndTypeLibrary) {
  const auto r = qmt::ClientClassRegistration("/build/bin/QmtClient");
  EXPECT_EQ(tqv::com::GuidToString(r.clsid), "{815C21C1-011F-11D3-82BD-0008C7A0B6C4}");
  EXPECT_EQ(r.progId, "QmtClient.QmtClientObj.1");
  EXPECT_EQ(r.versionIndependentProgId, "QmtClient.QmtClientObj");
  EXPECT_EQ(r.description, "QmtClientObj Class");
  EXPECT_TRUE(r.localServer);
  EXPECT_TRUE(r.programmable);
  EXPECT_TRUE(r.threadingModel.empty());
  ASSERT_TRUE(r.typeLib.has_value());
  EXPECT_EQ(tqv::com::GuidToString(*r.typeLib), "{815C21B1-011F-11D3-82BD-0008C7A0B6C4}");
  EXPECT_EQ(r.typeLibHelp, "QmtClient 1.0 Type Library");
  ASSERT_TRUE(r.appId.has_value());
  EXPECT_EQ(tqv::com::GuidToString(*r.appId), "{815C21B2-011F-11D3-82BD-0008C7A0B6C4}");
  EXPECT_EQ(r.appName, "QmtClient");
  EXPECT_EQ(r.exeName, "QmtClient.EXE");
}

}  // namespace
