// The program Linkpane as the communication manager uses it: created by COM
// in a process of its own, settings storages handed over and taken back
// byte for byte, its dialogs driven from this process with the automation
// across processes (with PNG snapshots in English and German), its windows
// and its idle end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Linkpn/LinkpaneRegistration.h"
#include "Linkpn/tests/linkpane_machine.h"
#include "Linkpn/tests/settings_fixture.h"
#include "outside/langserver/class_registration.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/testing/machine_processes.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"

namespace {

using namespace linkpane::testing;
using linkpane::Text;
// These button ids are also the dialog results that the tests check: 1 after OK, 2 after Cancel.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::ui::remote::Client;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;
namespace fs = std::filesystem;

// Reads a string value under HKEY_CLASSES_ROOT, where an empty name reads the default value. "<no
// key>" and "<missing>" keep an absent key apart from an absent value.
std::string Value(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  // The buffer is zeroed so the string built from it ends where the value ends.
  char buffer[1024] = {};
  DWORD size = sizeof buffer, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? std::string(buffer) : "<missing>";
}

class LinkpaneProcessTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    PrepareLinkpaneMachine();
    // Only the test thread gets an apartment here, while the tests that show dialogs open another
    // one on their own calling thread.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  // Running Linkpane processes of this machine.
  std::vector<DWORD> Servers() const { return tqv::testing::MachineProcesses(machine_.root(), linkpane::kServerProgramName); }
  static ComPtr<IDataObject> NewObject() {
    ComPtr<IDataObject> data;
    // CLSCTX_LOCAL_SERVER puts the object in a Linkpane process of its own, so every call below
    // crosses processes.
    EXPECT_EQ(CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IDataObject, data.PutVoid()), S_OK);
    return data;
  }
};

TEST_F(LinkpaneProcessTest, RegistrationWritesClassAppIdAndTypeLibraryAndIsRemovedAgain) {
  const std::string clsid = "CLSID\\{AF7812C0-1335-11D3-82DF-0008C7E01974}";
  // The class, its AppID and the type library are checked by their keys and default values, and
  // the server path only for containing Linkpane.
  EXPECT_EQ(Value(clsid, ""), "CommObj Class");
  EXPECT_EQ(Value(clsid, "AppID"), "{AF7812B4-1335-11D3-82DF-0008C7E01974}");
  EXPECT_NE(Value(clsid + "\\LocalServer32", "").find("Linkpane"), std::string::npos);
  EXPECT_EQ(Value(clsid + "\\ProgID", ""), "Linkpane.CommObj.1");
  EXPECT_EQ(Value("Linkpane.CommObj\\CurVer", ""), "Linkpane.CommObj.1");
  EXPECT_EQ(Value("AppID\\{AF7812B4-1335-11D3-82DF-0008C7E01974}", ""), "Linkpane");
  EXPECT_EQ(Value("AppID\\Linkpane.EXE", "AppID"), "{AF7812B4-1335-11D3-82DF-0008C7E01974}");
  EXPECT_EQ(Value("TypeLib\\{AF7812B3-1335-11D3-82DF-0008C7E01974}\\1.0", ""), "Linkpane 1.0 Type Library");
  // The /REGSERVER run in SetUp has already ended, leaving no process behind.
  EXPECT_TRUE(Servers().empty()) << "registering ends the program at once";
  // The lower-case switch is accepted too.
  ASSERT_EQ(RunLinkpane({"-unregserver"}), 0u);
  // Unregistering removes the keys rather than emptying them.
  EXPECT_EQ(Value(clsid, ""), "<no key>");
  EXPECT_EQ(Value("AppID\\Linkpane.EXE", "AppID"), "<no key>");
  EXPECT_EQ(Value("TypeLib\\{AF7812B3-1335-11D3-82DF-0008C7E01974}\\1.0", ""), "<no key>");
}

TEST_F(LinkpaneProcessTest, StoragesHandedOverComeBackByteForByte) {
  // Each case holds changes over a full set of streams, the expected hand-over result, and the
  // records to compare after taking the storage back. For example, COM3 comes back as 3, while
  // com3, and COM9 as the modem port, come back as 1.
  struct Case {
    const char* what;
    Streams changes;
    HRESULT set;
    std::map<std::u16string, Text> expected;
  } cases[] = {
      {"absent and empty records", {{u"TelephoneNumber", std::nullopt}, {u"Parity", u""}}, S_OK,
       {{u"TelephoneNumber", std::nullopt}, {u"Parity", u""}}},
      {"COM3", {{u"COMPort", u"COM3"}}, S_OK, {{u"COMPort", u"3"}}},
      {"com3", {{u"COMPort", u"com3"}}, S_OK, {{u"COMPort", u"1"}}},
      {"COM9", {{u"ModemCOMPort", u"COM9"}}, S_OK, {{u"ModemCOMPort", u"1"}}},
      {"NodeNumber 12ab", {{u"NodeNumber", u"12ab"}}, S_OK, {{u"NodeNumber", u"12"}}},
      {"a lower-case protocol", {{u"SelectedProtocol", u"lon"}, {u"NodeNumber", u"3"}}, S_OK,
       {{u"SelectedProtocol", u"LON"}, {u"NodeNumber", u"3"}}},
      {"no Developer stream", {{u"Developer", u"drop"}, {u"BaudRate", u"1200"}}, STG_E_FILENOTFOUND, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto data = NewObject();
    ASSERT_TRUE(data);
    const auto streams = FullStreams(c.changes);
    EXPECT_EQ(Hand(data.Get(), MakeStorage(streams).Get()), c.set);
    // A refused hand-over leaves nothing to take, so the case ends here, as with Developer "drop"
    // and STG_E_FILENOTFOUND.
    if (c.set != S_OK) continue;
    ComPtr<IStorage> out;
    ASSERT_EQ(Take(data.Get(), out), S_OK);
    for (const auto& [name, text] : streams) {
      auto it = c.expected.find(name);
      // Streams the case does not name are not compared.
      if (it == c.expected.end()) continue;
      // The comparison is byte for byte, so the record framing and the encoding must match as
      // well.
      EXPECT_EQ(StreamBytes(out.Get(), name), RecordBytes(it->second)) << std::string(name.begin(), name.end());
    }
  }
  // Format failures in their order, through the proxy; a refused SetData leaves no working copy.
  auto data = NewObject();
  const auto storage = MakeStorage(FullStreams());
  EXPECT_EQ(Hand(data.Get(), storage.Get(), TYMED_HGLOBAL, 0, 2), DV_E_FORMATETC);
  EXPECT_EQ(Hand(data.Get(), storage.Get(), TYMED_HGLOBAL, 0), DV_E_TYMED);
  EXPECT_EQ(Hand(data.Get(), storage.Get(), TYMED_ISTORAGE, 0), DV_E_LINDEX);
  // This accepted hand-over makes the working copy that the refused one after it removes.
  ASSERT_EQ(Hand(data.Get(), storage.Get()), S_OK);
  EXPECT_EQ(Hand(data.Get(), storage.Get(), TYMED_HGLOBAL), DV_E_TYMED);
  ComPtr<IStorage> out;
  EXPECT_EQ(Take(data.Get(), out), E_UNEXPECTED);
}

// What the dialogs show in a language.
struct Language {
  // The code goes to ShowCommunicationSetupDialog, and the rest are the captions used to find each
  // dialog.
  const char* code;
  const char* setup;
  const char* qrb;
  const char* modem;
  const char* tqv710;
};

TEST_F(LinkpaneProcessTest, SetupDialogIsDrivenFromOutsideInEnglishAndGerman) {
  // The snapshots are kept in a folder beside the build output after the test.
  const fs::path shots = tqv::testing::BuildBin() / ".." / "snapshots" / "linkpane";
  fs::create_directories(shots);
  for (const Language& lang :
       {Language{"en", "Communication Setup", "QRB Settings", "Modem Settings", "TQV710 Setup"},
        Language{"de", "Kommunikationseinstellungen", "QRB-Einstellungen", "Modemeinstellungen",
                 "TQV710-Einstellungen"}}) {
    SCOPED_TRACE(lang.code);
    HRESULT shown = E_FAIL;
    std::map<std::u16string, std::string> after;
    // The call that shows the dialog waits until the dialog closes, so the manager's side runs
    // here while this thread drives it.
    std::thread linkhub([&] {
      // The communication manager's side: hand over, show, take back.
      CoInitialize(nullptr);
      {
        auto data = NewObject();
        ComPtr<ILinkpaneSetup> setup;
        if (data && SUCCEEDED(data.As(IID_ILinkpaneSetup, setup)) &&
            SUCCEEDED(Hand(data.Get(), MakeStorage(FullStreams()).Get()))) {
          shown = setup->ShowCommunicationSetupDialog(Bstr::FromAnsi(lang.code).Get());
          ComPtr<IStorage> out;
          // If the take fails, after stays empty and the checks below fail.
          if (SUCCEEDED(Take(data.Get(), out)))
            for (const auto& name : linkpane::kAllStreams) after[std::u16string(name)] = StreamBytes(out.Get(), std::u16string(name));
        }
      }
      CoUninitialize();
    });
    Client ui(15000);
    const auto setupWindow = WindowRef::Caption(lang.setup);
    ASSERT_TRUE(WaitUntilShown(ui, setupWindow));
    // A snapshot is written as name-language.png, for example setup-de.png.
    auto snap = [&](const char* caption, const std::string& name) {
      EXPECT_TRUE(ui.Snapshot(WindowRef::Caption(caption), (shots / (name + "-" + lang.code + ".png")).string()).ok());
    };
    auto protocols = ui.Items(setupWindow, ControlRef::Id(204));
    ASSERT_TRUE(protocols.ok());
    // There are two protocol entries, and the first one is selected.
    ASSERT_EQ(protocols.value.size(), 2u);
    EXPECT_TRUE(protocols.value[0].selected);
    snap(lang.setup, "setup");
    // Each settings dialog opens from Configure; the developer setup from Ctrl+D.
    const struct {
      int connection;  // entry of "Direct;Trimora;TQV710;Modem"
      const char* caption;
      const char* shot;
    } dialogs[] = {{2, lang.tqv710, "trimora"}, {0, lang.qrb, "qrb"}};
    for (const auto& d : dialogs) {
      ASSERT_TRUE(ui.Pick(setupWindow, ControlRef::Id(206), d.connection).ok());
      ASSERT_TRUE(ui.Click(setupWindow, ControlRef::Id(205)).ok());
      ASSERT_TRUE(WaitUntilShown(ui, WindowRef::Caption(d.caption))) << d.caption;
      snap(d.caption, d.shot);
      // Cancel keeps each settings dialog from changing anything.
      ASSERT_TRUE(ui.Click(WindowRef::Caption(d.caption), ControlRef::Id(IDCANCEL)).ok());
    }
    ASSERT_TRUE(ui.Pick(setupWindow, ControlRef::Id(206), 3).ok());  // Modem
    ASSERT_TRUE(ui.Click(setupWindow, ControlRef::Id(205)).ok());
    const auto modem = WindowRef::Caption(lang.modem);
    ASSERT_TRUE(WaitUntilShown(ui, modem));
    ASSERT_TRUE(ui.Type(modem, ControlRef::Id(246), "0041 56 2051").ok());
    // Picking "12" in list 250 comes back as ModemNodeNumber 12.
    ASSERT_TRUE(ui.Pick(modem, ControlRef::Id(250), "12").ok());
    snap(lang.modem, "modem");
    ASSERT_TRUE(ui.Click(modem, ControlRef::Id(IDOK)).ok());
    ASSERT_TRUE(ui.Keys(setupWindow, "Ctrl+D").ok());
    const auto developer = WindowRef::Caption("Developer Setup");
    ASSERT_TRUE(WaitUntilShown(ui, developer));
    // The developer setup has the same caption in both languages.
    snap("Developer Setup", "developer");
    ASSERT_TRUE(ui.Click(developer, ControlRef::Id(227)).ok());
    ASSERT_TRUE(ui.Click(developer, ControlRef::Id(IDOK)).ok());
    ASSERT_TRUE(ui.Check(setupWindow, ControlRef::Id(261), true).ok());
    ASSERT_TRUE(ui.Click(setupWindow, ControlRef::Id(IDOK)).ok());
    linkhub.join();
    // 1 means the setup ended by OK.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(after[u"SelectedConnection"], RecordBytes(u"Modem"));
    EXPECT_EQ(after[u"TelephoneNumber"], RecordBytes(u"0041 56 2051"));
    EXPECT_EQ(after[u"ModemNodeNumber"], RecordBytes(u"12"));
    EXPECT_EQ(after[u"Developer"], RecordBytes(u"Yes"));
    EXPECT_EQ(after[u"UnlockTerminal"], RecordBytes(u"True"));
    for (const char* name : {"setup", "trimora", "qrb", "modem", "developer"}) {
      const std::string png = tqv::testing::ReadFile(shots / (std::string(name) + "-" + lang.code + ".png"));
      // Each file starts with the PNG signature, so every snapshot was written in both languages.
      EXPECT_EQ(png.substr(0, 4), "\x89PNG") << name;
    }
  }
}

TEST_F(LinkpaneProcessTest, WithoutAccessRightTheBoxComesAndOnlyTheListsAreDisabled) {
  HRESULT shown = E_FAIL;
  std::thread linkhub([&] {
    CoInitialize(nullptr);
    {
      auto data = NewObject();
      ComPtr<ILinkpaneSetup> setup;
      // The right is set through the interface before showing, unlike the hub tests, which use the
      // control file.
      if (data && SUCCEEDED(data.As(IID_ILinkpaneSetup, setup)) && SUCCEEDED(setup->put_AccessRight(0)))
        shown = setup->ShowCommunicationSetupDialog(Bstr(u"en").Get());
    }
    CoUninitialize();
  });
  Client ui(15000);
  const auto setupWindow = WindowRef::Caption("Communication Setup");
  ASSERT_TRUE(WaitUntilShown(ui, setupWindow));
  // found keeps the window's handle, which is used below to find its process.
  auto found = ui.Find(setupWindow, 1000);
  // The box of the missing right comes while the dialog is made; then the lists are disabled.
  for (int i = 0; i < 100 && ui.Describe(setupWindow, ControlRef::Id(204)).value.enabled; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The lists 204 and 206 become disabled, while the unlock box 261 stays enabled.
  for (int id : {204, 206, 261}) {
    auto row = ui.Describe(setupWindow, ControlRef::Id(id));
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(row.value.enabled, id == 261) << id << ": only the unlock request stays the user's";
  }
  // A pick in a disabled list is refused by the automation.
  EXPECT_EQ(ui.Pick(setupWindow, ControlRef::Id(206), 0).status, tqv::ui::remote::Status::kRefused);
  ASSERT_TRUE(ui.Keys(setupWindow, "Ctrl+D").ok());
  const auto developer = WindowRef::Caption("Developer Setup");
  ASSERT_TRUE(ui.Find(developer, 5000).ok()) << "Ctrl+D opens the developer setup also without the right";
  ASSERT_TRUE(ui.Keys(developer, "Escape").ok());
  // Waits up to about 5 s for Escape to close the developer setup.
  for (int i = 0; i < 100 && ui.Find(developer, 0).ok(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto row = ui.Describe(setupWindow);
  ASSERT_TRUE(row.ok());
  DWORD pid = 0;
  auto windows = ui.List();
  for (const auto& w : windows.value)
    if (w.hwnd == found.value) pid = w.pid;
  // The process's transcript lists its message boxes, and the first one is the right's box shown
  // while the dialog was made.
  auto transcript = ui.Transcript(pid);
  ASSERT_TRUE(transcript.ok());
  ASSERT_FALSE(transcript.value.empty());
  EXPECT_EQ(transcript.value[0].kind, "MessageBox");
  EXPECT_EQ(transcript.value[0].text,
            "You are not allowed to change the communication settings.\nAsk your system administrator for the "
            "access right.\nThe settings are shown only.");
  ASSERT_TRUE(ui.Click(setupWindow, ControlRef::Id(IDCANCEL)).ok());
  linkhub.join();
  // 2 means the setup ended by Cancel.
  EXPECT_EQ(shown, 2);
}

TEST_F(LinkpaneProcessTest, WindowsAndMessageBoxAcrossProcesses) {
  ComPtr<ICommunicationProgress> progress;
  ASSERT_EQ(CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, IID_ICommunicationProgress,
                             progress.PutVoid()),
            S_OK);
  ComPtr<IDebugDlg> debug;
  ComPtr<IMsgBox> box;
  // The debug window and the message box are reached through the same object as the progress
  // window.
  ASSERT_EQ(progress.As(IID_IDebugDlg, debug), S_OK);
  ASSERT_EQ(progress.As(IID_IMsgBox, box), S_OK);
  ASSERT_EQ(progress->Create(), S_OK);
  Client ui(15000);
  auto window = ui.Find(WindowRef::Caption("Communication Progress"), 10000);
  ASSERT_TRUE(window.ok());
  for (int i = 0; i < 25; ++i) ASSERT_EQ(progress->StepIt(), S_OK);
  ASSERT_EQ(progress->Close(), S_OK);
  // The debug window is made hidden, and lines can be added before it is shown.
  ASSERT_EQ(debug->CreateDebugDlg(), S_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(debug->AddString(Bstr(u"line").Get()), S_OK);
  // This scans all windows, hidden ones included, and a row that is not found has a null hwnd.
  auto debugRow = [&] {
    tqv::ui::remote::WindowRow found;
    for (const auto& w : ui.List().value)
      if (w.caption == "Linkhub -Developer Mode-") found = w;
    return found;
  };
  EXPECT_NE(debugRow().hwnd, nullptr);
  EXPECT_FALSE(debugRow().visible) << "made hidden";
  ASSERT_EQ(debug->ShowDebugDlg(5), S_OK);
  EXPECT_TRUE(debugRow().visible);
  auto shownDebug = ui.Find(WindowRef::Caption("Linkhub -Developer Mode-"), 5000);
  ASSERT_TRUE(shownDebug.ok());
  auto items = ui.Items(WindowRef::Handle(shownDebug.value), ControlRef::Id(243));
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(items.value.size(), 3u);
  // Unattended, the box takes its default button: the first one, Yes.
  const HRESULT button = box->MsgBox(Bstr(u"Linkhub").Get(), Bstr(u"Continue?").Get(), 4, Bstr(u"en").Get());
  // 6 and 7 are the Yes and No results, and either one is accepted.
  EXPECT_TRUE(button == 6 || button == 7) << button;
  DWORD pid = 0;
  for (const auto& w : ui.List().value)
    if (w.hwnd == shownDebug.value) pid = w.pid;
  auto transcript = ui.Transcript(pid);
  ASSERT_TRUE(transcript.ok());
  ASSERT_FALSE(transcript.value.empty());
  // The last transcript entry is this box, with the caption and text that were passed.
  EXPECT_EQ(transcript.value.back().caption, "Linkhub");
  EXPECT_EQ(transcript.value.back().text, "Continue?");
}

TEST_F(LinkpaneProcessTest, TheServerEndsAboutFiveSecondsAfterTheLastRelease) {
  {
    auto data = NewObject();
    ASSERT_TRUE(data);
  }
  const auto released = std::chrono::steady_clock::now();
  ASSERT_EQ(Servers().size(), 1u);
  // At 3.5 s the server must still be running.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(Servers().size(), 1u) << "still there 3.5 s after the release";
  // Polls every 100 ms for up to 15 s.
  while (!Servers().empty() && std::chrono::steady_clock::now() - released < std::chrono::seconds(15))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released);
  EXPECT_TRUE(Servers().empty());
  EXPECT_GE(after.count(), 5000);
  // The end must come 5 to 9 s after the release.
  EXPECT_LE(after.count(), 9000);
}

}  // namespace
