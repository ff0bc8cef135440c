// Calls of the COM interfaces that arrive while the window is open (they are
// served from within its modal loop): an operation on another instance runs
// on module objects and records of its own, the window's later Save still
// goes to the window's instance, ReadFromTerminal grays "Save latest read",
// and what would remove or replace the window's instance is refused.
#include <set>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/qmtclient.h"
#include "Qmtclient/tests/window_fixture.h"
#include "platform/fs/path.h"

namespace {

using namespace qmt::testing;

// A window of another program on the desktop, shown.
HWND ShowAnotherProgram() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ElsewhereOnTheDesktop";
  RegisterClassA(&wc);
  HWND elsewhere = CreateWindowExA(0, wc.lpszClassName, "Another program", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                   nullptr, nullptr, nullptr, nullptr);
  ShowWindow(elsewhere, SW_SHOW);
  return elsewhere;
}

class WindowCallsTest : public WindowTest {
 protected:
  // What of the window the calls must leave as it is.
  struct WindowState {
    std::u16string instance, externalPath, element;
    IStorage* root = nullptr;
    std::string title;
    std::vector<std::string> tree;
    qmt::ChangedValueMap edits;
    bool operator==(const WindowState&) const = default;
  };
  WindowState State() const {
    WindowState s;
    s.instance = dialog_->InstanceInfo().InstanceID();
    s.externalPath = dialog_->InstanceInfo().ExternalPath();
    s.element = dialog_->ElementInfo().ElementID();
    s.root = dialog_->RootStorage();
    char text[256] = {};
    GetWindowTextA(window_, text, sizeof text);
    s.title = text;
    s.tree = TreePaths();
    s.edits = *dialog_->ChangedValues();
    return s;
  }
  // Module objects that some entry since from names (the number before ':').
  static std::set<int> ObjectsFrom(size_t from) {
    std::set<int> out;
    for (const auto& e : JournalFrom(from)) out.insert(std::stoi(e.substr(0, e.find(':'))));
    return out;
  }
};

TEST_F(WindowCallsTest, CallsOnAnotherInstanceRunBesideTheWindowAndItsSaveStaysWithItsInstance) {
  Script().templates = {"Tpl\tA template\t"};
  const Bstr t2(u"T2"), fake(u"Fake"), zpt(u"C:\\Temp\\QMT\\T2.zpt"), tpl(u"Tpl"), path(u"Station B/Bay 2/T2");
  struct Call {
    const char* name;
    std::function<HRESULT(qmt::CQmtDialog&)> run;
  };
  const Call calls[] = {
      {"CreateInstance", [&](auto& d) { return d.Session().CreateInstance(t2.Get(), path.Get(), fake.Get()); }},
      {"CheckInstanceExistence",
       [&](auto& d) {
         LONG exists = 0;
         return d.Session().CheckInstanceExistence(t2.Get(), fake.Get(), &exists);
       }},
      {"ElementHasParameters",
       [&](auto& d) {
         LONG fields = 0;
         return d.Session().ElementHasParameters(t2.Get(), Bstr(u"110").Get(), fake.Get(), &fields);
       }},
      {"GetListOfFBs",
       [&](auto& d) {
         tqv::com::Variant list;
         return d.Session().GetListOfFBs(t2.Get(), fake.Get(), &list);
       }},
      {"GetListOfModules",
       [&](auto& d) {
         tqv::com::Variant list;
         return d.Session().GetListOfModules(nullptr, &list);
       }},
      {"Print", [&](auto& d) { return d.Print(t2.Get(), fake.Get(), path.Get(), 2); }},
      {"ReadFromTerminal", [&](auto& d) { return d.Session().ReadFromTerminal(t2.Get(), fake.Get(), nullptr, 3); }},
      {"WriteToTerminal", [&](auto& d) { return d.Session().WriteToTerminal(t2.Get(), fake.Get(), nullptr, 3); }},
      {"Template apply", [&](auto& d) { return d.Session().Template(t2.Get(), fake.Get(), tpl.Get(), nullptr, 1); }},
      {"Template save", [&](auto& d) { return d.Session().Template(t2.Get(), fake.Get(), tpl.Get(), nullptr, 0); }},
      {"Compress", [&](auto& d) { return d.Session().Compress(t2.Get(), fake.Get(), zpt.Get(), 1); }},
      {"Decompress", [&](auto& d) { return d.Session().Compress(t2.Get(), fake.Get(), zpt.Get(), 0); }},
      {"Copy", [&](auto& d) { return d.Session().Copy(t2.Get(), fake.Get()); }},
      {"Cut", [&](auto& d) { return d.Session().Cut(t2.Get(), fake.Get()); }},
      {"Paste", [&](auto& d) { return d.Session().Paste(t2.Get(), fake.Get()); }},
      {"DeleteInstance", [&](auto& d) { return d.Session().DeleteInstance(t2.Get(), fake.Get()); }},
  };
  ASSERT_EQ(RunWindow([&](HWND) {
              // Edits in the window that the calls must leave.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection\\General"));
              Dialog().InstanceInfo().SetCurrentSettingGroup(0);
              Dialog().OnParameterChangedQmtviewctl(u"2101", u"42.5");
              const WindowState before = State();
              ASSERT_EQ(before.instance, u"T1");
              for (const Call& c : calls) {
                SCOPED_TRACE(c.name);
                const size_t from = Journal().size();
                EXPECT_GE(c.run(Dialog()), S_OK);
                EXPECT_EQ(ObjectsFrom(from).count(1) + ObjectsFrom(from).count(2), 0u)
                    << "the window's module objects were not used";
                EXPECT_TRUE(State() == before) << "the window's records, root storage, title, tree and edits stay";
              }
              EXPECT_EQ(StoredStationBayTerminal(), "Station B Bay 2 T2") << "Print names the instance it printed";
              EXPECT_EQ(Count("DeleteInstance T2"), 2u) << "Cut and DeleteInstance on the remote object";
              // The window's Save goes to the window's remote object and instance.
              const size_t from = Journal().size();
              ASSERT_EQ(Dialog().OnFileSave(), S_OK);
              const auto saved = JournalFrom(from);
              ASSERT_GE(saved.size(), 2u);
              EXPECT_EQ(saved[0], "1:SelectData 6 210 0");
              EXPECT_EQ(saved[1], "1:SetData");
              EXPECT_EQ(Script().received, (std::map<std::string, std::string>{{"2101-0", "42.5"}}));
            }),
            S_OK);
  for (const auto& e : Journal()) {
    if (e.rfind("1:Open ", 0) == 0 || e.rfind("2:Open ", 0) == 0) {
      EXPECT_EQ(e.substr(2, 7), "Open T1") << e;
    }
  }
}

TEST_F(WindowCallsTest, ReadFromTerminalOfTheWindowsInstanceGraysSaveLatestRead) {
  ASSERT_EQ(RunWindow([&](HWND w) {
              EnableMenuItem(GetMenu(w), qmt::ID_FILE_SAVELATESTREAD, MF_BYCOMMAND | MF_ENABLED);
              ASSERT_FALSE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
              const size_t from = Journal().size();
              EXPECT_EQ(Session().ReadFromTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), nullptr, 3), S_OK);
              EXPECT_TRUE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
              const auto calls = JournalFrom(from);
              EXPECT_NE(std::find(calls.begin(), calls.end(), "3:SelectData 6 T1 101"), calls.end());
              EXPECT_NE(std::find(calls.begin(), calls.end(), "3:ReadData 1"), calls.end());
              EXPECT_EQ(ObjectsFrom(from).count(1), 0u);
              EXPECT_EQ(Dialog().InstanceInfo().InstanceID(), u"T1");
              // A write leaves the menu alone.
              EnableMenuItem(GetMenu(w), qmt::ID_FILE_SAVELATESTREAD, MF_BYCOMMAND | MF_ENABLED);
              EXPECT_EQ(Session().WriteToTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), nullptr, 3), S_OK);
              EXPECT_FALSE(Grayed(qmt::ID_FILE_SAVELATESTREAD));
            }),
            S_OK);
}

TEST_F(WindowCallsTest, WhatWouldRemoveOrReplaceTheWindowsInstanceIsRefusedAndTheInstanceStays) {
  const Bstr fake(u"Fake"), zpt(u"C:\\Temp\\QMT\\T1.zpt");
  struct Call {
    const char* method;
    std::function<HRESULT(qmt::CQmtDialog&)> run;
    const char* message;
  };
  const char* open = "Instance T1 is open in the parameter window.";
  const Call calls[] = {
      {"DeleteInstance", [&](auto& d) { return d.Session().DeleteInstance(Bstr(u"T1").Get(), fake.Get()); }, open},
      // Instance identifiers name registry keys: any case is the same instance.
      {"DeleteInstance", [&](auto& d) { return d.Session().DeleteInstance(Bstr(u"t1").Get(), fake.Get()); },
       "Instance t1 is open in the parameter window."},
      {"Cut", [&](auto& d) { return d.Session().Cut(Bstr(u"T1").Get(), fake.Get()); }, open},
      {"Paste", [&](auto& d) { return d.Session().Paste(Bstr(u"T1").Get(), fake.Get()); }, open},
      {"CreateInstance", [&](auto& d) { return d.Session().CreateInstance(Bstr(u"T1").Get(), Bstr(u"x").Get(), fake.Get()); },
       open},
      {"Compress", [&](auto& d) { return d.Session().Compress(Bstr(u"T1").Get(), fake.Get(), zpt.Get(), 0); }, open},
      {"Open",
       [&](auto& d) {
         return d.Open(Bstr(u"T2").Get(), nullptr, fake.Get(), Bstr(u"A/B").Get(), nullptr, 3);
       },
       "The parameter window of this object is already open."},
  };
  ASSERT_EQ(RunWindow([&](HWND) {
              for (const Call& c : calls) {
                SCOPED_TRACE(c.method);
                const size_t from = Journal().size();
                const size_t boxes = Boxes().size();
                automation::AnswerMessageBox(IDOK);
                EXPECT_EQ(c.run(Dialog()), qmt::kInstanceInUse);
                EXPECT_TRUE(JournalFrom(from).empty()) << "nothing reached a module";
                ASSERT_EQ(Boxes().size(), boxes + 1);
                EXPECT_NE(Boxes().back().find(c.message), std::string::npos) << Boxes().back();
                EXPECT_NE(Boxes().back().find("-99830"), std::string::npos) << Boxes().back();
                EXPECT_NE(LogText().find(std::string(c.method) + ":\tRefused: " + c.message), std::string::npos);
              }
              // Compressing it and reading it from the relay only read the instance.
              EXPECT_EQ(Session().Compress(Bstr(u"T1").Get(), fake.Get(), zpt.Get(), 1), S_OK);
              EXPECT_EQ(Dialog().InstanceInfo().InstanceID(), u"T1");
            }),
            S_OK);
  EXPECT_EQ(Count("DeleteInstance"), 0u) << "the instance stays";
  // Without the window the instance can go.
  EXPECT_EQ(Session().DeleteInstance(Bstr(u"T1").Get(), fake.Get()), S_OK);
  EXPECT_EQ(Count("DeleteInstance T1"), 1u);
}

// One window per instance on the machine: another object's Open of the
// window's instance (in any letter case; a starter's, or any caller's)
// reaches no module, shows no box and brings the window to the front, and
// its caller is told QMT_E_INSTANCE_OPEN. Once the window has closed, the
// instance opens in the other object.
TEST_F(WindowCallsTest, AnotherObjectsOpenOfTheWindowsInstanceBringsTheWindowToTheFront) {
  qmt::ClientSession otherSession;
  qmt::CQmtDialog other(otherSession);
  const Bstr fake(u"Fake"), path(u"Station B/Bay 2/Terminal 7");
  ASSERT_EQ(RunWindow([&](HWND w) {
              HWND elsewhere = ShowAnotherProgram();
              for (const char16_t* id : {u"T1", u"t1"}) {
                SCOPED_TRACE(tqv::text::WideToAnsi(id));
                SetForegroundWindow(elsewhere);
                const size_t from = Journal().size();
                const size_t boxes = Boxes().size();
                EXPECT_EQ(other.Open(Bstr(id).Get(), nullptr, fake.Get(), path.Get(), nullptr, 3), QMT_E_INSTANCE_OPEN);
                EXPECT_TRUE(JournalFrom(from).empty()) << "nothing reached a module";
                EXPECT_EQ(Boxes().size(), boxes);
                EXPECT_EQ(GetForegroundWindow(), w);
              }
              EXPECT_NE(LogText().find("Open:\tRefused: instance t1 is open in a parameter window already"),
                        std::string::npos);
              DestroyWindow(elsewhere);
            }),
            S_OK);
  automation::OnNextDialog([&](HWND w) { EndDialog(w, IDCANCEL); });
  EXPECT_EQ(other.Open(Bstr(u"T1").Get(), nullptr, fake.Get(), path.Get(), nullptr, 3), S_OK);
}

// Another object's call that would remove or replace the window's instance
// (in any letter case) is refused as its Open is: nothing reaches a module,
// no box, the window in front, QMT_E_INSTANCE_OPEN. Once the window has
// closed, each call goes on.
TEST_F(WindowCallsTest, AnotherObjectsCallThatWouldRemoveOrReplaceTheWindowsInstanceIsRefused) {
  qmt::ClientSession other;
  const Bstr fake(u"Fake"), zpt(u"C:\\Temp\\QMT\\T1.zpt");
  struct Call {
    const char* method;
    std::function<HRESULT(const Bstr& id)> run;
  };
  const Call calls[] = {
      {"DeleteInstance", [&](const Bstr& id) { return other.DeleteInstance(id.Get(), fake.Get()); }},
      {"Cut", [&](const Bstr& id) { return other.Cut(id.Get(), fake.Get()); }},
      {"Paste", [&](const Bstr& id) { return other.Paste(id.Get(), fake.Get()); }},
      {"CreateInstance", [&](const Bstr& id) { return other.CreateInstance(id.Get(), Bstr(u"x").Get(), fake.Get()); }},
      {"Compress", [&](const Bstr& id) { return other.Compress(id.Get(), fake.Get(), zpt.Get(), 0); }},
  };
  ASSERT_EQ(RunWindow([&](HWND w) {
              HWND elsewhere = ShowAnotherProgram();
              for (const Call& c : calls) {
                for (const char16_t* id : {u"T1", u"t1"}) {
                  SCOPED_TRACE(std::string(c.method) + " " + tqv::text::WideToAnsi(id));
                  SetForegroundWindow(elsewhere);
                  const size_t from = Journal().size();
                  const size_t boxes = Boxes().size();
                  EXPECT_EQ(c.run(Bstr(id)), QMT_E_INSTANCE_OPEN);
                  EXPECT_TRUE(JournalFrom(from).empty()) << "nothing reached a module";
                  EXPECT_EQ(Boxes().size(), boxes);
                  EXPECT_EQ(GetForegroundWindow(), w);
                }
                EXPECT_NE(LogText().find(std::string(c.method) +
                                         ":\tRefused: instance t1 is open in a parameter window already"),
                          std::string::npos);
              }
              DestroyWindow(elsewhere);
            }),
            S_OK);
  EXPECT_EQ(Count("DeleteInstance"), 0u) << "the instance stays";
  // The file the decompress takes.
  ASSERT_EQ(other.Compress(Bstr(u"T1").Get(), fake.Get(), zpt.Get(), 1), S_OK);
  for (const Call& c : calls) {
    SCOPED_TRACE(c.method);
    const size_t from = Journal().size();
    c.run(Bstr(u"T1"));
    EXPECT_FALSE(JournalFrom(from).empty()) << "the call reached the module";
  }
}

// The text server's class: before it hands out the server it runs what a
// caller's start of it lets run meanwhile (the start of its program waits
// with the thread's calls served).
class StartingTextServerFactory : public tqv::com::Object<IClassFactory> {
 public:
  StartingTextServerFactory() : Object(NoModuleLock{}) {}
  IUnknown* server = nullptr;
  std::function<void()> whileStarting;
  HRESULT CreateInstance(IUnknown*, REFIID iid, void** out) override {
    if (whileStarting) whileStarting();
    return server->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Two callers open T1 at once while no client runs: the second caller's
// object, then its Open, is served while the first object's text server is
// being started. That Open is refused (QMT_E_INSTANCE_OPEN, no window),
// and the first caller's window opens: no caller waits for another's
// window, and no second window follows.
TEST_F(WindowCallsTest, AnOpenServedWhileTheTextServerStartsIsRefusedOnce) {
  qmt::ClientSession otherSession;
  std::unique_ptr<qmt::CQmtDialog> other;
  HRESULT nested = E_PENDING;
  auto factory = ComPtr<StartingTextServerFactory>::Adopt(New<StartingTextServerFactory>());
  factory->server = text_.Get();
  int starts = 0;
  factory->whileStarting = [&] {
    if (starts++ > 0) return;
    other = std::make_unique<qmt::CQmtDialog>(otherSession);
    nested = other->Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"Station B/Bay 2/Terminal 7").Get(),
                         nullptr, 3);
  };
  CoRevokeClassObject(textCookie_);
  ASSERT_EQ(CoRegisterClassObject(CLSID_LanguageServer, factory.Get(), CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  REGCLS_MULTIPLEUSE, &textCookie_),
            S_OK);
  int windows = 0;
  ASSERT_EQ(RunWindow([&](HWND) {
              ++windows;
              EXPECT_EQ(nested, QMT_E_INSTANCE_OPEN) << "the other Open was answered before this window came";
            }),
            S_OK);
  EXPECT_EQ(nested, QMT_E_INSTANCE_OPEN);
  EXPECT_EQ(windows, 1);
}

// The instance's window cannot be held (its hold file's place taken by
// something that is no file, as a folder that cannot be written leaves it):
// Open opens nothing and reaches no module, since a second window of the
// instance could not be refused, and its one box says why.
TEST_F(WindowCallsTest, AnOpenWhoseWindowCannotBeHeldOpensNothingAndSaysWhy) {
  const std::string holdFile = Session().TempFolder() + "t1.window";
  const auto native = tqv::fs::ToNative(holdFile);
  ASSERT_TRUE(native);
  std::filesystem::create_directories(*native);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Dialog().Open(Bstr(u"T1").Get(), nullptr, Bstr(u"Fake").Get(), Bstr(u"Station A/Bay 1/Terminal 7").Get(),
                          Bstr(u"anna").Get(), 3),
            QMT_E_INSTANCE_NOT_HELD);
  EXPECT_TRUE(Journal().empty()) << "nothing reached a module";
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("The parameter window of instance T1 cannot be held in " + holdFile + " ("), std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find(").\nThe instance is not opened: without the hold a second window of it could not be refused."),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find("-99833"), std::string::npos) << boxes[0];
}

TEST_F(WindowCallsTest, CallsWhileOpenSetsTheWindowUpAlsoRunBesideIt) {
  // While Open hands the module the navigation environment, a caller makes
  // T8 and tries to delete T1.
  Script().during["NavigationEnvironment"] = [&] {
    EXPECT_EQ(Session().CreateInstance(Bstr(u"T8").Get(), Bstr(u"x").Get(), Bstr(u"Fake").Get()), S_OK);
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(Session().DeleteInstance(Bstr(u"T1").Get(), Bstr(u"Fake").Get()), qmt::kInstanceInUse);
  };
  ASSERT_EQ(RunWindow([&](HWND) { EXPECT_EQ(TreePaths().front(), "Terminal 7"); }), S_OK);
  EXPECT_EQ(Count("3:CreateInstance T8"), 1u);
  EXPECT_EQ(Count("1:OPCPath"), 1u) << "Open went on with its own module objects";
  EXPECT_EQ(Count("2:SelectData 4 T1 1"), 1u);
  EXPECT_EQ(Count("DeleteInstance"), 0u);
}

}  // namespace
