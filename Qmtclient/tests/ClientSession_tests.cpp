// A client session on its own, with no window object: the instance
// operations against recording module objects, and the calls beside an open
// window played by a stand-in that only answers the session's questions.
#include <algorithm>
#include <functional>

#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/tests/client_fixture.h"

namespace {

using namespace qmt::testing;

class ClientSessionTest : public ClientTest {};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The session's questions answered for a window open on one instance; it
// counts what it is told.
struct OpenWindowStandIn : qmt::ClientWindow {
  std::u16string instance = u"T1";
  int staleReads = 0;
  int replaced = 0;
  bool WindowOpen() const override { return true; }
  const std::u16string& WindowInstance() const override { return instance; }
  HWND BoxOwner() const override { return nullptr; }
  void LatestReadStale() override { ++staleReads; }
  void InstanceReplaced() override { ++replaced; }
};

TEST_F(ClientSessionTest, WithoutAWindowObjectTheInstanceOperationsRunAlone) {
  qmt::ClientSession session;
  Script().locations["110"] = "110\nProtection\\Distance\n0\t100\t110\n";
  LONG fields = -1;
  ASSERT_EQ(session.ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"110").Get(), Bstr(u"Fake").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 3);
  const std::string me = tqv::text::WideToAnsi(session.ComputerName());
  EXPECT_TRUE(Contains(Journal(), "2:Open T1 " + me)) << "the local object opens the instance";
  EXPECT_TRUE(Contains(Journal(), "1:Open T1 " + me)) << "and so does the remote one";

  LONG exists = 7;
  Script().exists[5] = 1;
  ASSERT_EQ(session.CheckInstanceExistence(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), &exists), S_OK);
  ASSERT_NE(session.Modules(), nullptr);
  EXPECT_EQ(session.Modules()->count(u"FAKE"), 1u) << "the module list is the session's";
  EXPECT_TRUE(text_->calls.empty()) << "the text server belongs to the window object";
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClientSessionTest, BesideAnOpenWindowItsInstanceIsRefusedAndAnotherLeavesTheRecords) {
  qmt::ClientSession session;
  OpenWindowStandIn window;
  session.SetWindow(&window);
  // The records the window shows.
  session.InstanceInfo().SetInstanceID(u"T1");
  session.ElementInfo().SetElementID(u"110");
  session.SetLastRead(u"110", qmt::kElementOnly);

  struct Case {
    const char* name;
    std::function<HRESULT()> run;
  };
  const Bstr fake(u"Fake"), t1(u"t1"), zpt(u"C:\\Temp\\QMT\\T1.zpt");
  const Case refused[] = {
      {"DeleteInstance", [&] { return session.DeleteInstance(t1.Get(), fake.Get()); }},
      {"Cut", [&] { return session.Cut(t1.Get(), fake.Get()); }},
      {"Paste", [&] { return session.Paste(t1.Get(), fake.Get()); }},
      {"CreateInstance", [&] { return session.CreateInstance(t1.Get(), Bstr(u"x").Get(), fake.Get()); }},
      {"Decompress", [&] { return session.Compress(t1.Get(), fake.Get(), zpt.Get(), 0); }},
  };
  const size_t before = Journal().size();
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(c.run(), qmt::kInstanceInUse);
    EXPECT_EQ(Boxes().back(), "Error|Instance t1 is open in the parameter window.");
  }
  EXPECT_EQ(Journal().size(), before) << "a refused call reaches no module";

  ASSERT_EQ(session.ReadFromTerminal(Bstr(u"T2").Get(), fake.Get(), nullptr, 3), S_OK);
  const std::string me = tqv::text::WideToAnsi(session.ComputerName());
  EXPECT_TRUE(Contains(Journal(), "1:Open T2 " + me)) << "the read ran on objects of its own";
  EXPECT_TRUE(Contains(Journal(), "1:ReadData 1"));
  EXPECT_EQ(window.staleReads, 1) << "the window hears that its latest read is old";
  EXPECT_EQ(session.InstanceInfo().InstanceID(), u"T1");
  EXPECT_EQ(session.ElementInfo().ElementID(), u"110");
  EXPECT_EQ(session.RootStorage(), nullptr) << "the window's root storage (none) is back";
  EXPECT_FALSE(session.BesideWindow());
  session.SetWindow(nullptr);
}

}  // namespace
