// A client session on its own, with no window object: the instance
// operations and the templates against recording module objects, the
// language instances are made and opened with, and the calls beside an open
// window played by a stand-in that only answers the session's questions.
#include <algorithm>
#include <functional>

#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/tests/client_fixture.h"

namespace {

using namespace qmt::testing;

// Needs nothing beyond the client fixture; the session under test is made in each test.
class ClientSessionTest : public ClientTest {};

// The session's questions answered for a window open on one instance; it
// counts what it is told.
struct OpenWindowStandIn : qmt::ClientWindow {
  std::u16string instance = u"T1";
  int staleReads = 0;
  int replaced = 0;
  bool WindowOpen() const override { return true; }
  const std::u16string& WindowInstance() const override { return instance; }
  // Null, so the session's message boxes have no owner window.
  HWND BoxOwner() const override { return nullptr; }
  // Counts how often the session reports that the window's latest read is out of date.
  void LatestReadStale() override { ++staleReads; }
  void InstanceReplaced() override { ++replaced; }
};

// Without SetWindow, the session opens the module objects itself and talks to no text server.
TEST_F(ClientSessionTest, WithoutAWindowObjectTheInstanceOperationsRunAlone) {
  qmt::ClientSession session;
  // The scripted entry for element 110 lists three tab-separated fields ("0", "100" and "110"),
  // which is why the count expected is 3.
  Script().locations["110"] = "110\nProtection\\Distance\n0\t100\t110\n";
  LONG fields = -1;
  ASSERT_EQ(session.ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"110").Get(), Bstr(u"Fake").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 3);
  const std::string me = tqv::text::WideToAnsi(session.ComputerName());
  // Object 2 is the local module object and object 1 the remote one. Each one logs its Open
  // together with this computer's name.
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
  // These records are what the test later expects to be restored after a read of another instance.
  session.SetLastRead(u"110", qmt::kElementOnly);

  struct Case {
    const char* name;
    std::function<HRESULT()> run;
  };
  // The calls pass "t1" while the window shows "T1", and they are still refused, so the match
  // ignores case. The message repeats the caller's spelling.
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
    // Each refusal shows an error box, which is answered in advance.
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(c.run(), qmt::kInstanceInUse);
    EXPECT_EQ(Boxes().back(), "Error|Instance t1 is open in the parameter window.");
  }
  EXPECT_EQ(Journal().size(), before) << "a refused call reaches no module";

  // T2 is not the window's instance, so the read runs, with a null user and access level 3.
  ASSERT_EQ(session.ReadFromTerminal(Bstr(u"T2").Get(), fake.Get(), nullptr, 3), S_OK);
  const std::string me = tqv::text::WideToAnsi(session.ComputerName());
  EXPECT_TRUE(Contains(Journal(), "1:Open T2 " + me)) << "the read ran on objects of its own";
  EXPECT_TRUE(Contains(Journal(), "1:ReadData 1"));
  EXPECT_EQ(window.staleReads, 1) << "the window hears that its latest read is old";
  EXPECT_EQ(session.InstanceInfo().InstanceID(), u"T1");
  EXPECT_EQ(session.ElementInfo().ElementID(), u"110");
  EXPECT_EQ(session.RootStorage(), nullptr) << "the window's root storage (none) is back";
  EXPECT_EQ(session.Remote().run.Get(), nullptr) << "and so are its module objects (none)";
  EXPECT_EQ(session.LastReadId(), u"110") << "and its latest read";
  EXPECT_EQ(session.LastReadAmount(), qmt::kElementOnly);
  // After the read, the session is no longer working beside the window.
  EXPECT_FALSE(session.BesideWindow());
  session.SetWindow(nullptr);
}

TEST_F(ClientSessionTest, ATemplateNamedByACallerIsAppliedOrStoredWithoutAWindowObject) {
  qmt::ClientSession session;
  Script().templates = {"Line 2\tLong line\t", "Line 1\tBasic\t"};
  const Bstr t1(u"T1"), fake(u"Fake");
  struct Case {
    const char* name;
    const char16_t* template_;
    const char16_t* description;
    LONG open;
    const char* selection;
    std::string id;
    const char* text;
  };
  const Case cases[] = {
      {"apply an entry", u"Line 1", nullptr, 1, "1:SelectData 96 T1 0", "1", "Line 1\tBasic\t"},
      {"store over an entry", u"Line 2", u"Longer", 0, "1:SelectData 160 T1 0", "0", "Line 2\tLonger\t"},
      {"store a new one", u"Line 3", nullptr, 0, "1:SelectData 160 T1 0", "-1", "Line 3\t\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal().clear();
    // Resets the scripted creation count so each case starts the same way.
    Script().created = 0;
    const Bstr description = c.description ? Bstr(c.description) : Bstr();
    ASSERT_EQ(session.Template(t1.Get(), fake.Get(), Bstr(c.template_).Get(), description.Get(), c.open), 1);
    EXPECT_TRUE(Contains(Journal(), c.selection)) << "the library of the instance just opened";
    EXPECT_EQ(Script().receivedContains, c.id + "\n");
    EXPECT_EQ(Script().received[c.id], c.text);
  }
  EXPECT_TRUE(Boxes().empty());

  automation::AnswerMessageBox(IDOK);
  Script().receivedContains.clear();
  // A name not in the library, with open set, gives E_INVALIDARG and an error box, and nothing is
  // handed over.
  EXPECT_EQ(session.Template(t1.Get(), fake.Get(), Bstr(u"Line 9").Get(), nullptr, 1), E_INVALIDARG);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Template Line 9 is not in the template library."});
  EXPECT_EQ(Script().receivedContains, "") << "nothing is handed over";
  EXPECT_TRUE(text_->calls.empty()) << "no text server: the dialogs are the window's";
}

TEST_F(ClientSessionTest, InstancesAreMadeAndOpenedInTheLanguageGivenToTheSession) {
  const Bstr t3(u"T3"), name(u"Terminal 3"), fake(u"Fake");
  {
    qmt::ClientSession session;
    // The language is set before CreateInstance. Both module objects make the instance in "de",
    // and the objects opened later (3 and 4) are given "de" too.
    session.SetLanguage(Bstr(u"de"));
    ASSERT_EQ(session.CreateInstance(t3.Get(), name.Get(), fake.Get()), S_OK);
    EXPECT_TRUE(Contains(Journal(), "1:CreateInstance T3 Terminal 3 Fake de"));
    EXPECT_TRUE(Contains(Journal(), "2:CreateInstance T3 Terminal 3 Fake de"));
    LONG fields = 0;
    ASSERT_EQ(session.ElementHasParameters(t3.Get(), Bstr(u"110").Get(), fake.Get(), &fields), S_OK);
    EXPECT_TRUE(Contains(Journal(), "3:Language de"));
    EXPECT_TRUE(Contains(Journal(), "4:Language de"));
  }
  // The language property is the window's: what it is set to is the
  // session's language from then on.
  Journal().clear();
  // Goes through the fixture's window object, which passes the language on to its session.
  ASSERT_EQ(Dialog().put_Language(Bstr(u"fr").Get()), S_OK);
  EXPECT_EQ(Session().Language().View(), u"fr");
  ASSERT_EQ(Session().CreateInstance(t3.Get(), name.Get(), fake.Get()), S_OK);
  std::vector<std::string> made;
  // Drops the object-number prefix, so the two module objects' entries compare equal.
  for (const std::string& entry : Journal())
    if (entry.find(":CreateInstance ") != std::string::npos) made.push_back(entry.substr(entry.find(':') + 1));
  EXPECT_EQ(made, std::vector<std::string>(2, "CreateInstance T3 Terminal 3 Fake fr")) << "by both module objects";
}

}  // namespace
