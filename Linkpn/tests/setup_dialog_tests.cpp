// The setup dialog and the protocol settings dialogs of CommObj in this
// process, driven by the in-process automation, with the text server's
// object registered in this process on the built text database.
#include <gtest/gtest.h>


#include <functional>

#include "Linkpn/CommObj.h"
#include "Linkpn/CommunicationSetupDialog.h"
#include "Linkpn/SetupLog.h"
#include "Linkpn/tests/linkpane_machine.h"
#include "outside/langserver/language_server_object.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/automation.h"

namespace {

using namespace linkpane;
using namespace linkpane::testing;
using tqv::com::Bstr;
using tqv::com::ComPtr;
namespace automation = tqv::ui::automation;
using Items = std::vector<std::string>;

// The items of a combo box as "text" with a "*" before the selected one.
Items Entries(HWND dialog, int id) {
  Items out;
  // The "*" comes from the item's selected flag, and only the first column's text is kept.
  for (const auto& item : automation::Items(GetDlgItem(dialog, id)))
    out.push_back((item.selected ? "*" : "") + item.columns.at(0));
  return out;
}

// A language server class object is registered in this process over the built text database, so
// CommObj finds a text server. TearDown revokes it with the cookie.
class SetupDialogTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
    tqv::machine::EnsureLayout();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // The database path is set before the object is made. The no-text-server test changes it and
    // then remakes the object.
    SetResourceDbPath(BuiltTextDatabase());
    auto languages = ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    ASSERT_EQ(CoRegisterClassObject(CLSID_LanguageServer, languages.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &languageCookie_),
              S_OK);
    MakeObject();
  }
  void TearDown() override {
    // The object is released before the class object is revoked and the apartment is closed.
    setup_.Reset();
    CoRevokeClassObject(languageCookie_);
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  void MakeObject() {
    setup_.Reset();
    auto factory = ComPtr<IClassFactory>::Adopt(NewCommObjFactory());
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILinkpaneSetup, setup_.PutVoid()), S_OK);
    // The interface pointer is cast first to the dispatch base it comes from and then down to
    // CommObj. obj_ holds no reference, as in the storage tests.
    obj_ = static_cast<CommObj*>(static_cast<tqv::com::DispatchImpl<ILinkpaneSetup>*>(setup_.Get()));
  }
  CommSettings& S() { return obj_->Settings(); }
  // Shows the setup dialog with the actions for it and the dialogs it opens;
  // checks that nothing else came up.
  HRESULT Show(std::vector<std::function<void(HWND)>> actions, const char* language = "en", int boxAnswer = 0) {
    automation::Begin();
    // A nonzero boxAnswer queues the button that answers the next message box.
    if (boxAnswer) automation::AnswerMessageBox(boxAnswer);
    // The actions are used in the order their dialogs open. A dialog opened inside an earlier
    // action takes the next action while that action is still running.
    for (auto& a : actions) automation::OnNextDialog(a);
    HRESULT hr = setup_->ShowCommunicationSetupDialog(Bstr::FromAnsi(language).Get());
    // The transcript is saved before End, so tests can check message boxes afterwards.
    shown_ = automation::Transcript();
    const auto problems = automation::End();
    // gtest evaluates the streamed message only on failure, so front() is called only when
    // problems is not empty.
    EXPECT_TRUE(problems.empty()) << problems.front();
    return hr;
  }
  static void Press(HWND dialog, int id) {
    automation::Click(GetDlgItem(dialog, id));
    // Pumping lets the click's handling, and any dialog it opens, run before the next step.
    automation::Pump();
  }
  static void Pick(HWND dialog, int id, const std::string& text) {
    // An ASSERT in this helper returns only from Pick; the calling action goes on.
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dialog, id), text)) << text;
    automation::Pump();
  }

  DWORD languageCookie_ = 0;
  ComPtr<ILinkpaneSetup> setup_;
  CommObj* obj_ = nullptr;
  std::vector<automation::Shown> shown_;
};

// In the "empty protocols" case, an empty list shows one selected "Communication Not available".
// An unknown "Serial" is shown as "Connection Not available". A QRB list with only an unknown
// entry leaves currentConnection at kUnknownCode. When no entry equals qrb.connection, nothing is
// selected and currentConnection keeps its earlier value. Even on Cancel, showing the dialog sets
// currentConnection from the selected protocol's connection.
TEST_F(SetupDialogTest, ListsAreFilledFromTheSettings) {
  struct Case {
    const char* what;
    Text supported;
    long protocol;
    Text qrbList;
    long qrbConnection;
    long currentBefore;
    Items protocols, connections;
    long currentAfter;
  } cases[] = {
      {"QRB and LON, LON selected", u"QRB;LON", kProtocolLON, u"Direct", kConnectionDirect, kConnectionModem,
       {"QRB", "*LON"}, {"*Direct"}, kConnectionDirect},
      {"empty protocols", u"", kProtocolQRB, u"Direct;Modem", kConnectionModem, kConnectionDirect,
       {"*Communication Not available"}, {"Direct", "*Modem"}, kConnectionModem},
      {"one protocol", u"lon", kProtocolQRB, u"Direct;Modem", kConnectionModem, kConnectionDirect, {"*LON"},
       {"Direct", "*Modem"}, kConnectionModem},
      {"an unknown connection", u"QRB", kProtocolQRB, u"Direct;Serial", kConnectionDirect, kConnectionModem,
       {"*QRB"}, {"*Direct", "Connection Not available"}, kConnectionDirect},
      {"none equals the group's", u"QRB;LON", kProtocolQRB, u"Trimora;TQV710", kConnectionModem, kConnectionLONMark,
       {"*QRB", "LON"}, {"Trimora", "TQV710"}, kConnectionLONMark},
      {"one unknown connection", u"QRB", kProtocolQRB, u"Serial", kConnectionDirect, kConnectionDirect, {"*QRB"},
       {"*Connection Not available"}, kUnknownCode},
      {"Moru", u"QRB;LON", kProtocolMoru, u"Direct", kConnectionDirect, kConnectionDirect, {"*Moru"}, {"*Moru"},
       kConnectionMoru},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeObject();
    S().general.supportedProtocols = c.supported;
    S().general.selectedProtocol = c.protocol;
    S().general.currentConnection = c.currentBefore;
    S().qrb.connectionList = c.qrbList;
    S().qrb.connection = c.qrbConnection;
    // The LON list is fixed so that only the QRB list varies between cases.
    S().lon.connectionList = u"Direct";
    Items protocols, connections;
    // Show returns 2 because the dialog ends with Cancel; OK gives 1.
    EXPECT_EQ(Show({[&](HWND d) {
                protocols = Entries(d, 204);
                connections = Entries(d, 206);
                Press(d, IDCANCEL);
              }}),
              2);
    EXPECT_EQ(protocols, c.protocols);
    EXPECT_EQ(connections, c.connections);
    EXPECT_EQ(S().general.currentConnection, c.currentAfter);
    // For example, "lon" is shown as "LON" but stays lower-case in the setting.
    EXPECT_EQ(S().general.supportedProtocols, c.supported) << "splitting does not change the text";
  }
}

TEST_F(SetupDialogTest, ChoosingAProtocolFillsItsOwnConnections) {
  S().general.supportedProtocols = u"QRB;LON";
  S().qrb.connectionList = u"Direct;Trimora;TQV710;Modem";
  S().qrb.connection = kConnectionModem;
  S().lon.connectionList = u"Direct;Trimora;TQV710;LONMark";
  S().lon.connection = kConnectionTQV710;
  Items lonConnections;
  std::string opened;
  EXPECT_EQ(Show({[&](HWND d) {
                    // Picking LON refills the connection list from lon.connectionList and selects
                    // lon.connection, which here is TQV710.
                    Pick(d, 204, "LON");
                    lonConnections = Entries(d, 206);
                    Press(d, 205);  // Configure: LON over TQV710 shows the Trimora form
                    Press(d, IDOK);
                  },
                  [&](HWND settings) {
                    opened = automation::ReadText(settings);
                    Press(settings, IDCANCEL);
                  }}),
            1);
  EXPECT_EQ(lonConnections, (Items{"Direct", "Trimora", "*TQV710", "LONMark"}));
  EXPECT_EQ(opened, "Trimora Setup");
  // OK takes both the chosen protocol and its connection.
  EXPECT_EQ(S().general.selectedProtocol, kProtocolLON);
  EXPECT_EQ(S().general.currentConnection, kConnectionTQV710);
}

// LON over TQV710 opens the Trimora form. LONMark and Moru open no dialog, so only the setup's own
// action is queued for them.
TEST_F(SetupDialogTest, ConfigureOpensTheDialogOfProtocolAndConnection) {
  struct Case {
    long protocol;
    Text list;
    const char* expected;  // "" for none
  } cases[] = {
      {kProtocolQRB, u"Direct", "QRB Settings"},     {kProtocolQRB, u"Trimora", "Trimora Setup"},
      {kProtocolQRB, u"TQV710", "TQV710 Setup"},     {kProtocolQRB, u"Modem", "Modem Settings"},
      {kProtocolLON, u"Trimora", "Trimora Setup"},   {kProtocolLON, u"TQV710", "Trimora Setup"},
      {kProtocolLON, u"LONMark", ""},                {kProtocolMoru, u"Moru", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    MakeObject();
    S().general.supportedProtocols = u"QRB;LON";
    S().general.selectedProtocol = c.protocol;
    // Both lists get the same single entry, so that entry is the connection whichever protocol is
    // selected.
    S().qrb.connectionList = S().lon.connectionList = c.list;
    std::string opened;
    std::vector<std::function<void(HWND)>> actions = {[&](HWND d) {
      Press(d, 205);
      Press(d, IDCANCEL);
    }};
    if (*c.expected)
      actions.push_back([&](HWND settings) {
        opened = automation::ReadText(settings);
        Press(settings, IDCANCEL);
      });
    EXPECT_EQ(Show(actions), 2);
    EXPECT_EQ(opened, c.expected);
  }
}

// COM port 9 matches no entry, so none is selected. The slave list has 999 entries. The lower-case
// flow control "rts-idle" selects "RTS-IDLE". OK without choices writes the old values back, text
// included. Default Values resets port, bits, baud and flow control, but leaves the chosen slave
// and parity.
TEST_F(SetupDialogTest, QrbSettingsWriteOnOkOnlyAndDefaultValuesKeepTheSlave) {
  S().qrb.comPort = 9;
  S().qrb.node = 0;
  S().qrb.flowControl = u"rts-idle";
  S().qrb.baudRate = 19200;
  Items com, slave, flow;
  // Default Values, then Cancel: nothing changes.
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND q) {
          com = Entries(q, 211);
          slave = Entries(q, 202);
          flow = Entries(q, 219);
          // Default Values followed by Cancel leaves the settings untouched.
          Press(q, 222);
          Press(q, IDCANCEL);
        }});
  EXPECT_EQ(std::count_if(com.begin(), com.end(), [](const std::string& e) { return e[0] == '*'; }), 0);
  EXPECT_EQ(slave.size(), 999u);
  EXPECT_EQ(flow, (Items{"*RTS-IDLE", "NONE"}));
  EXPECT_EQ(S().qrb.comPort, 9);
  EXPECT_EQ(S().qrb.baudRate, 19200);
  // OK without choices writes the values back as they were.
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND q) { Press(q, IDOK); }});
  EXPECT_EQ(S().qrb.comPort, 9);
  EXPECT_EQ(S().qrb.node, 0);
  EXPECT_EQ(S().qrb.flowControl, Text(u"rts-idle"));
  // Default Values, a slave and a parity chosen, then OK.
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND q) {
          Press(q, 222);
          Pick(q, 202, "17");
          Pick(q, 213, "ODD");
          Press(q, IDOK);
        }});
  EXPECT_EQ(S().qrb.comPort, 1);
  EXPECT_EQ(S().qrb.dataBits, 7);
  EXPECT_EQ(S().qrb.stopBits, 1);
  EXPECT_EQ(S().qrb.baudRate, 9600);
  EXPECT_EQ(S().qrb.flowControl, Text(u"RTS-IDLE"));
  EXPECT_EQ(S().qrb.parity, Text(u"ODD"));
  EXPECT_EQ(S().qrb.node, 17);
}

// The modem slave list has 998 entries, so node 1000 matches none and is kept on OK. Default
// Values leaves the telephone number and the slave, and the baud rate is 9600 afterwards.
TEST_F(SetupDialogTest, ModemAndTrimoraKeepNumbersWithoutAChosenEntry) {
  S().qrb.connectionList = u"Modem";
  S().modem.node = 1000;
  S().modem.telephoneNumber = u"0815";
  Items slave;
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND m) {
          slave = Entries(m, 250);
          automation::TypeText(GetDlgItem(m, 246), "0041 56 205");
          Press(m, 222);  // leaves number and slave
          Press(m, IDOK);
        }});
  EXPECT_EQ(slave.size(), 998u);
  EXPECT_EQ(S().modem.node, 1000) << "no entry chosen: the stored number stays";
  // value_or turns an absent number into a failed match instead of an exception. find returning 0
  // means the stored text starts with what was typed.
  EXPECT_EQ(S().modem.telephoneNumber.value_or(u"?").find(u"0041 56 205"), 0u);
  EXPECT_EQ(S().modem.baudRate, 9600);

  S().qrb.connectionList = u"Trimora";
  S().trimora.applicationNumber = 150;
  S().trimora.node = 3;
  Items applications;
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND t) {
          applications = Entries(t, 242);
          Press(t, IDOK);
        }});
  // The Trimora application list has 99 entries. 150 matches none and stays; the node stays as
  // well.
  EXPECT_EQ(applications.size(), 99u);
  EXPECT_EQ(S().trimora.applicationNumber, 150);
  EXPECT_EQ(S().trimora.node, 3);
  Show({[&](HWND d) {
          Press(d, 205);
          Press(d, IDOK);
        },
        [&](HWND t) {
          // Chosen entries are taken: application 12 and node 998.
          Pick(t, 242, "12");
          Pick(t, 201, "998");
          Press(t, IDOK);
        }});
  EXPECT_EQ(S().trimora.applicationNumber, 12);
  EXPECT_EQ(S().trimora.node, 998);
}

// Ctrl+D on the protocol box opens the Developer Setup. With developer 0 its "No" box is checked.
// Checking the other box sets developer to 1 at once, and neither Escape nor the setup's Cancel
// undoes it.
TEST_F(SetupDialogTest, CtrlDOpensTheDeveloperSetupWhichKeepsItsClick) {
  S().general.developer = 0;
  bool noChecked = false;
  EXPECT_EQ(Show({[&](HWND d) {
                    automation::PressKey(GetDlgItem(d, 204), 'D', automation::kControl);
                    automation::Pump();
                    Press(d, IDCANCEL);
                  },
                  [&](HWND dev) {
                    EXPECT_EQ(automation::ReadText(dev), "Developer Setup");
                    noChecked = IsDlgButtonChecked(dev, 228) == BST_CHECKED;
                    ASSERT_TRUE(automation::SetCheck(GetDlgItem(dev, 227), true));
                    automation::PressKey(dev, VK_ESCAPE);
                    automation::Pump();
                  }}),
            2);
  EXPECT_TRUE(noChecked);
  EXPECT_EQ(S().general.developer, 1) << "the click counts, also after Escape and the setup's Cancel";
}

// Without the access right the protocol and connection are shown only; the
// terminal may still be asked to unlock, and Ctrl+D still opens the developer
// setup.
TEST_F(SetupDialogTest, WithoutAccessRightTheFieldsAreShownOnly) {
  // Without the access right the message box shows first and is answered by the IDOK passed to
  // Show. Ctrl+D and Configure then open their dialogs nested inside the first action, which use
  // the second and third actions.
  ASSERT_EQ(setup_->put_AccessRight(0), S_OK);
  S().general.unlockRequest = u"False";
  S().general.developer = 0;
  bool protocolEnabled = true, connectionEnabled = true, unlockEnabled = false, configureEnabled = false;
  bool okEnabled = false, cancelEnabled = false, comEnabled = true, defaultsEnabled = true;
  std::string developerTitle;
  EXPECT_EQ(Show({[&](HWND d) {
                    protocolEnabled = IsWindowEnabled(GetDlgItem(d, 204));
                    connectionEnabled = IsWindowEnabled(GetDlgItem(d, 206));
                    unlockEnabled = IsWindowEnabled(GetDlgItem(d, 261));
                    configureEnabled = IsWindowEnabled(GetDlgItem(d, 205));
                    okEnabled = IsWindowEnabled(GetDlgItem(d, IDOK));
                    cancelEnabled = IsWindowEnabled(GetDlgItem(d, IDCANCEL));
                    automation::PressKey(d, 'D', automation::kControl);
                    automation::Pump();
                    Press(d, 205);
                    ASSERT_TRUE(automation::SetCheck(GetDlgItem(d, 261), true));
                    Press(d, IDOK);
                  },
                  [&](HWND dev) {
                    developerTitle = automation::ReadText(dev);
                    automation::PressKey(dev, VK_ESCAPE);
                    automation::Pump();
                  },
                  [&](HWND q) {
                    comEnabled = IsWindowEnabled(GetDlgItem(q, 211));
                    defaultsEnabled = IsWindowEnabled(GetDlgItem(q, 222));
                    Press(q, IDOK);
                  }},
                 "en", IDOK),
            1);
  EXPECT_FALSE(protocolEnabled);
  EXPECT_FALSE(connectionEnabled);
  EXPECT_TRUE(unlockEnabled);
  EXPECT_TRUE(configureEnabled);
  EXPECT_TRUE(okEnabled);
  EXPECT_TRUE(cancelEnabled);
  EXPECT_EQ(developerTitle, "Developer Setup");
  EXPECT_FALSE(comEnabled);
  EXPECT_FALSE(defaultsEnabled);
  ASSERT_FALSE(shown_.empty());
  EXPECT_EQ(shown_[0].kind, "MessageBox");
  EXPECT_EQ(shown_[0].caption, "Communication Setup");
  EXPECT_EQ(shown_[0].text,
            "You are not allowed to change the communication settings.\nAsk your system administrator for the "
            "access right.\nThe settings are shown only.");
  EXPECT_EQ(shown_[0].type, MB_OK);
  // The QRB settings dialog was closed with OK while its fields were disabled, and the port stays
  // at its default 1.
  EXPECT_EQ(S().qrb.comPort, 1) << "OK writes the old values back";
  EXPECT_EQ(S().general.unlockRequest, Text(u"True")) << "the unlock request is the user's also without the right";
}

TEST_F(SetupDialogTest, UnlockIsTakenOnOkOnly) {
  // "Maybe" is shown unticked. Cancel keeps the text, and OK writes "False" or "True" from the
  // box.
  S().general.unlockRequest = u"Maybe";
  bool tickedAtStart = true;
  EXPECT_EQ(Show({[&](HWND d) {
                    tickedAtStart = IsDlgButtonChecked(d, 261) == BST_CHECKED;
                    ASSERT_TRUE(automation::SetCheck(GetDlgItem(d, 261), true));
                    Press(d, IDCANCEL);
                  }}),
            2);
  EXPECT_FALSE(tickedAtStart);
  EXPECT_EQ(S().general.unlockRequest, Text(u"Maybe"));
  EXPECT_EQ(Show({[&](HWND d) {
                    ASSERT_TRUE(automation::SetCheck(GetDlgItem(d, 261), true));
                    ASSERT_TRUE(automation::SetCheck(GetDlgItem(d, 261), false));
                    Press(d, IDOK);
                  }}),
            1);
  EXPECT_EQ(S().general.unlockRequest, Text(u"False"));
  S().general.unlockRequest = u"True";
  EXPECT_EQ(Show({[&](HWND d) {
                    tickedAtStart = IsDlgButtonChecked(d, 261) == BST_CHECKED;
                    Press(d, IDOK);
                  }}),
            1);
  EXPECT_TRUE(tickedAtStart);
}

// With "de" the title and the Configure button come from the German texts.
TEST_F(SetupDialogTest, TextsComeInTheLanguageAskedFor) {
  std::string title, configure;
  Show({[&](HWND d) {
         title = automation::ReadText(d);
         configure = automation::ReadText(GetDlgItem(d, 205));
         Press(d, IDCANCEL);
       }},
       "de");
  EXPECT_EQ(title, "Kommunikationseinstellungen");
  EXPECT_EQ(configure, "&Konfigurieren...");  // the text by number, given its letter
}

TEST_F(SetupDialogTest, TheSetupLogTracesTheDialog) {
  S().qrb.connectionList = u"Direct;Modem";
  S().lon.connectionList = std::nullopt;
  Show({[&](HWND d) { Press(d, IDCANCEL); }});
  // The log sits in the root of drive C. An absent LON list is logged as "(null)", and the lines
  // are CRLF-terminated between the opened and closes markers.
  EXPECT_EQ(tqv::testing::ReadFile(machine_.driveC() / "1QMTLinkpnLogg.log"),
            "-+-+-+-+- Log file opened -+-+-+-+-\r\n"
            "QRBConnections:= Direct;Modem\r\n"
            "LONConnections:= (null)\r\n"
            "Selected protocol is QRB\r\n"
            "-+-+-+-+- Log file closes -+-+-+-+-\r\n");
  // A line of any length is written whole.
  const std::string longList(40000, 'x');
  // The 40000 characters must appear unbroken in one line.
  S().qrb.connectionList = std::u16string(longList.begin(), longList.end());
  Show({[&](HWND d) { Press(d, IDCANCEL); }});
  EXPECT_NE(tqv::testing::ReadFile(machine_.driveC() / "1QMTLinkpnLogg.log").find("QRBConnections:= " + longList + "\r\n"),
            std::string::npos);
}

// The setup log has a fixed name in the drive's root: a link or a pipe
// someone put under that name is neither written through nor waited on;
// the log is then not written.
TEST_F(SetupDialogTest, TheSetupLogIsNotWrittenThroughALinkOrIntoAPipe) {
  const auto other = machine_.driveC() / "other.txt";
  const auto log = machine_.driveC() / "1QMTLinkpnLogg.log";
  // Each case plants a link or a pipe at the log's name that leads to other. Writing a line must
  // return by itself, must leave other as "kept" and must leave the planted entry's type as the
  // case expects.
  for (const auto& c : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(c.name);
    tqv::testing::WriteFile(other, "kept");
    // The old log is removed first so the plant starts on an empty name; removing a name that is
    // not there does not throw.
    std::filesystem::remove(log);
    ASSERT_TRUE(c.plant(log, other));
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(log, [] {
      linkpane::SetupLog setupLog;
      setupLog.Line("a line");
    })) << "the setup log waits on the pipe";
    EXPECT_EQ(tqv::testing::ReadFile(other), "kept");
    EXPECT_EQ(std::filesystem::symlink_status(log).type(), c.stays);
  }
}

// With the database missing, the call fails with E_FAIL before any window is shown. With no text
// server at all, it returns E_POINTER, and the log holds only the opened and closes lines.
TEST_F(SetupDialogTest, WithoutTextServerOrLanguageNoDialogIsShown) {
  // The database cannot be opened: SetLanguage is refused and returned.
  SetResourceDbPath("C:\\missing\\QmtTexts.db");
  MakeObject();
  automation::Begin();
  EXPECT_EQ(setup_->ShowCommunicationSetupDialog(Bstr(u"en").Get()), E_FAIL);
  EXPECT_TRUE(automation::Transcript().empty());
  automation::End();
  // No text server at all.
  CoRevokeClassObject(languageCookie_);
  languageCookie_ = 0;
  MakeObject();
  EXPECT_FALSE(obj_->HasTextServer());
  EXPECT_EQ(setup_->ShowCommunicationSetupDialog(Bstr(u"en").Get()), E_POINTER);
  EXPECT_EQ(tqv::testing::ReadFile(machine_.driveC() / "1QMTLinkpnLogg.log"),
            "-+-+-+-+- Log file opened -+-+-+-+-\r\n-+-+-+-+- Log file closes -+-+-+-+-\r\n");
}

}  // namespace
