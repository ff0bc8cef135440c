// The configuration dialogs of the bus server driven as a person would:
// the order of the checks with their texts, icons and focus, what is
// written, the telephone field, refused configuration and moving the
// configuration folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "outside/ddeserverkit/wwselect.h"
#include "platform/fs/file_api.h"
#include "platform/profile/profile.h"
#include "platform/serial/port_map.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/tests/ui_fixture.h"
#include "qrbbus/server/config_dialogs.h"
#include "qrbbus/server/parameters_dialog.h"
#include "qrbbus/server/tests/dialog_test_support.h"
#include "qrbbus/server/topic_dialog.h"

namespace automation = tqv::ui::automation;

namespace qrbbus {
namespace {

class ConfigDialogsTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterConfigDialogs();
    std::filesystem::create_directories(machine_.driveC() / "Qrb Data");
    std::filesystem::create_directories(machine_.driveC() / "Elsewhere");
    std::filesystem::create_directories(machine_.driveC() / "Third");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Qrb Data"));
    config_.Load("");
    ASSERT_TRUE(tqv::serial::MapPort("/dev/ttyS0", "COM1"));
    ASSERT_TRUE(tqv::serial::MapPort("/dev/ttyS1", "COM2"));
    Put("COM1:", "BaudRate", "9600");
    Put("Topic EXIST", "Interface", "COM1");
    Put("Topic EXIST", "Slave", "5");
    Put("Topic EXIST", "UpdateInterval", "1000");
  }
  void Put(const char* section, const char* key, const char* value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, config_.configurationFile().c_str()));
  }
  std::string Get(const char* section, const char* key, const std::string& file = "") {
    char text[300] = {};
    GetPrivateProfileStringA(section, key, "<none>", text, sizeof text,
                             (file.empty() ? config_.configurationFile() : file).c_str());
    return text;
  }
  static std::vector<std::string> Boxes() { return testing::Boxes(); }
  static std::string Content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Keep(HWND dlg, const char* name) { testing::KeepSnapshot(dlg, name); }
  static void SetText(HWND dlg, int id, const std::string& text) { SetDlgItemTextA(dlg, id, text.c_str()); }
  static std::string Text(HWND dlg, int id) { return automation::ReadText(GetDlgItem(dlg, id)); }

  QrbLog log_;
  BusConfig config_{log_};
  ConfigDialogs dialogs_{config_, "QRBBUS"};
};

TEST_F(ConfigDialogsTest, InterfaceChecksStopAtTheFirstFailureWithItsTextIconAndFocus) {
  struct Case {
    const char* what;
    std::function<void(HWND)> enter;
    const char* box;
    int focus;
  };
  auto none = [](int id) { return [id](HWND d) { SendDlgItemMessageA(d, id, CB_SETCURSEL, static_cast<WPARAM>(-1), 0); }; };
  auto text = [](int id, const char* t) { return [id, t](HWND d) { SetText(d, id, t); }; };
  auto all = [](std::vector<std::function<void(HWND)>> steps) {
    return [steps](HWND d) {
      for (auto& s : steps) s(d);
    };
  };
  const Case cases[] = {
      {"no bit rate, then everything else wrong",
       all({none(kIfBitRate), none(kIfParity), none(kIfRts), text(kIfReplyTimeout, "99"), text(kIfRetries, "10")}),
       "Invalid baudrate selected | OK, Error", kIfBitRate},
      {"no parity", all({none(kIfParity), none(kIfRts), text(kIfReplyTimeout, "99")}),
       "Invalid parity selected, valid choices: Even, Odd, None, Mark, Space | OK, Warning", kIfParity},
      {"no RTS mode", all({none(kIfRts), text(kIfReplyTimeout, "99")}),
       "Invalid RTS Control selected, valid choices; Idle, Enable, Handshake, Toggle | OK, Warning", kIfRts},
      {"reply time-out 99", all({text(kIfReplyTimeout, "99"), text(kIfRetries, "10")}), "Time to reply | OK, Warning",
       kIfReplyTimeout},
      {"reply time-out 60001 (above the range)", text(kIfReplyTimeout, "60001"), "Time to reply | OK, Warning",
       kIfReplyTimeout},
      {"reply time-out not a number", text(kIfReplyTimeout, "5x"), "Time to reply | OK, Warning", kIfReplyTimeout},
      {"retries 10", all({text(kIfRetries, "10"), text(kIfTimeSync, "3601")}),
       "Number of times to retry a failed message (0 - 9) | OK, Warning", kIfRetries},
      {"broadcast 3601", all({text(kIfTimeSync, "3601"), text(kIfEventUpdateRate, "60001")}),
       "Rate at which to broadcast current time to all devices (0 = no broadcast) | OK, Warning", kIfTimeSync},
      {"event interval 60001", text(kIfEventUpdateRate, "60001"),
       "Rate to poll for new events by (0 = no polling of events) | OK, Warning", kIfEventUpdateRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    automation::OnNextDialog([&](HWND dlg) {
      c.enter(dlg);
      automation::Click(GetDlgItem(dlg, IDOK));
      EXPECT_TRUE(IsWindow(dlg)) << "the dialog stays open";
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focus));
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    dialogs_.InterfaceDialog(nullptr, "COM2");
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_TRUE(automation::End().empty());
    EXPECT_EQ(Get("COM2:", "BaudRate"), "<none>") << "nothing written";
  }
}

TEST_F(ConfigDialogsTest, InterfaceShowsAndWritesEveryFieldWithTheRangeEndsAccepted) {
  automation::OnNextDialog([&](HWND dlg) {
    EXPECT_EQ(automation::ReadText(dlg), "Interface Definition - COM1");
    EXPECT_EQ(Text(dlg, kIfBitRate), "9600");
    EXPECT_EQ(Text(dlg, kIfParity), "Even");
    EXPECT_EQ(Text(dlg, kIfRts), "Enable");
    EXPECT_EQ(IsDlgButtonChecked(dlg, kIfData7), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kIfStop1), BST_CHECKED);
    EXPECT_EQ(Text(dlg, kIfReplyTimeout), "500");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kIfBrowse)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    Keep(dlg, "qrbbus-interface.png");
    EXPECT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kIfBitRate), "38400"));
    EXPECT_TRUE(automation::SetCheck(GetDlgItem(dlg, kIfData8), true));
    EXPECT_TRUE(automation::SetCheck(GetDlgItem(dlg, kIfStop2), true));
    EXPECT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kIfParity), "Space"));
    EXPECT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kIfRts), "Toggle"));
    EXPECT_TRUE(automation::SetCheck(GetDlgItem(dlg, kIfChecksum), false));
    EXPECT_TRUE(automation::SetCheck(GetDlgItem(dlg, kIfAlwaysReadEvents), true));
    SetText(dlg, kIfReplyTimeout, "60000");
    SetText(dlg, kIfRetries, "9");
    SetText(dlg, kIfTimeSync, "3600");
    SetText(dlg, kIfEventUpdateRate, "60000");
    SetText(dlg, kIfEventFile, "C:\\Qrb Data\\EV.LOG");
    automation::Click(GetDlgItem(dlg, kIfHelp));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  dialogs_.InterfaceDialog(nullptr, "COM1");
  InterfaceSettings s;
  ASSERT_TRUE(config_.ReadInterface("COM1", s));
  EXPECT_EQ(s.bitRate, 38400u);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.stopBits, 2);
  EXPECT_EQ(s.parity, kParitySpace);
  EXPECT_EQ(s.rtsMode, 3u);
  EXPECT_EQ(s.checksum, 0);
  EXPECT_EQ(s.replyTimeout, 60000u);
  EXPECT_EQ(s.retries, 9);
  EXPECT_EQ(s.timeSyncRate, 3600);
  EXPECT_EQ(s.alwaysReadEvents, 1);
  EXPECT_EQ(s.eventUpdateRate, 60000);
  EXPECT_EQ(s.eventFile, "C:\\Qrb Data\\EV.LOG");
  bool help = false;
  for (const auto& t : automation::Transcript()) help = help || (t.kind == "Help" && t.caption == "QRBBUS.HLP");
  EXPECT_TRUE(help);
}

TEST_F(ConfigDialogsTest, InterfacesWhileATopicIsInUseAreReadOnly) {
  automation::AnswerMessageBox(IDOK);  // configuration not allowed
  automation::OnNextDialog([&](HWND list) {
    std::vector<std::string> names;
    for (const auto& i : automation::Items(GetDlgItem(list, ddekit::kSelectList))) names.push_back(i.columns.at(0));
    EXPECT_EQ(names, (std::vector<std::string>{"COM1 - [configured]", "COM2 - [not configured]",
                                               "TAPI - [not configured]"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectAdd)));
    Keep(list, "qrbbus-interfaces.png");
    automation::OnNextDialog([](HWND dlg) {
      EXPECT_EQ(automation::ReadText(dlg), "Interface Definition - COM2");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(list, ddekit::kSelectList), "COM2 - [not configured]"));
    automation::Click(GetDlgItem(list, ddekit::kSelectModify));
    automation::Click(GetDlgItem(list, ddekit::kSelectDone));
  });
  EXPECT_FALSE(dialogs_.Interfaces(nullptr, 1));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Configuration is not allowed while topics are in use. | OK, Warning"});
  // Adding and removing interfaces is refused by the callbacks themselves.
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  AddInterface(nullptr);
  DeleteInterface(nullptr, 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1], "It is not possible to add any interfaces. | OK, Error");
  EXPECT_EQ(boxes[2], "It is not possible to remove any interfaces. | OK, Error");
}

TEST_F(ConfigDialogsTest, OnlyTapiOpensItsDialogAtOnce) {
  tqv::serial::UnmapPort("/dev/ttyS0");
  tqv::serial::UnmapPort("/dev/ttyS1");
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(automation::ReadText(dlg), "Interface Definition - TAPI");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  EXPECT_TRUE(dialogs_.Interfaces(nullptr, 0));
}

TEST_F(ConfigDialogsTest, NewTopicChecksInOrderWithTextIconAndFocus) {
  struct Case {
    const char* name;
    const char* slave;
    const char* interval;
    const char* box;
    int focus;
  };
  const Case cases[] = {
      {"", "0", "49", "First character in Topic name must be alphabetic (A-Z) | OK, Warning", kTopicName},
      {"   ", "5", "1000", "First character in Topic name must be alphabetic (A-Z) | OK, Warning", kTopicName},
      {"1Line", "5", "1000", "First character in Topic name must be alphabetic (A-Z) | OK, Error", kTopicName},
      {"Line [1]", "5", "1000", "Topic name may not contain brackets ('[, ]') | OK, Warning", kTopicName},
      {"EXIST", "900", "1000", "Topic 'EXIST' already exists | OK, Warning", kTopicName},
      {"T1", "900", "49", "Invalid slave number, valid range 1-999 (excluding 900) | OK, Error", kTopicSlave},
      {"T1", "0", "1000", "Invalid slave number, valid range 1-999 (excluding 900) | OK, Error", kTopicSlave},
      {"T1", "1000", "1000", "Invalid slave number, valid range 1-999 (excluding 900) | OK, Error", kTopicSlave},
      {"T1", "5", "49", "Update Interval must be 50 - 86400000 ms (86400000 ms = 24 h) | OK, Warning",
       kTopicUpdateInterval},
      {"T1", "5", "86400001", "Update Interval must be 50 - 86400000 ms (86400000 ms = 24 h) | OK, Warning",
       kTopicUpdateInterval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kTopicName)) << "a new topic starts on its name";
      SetText(dlg, kTopicName, c.name);
      SetText(dlg, kTopicSlave, c.slave);
      SetText(dlg, kTopicUpdateInterval, c.interval);
      automation::Click(GetDlgItem(dlg, IDOK));
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focus));
      if (c.focus == kTopicUpdateInterval) {
        DWORD from = 0, to = 0;
        SendDlgItemMessageA(dlg, kTopicUpdateInterval, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                            reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(to - from, std::string(c.interval).size()) << "the text is selected";
      }
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_FALSE(TopicDialog(nullptr, dialogs_, "", true));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_TRUE(automation::End().empty());
  }
  EXPECT_EQ(Get("Topic T1", "Interface"), "<none>");
  EXPECT_EQ(Get("Topic Line [1]", "Interface"), "<none>");
}

TEST_F(ConfigDialogsTest, TelephoneFieldFollowsTheInterfaceAndTheTopicIsWritten) {
  automation::OnNextDialog([&](HWND dlg) {
    EXPECT_EQ(automation::ReadText(dlg), "Topic Definition");
    EXPECT_EQ(Text(dlg, kTopicApplication), "QRBBUS");
    std::vector<std::string> ports;
    for (const auto& i : automation::Items(GetDlgItem(dlg, kTopicInterface))) ports.push_back(i.columns.at(0));
    EXPECT_EQ(ports, (std::vector<std::string>{"COM1", "COM2", "TAPI"}));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kTopicTelephone)));
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kTopicInterface), "TAPI"));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kTopicTelephone)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kTopicTelephoneLabel)));
    Keep(dlg, "qrbbus-topic-tapi.png");
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kTopicInterface), "COM2"));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kTopicTelephone)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, kTopicTelephoneLabel)));
    automation::TypeText(GetDlgItem(dlg, kTopicName), "Relay 7  ");
    SetText(dlg, kTopicSlave, "7");
    SetText(dlg, kTopicUpdateInterval, "86400000");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_TRUE(TopicDialog(nullptr, dialogs_, "", true));
  EXPECT_EQ(Get("Topic Relay 7", "Interface"), "COM2");
  EXPECT_EQ(Get("Topic Relay 7", "Slave"), "7");
  EXPECT_EQ(Get("Topic Relay 7", "UpdateInterval"), "86400000");

  // An existing topic: its name is read-only and the focus starts on the port.
  automation::OnNextDialog([&](HWND dlg) {
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kTopicInterface));
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dlg, kTopicName), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(Text(dlg, kTopicInterface), "COM2");
    EXPECT_EQ(Text(dlg, kTopicUpdateInterval), "86400000");
    SetText(dlg, kTopicUpdateInterval, "50");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  EXPECT_TRUE(TopicDialog(nullptr, dialogs_, "Relay 7", false));
  EXPECT_EQ(Get("Topic Relay 7", "UpdateInterval"), "50");
}

// A dial string is stored as the field shows it: a long one whole, and
// one past what the topic's reader takes back is stopped while typed.
TEST_F(ConfigDialogsTest, TheTelephoneNumberIsStoredAsTheFieldShowsIt) {
  const std::string digits = "0,,0049301234567,,,,1234#,,,,";
  const struct {
    const char* topic;
    std::string typed;
    size_t shown;
  } cases[] = {{"Dial Long", digits + digits + digits, digits.size() * 3}, {"Dial Longer", std::string(300, '5'), 259}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    automation::Begin();
    std::string shown;
    automation::OnNextDialog([&](HWND dlg) {
      automation::TypeText(GetDlgItem(dlg, kTopicName), c.topic);
      ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kTopicInterface), "TAPI"));
      SetText(dlg, kTopicTelephone, "");
      automation::TypeText(GetDlgItem(dlg, kTopicTelephone), c.typed);
      shown = Text(dlg, kTopicTelephone);
      SetText(dlg, kTopicSlave, "7");
      SetText(dlg, kTopicUpdateInterval, "1000");
      automation::Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_TRUE(TopicDialog(nullptr, dialogs_, "", true));
    EXPECT_EQ(shown, c.typed.substr(0, c.shown));
    EXPECT_EQ(Get((std::string("Topic ") + c.topic).c_str(), "TelephoneNo"), shown);
    EXPECT_EQ(config_.ReadTopic(c.topic).telephoneNo, shown);
    EXPECT_TRUE(automation::End().empty());
  }
}

TEST_F(ConfigDialogsTest, TopicsWhileInUseOpenReadOnlyAndADeleteIsAskedWhenAllowed) {
  automation::AnswerMessageBox(IDOK);  // not allowed
  automation::OnNextDialog([](HWND list) {
    EXPECT_EQ(automation::ReadText(list), "Topic Definition");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectAdd)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectDelete)));
    automation::OnNextDialog([](HWND dlg) {
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    automation::Click(GetDlgItem(list, ddekit::kSelectModify));
    automation::Click(GetDlgItem(list, ddekit::kSelectDone));
  });
  EXPECT_FALSE(dialogs_.Topics(nullptr, 2));

  automation::OnNextDialog([](HWND list) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(list, ddekit::kSelectAdd)));
    automation::AnswerMessageBox(IDYES);
    ASSERT_TRUE(automation::SelectListItem(GetDlgItem(list, ddekit::kSelectList), "EXIST"));
    automation::Click(GetDlgItem(list, ddekit::kSelectDelete));
    EXPECT_TRUE(automation::Items(GetDlgItem(list, ddekit::kSelectList)).empty());
    automation::Click(GetDlgItem(list, ddekit::kSelectDone));
  });
  EXPECT_TRUE(dialogs_.Topics(nullptr, 0));
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Really delete Topic EXIST ? | YesNo, Question");
  EXPECT_EQ(Get("Topic EXIST", "Interface"), "<none>");
}

TEST_F(ConfigDialogsTest, ParametersCheckTickAndFolderThenMoveTheFileWithYesOrNo) {
  struct Case {
    const char* tick;
    const char* folder;
    const char* box;
    int focus;
  };
  const Case bad[] = {
      {"9", "C:\\Nowhere", "Protocol timer tick must be 10 - 250 milliseconds | OK, Error", kParProtocolTimer},
      {"251", "C:\\Elsewhere", "Protocol timer tick must be 10 - 250 milliseconds | OK, Error", kParProtocolTimer},
      {"10", "C:\\Nowhere", "Specified directory does not exist or is invalid | OK, Error", kParFolder},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(std::string(c.tick) + " " + c.folder);
    automation::Begin();
    automation::AnswerMessageBox(IDOK);
    automation::OnNextDialog([&](HWND dlg) {
      SetText(dlg, kParProtocolTimer, c.tick);
      SetText(dlg, kParFolder, c.folder);
      automation::Click(GetDlgItem(dlg, IDOK));
      EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focus));
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_FALSE(ParametersDialog(nullptr, dialogs_, false));
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_TRUE(automation::End().empty());
  }

  const std::string old = config_.configurationFile();
  struct Move {
    int answer;
    const char* folder;
    bool copied;
  } moves[] = {{IDYES, "C:\\Elsewhere\\", true}, {IDNO, "C:\\Third  ", false}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.folder);
    automation::Begin();
    std::string from = config_.configurationFile();
    automation::AnswerMessageBox(m.answer);
    automation::AnswerMessageBox(IDOK);
    automation::OnNextDialog([&](HWND dlg) {
      Keep(dlg, "qrbbus-parameters.png");
      SetText(dlg, kParProtocolTimer, "250");
      EXPECT_TRUE(automation::SetCheck(GetDlgItem(dlg, kParNetDde), true));
      SetText(dlg, kParFolder, m.folder);
      automation::Click(GetDlgItem(dlg, IDOK));
    });
    EXPECT_TRUE(ParametersDialog(nullptr, dialogs_, false));
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Do you want to copy the current\nconfiguration file to the new location? | YesNo, Question");
    EXPECT_EQ(boxes[1],
              "Changes have been applied.\nThey will take effect the next time the server is started. | OK, Warning");
    EXPECT_TRUE(automation::End().empty());
    EXPECT_NE(config_.configurationFile(), from);
    EXPECT_EQ(Get("QRBBUS", "ConfigurationFile", config_.pointerFile()), config_.configurationFile());
    EXPECT_EQ(Get("QRBBUS", "ProtocolTimer"), "250");
    EXPECT_EQ(Get("QRBBUS", "ValidDataTimeout"), "1");
    EXPECT_EQ(Get("Topic EXIST", "Interface") == "COM1", m.copied);
    EXPECT_EQ(Get("Topic EXIST", "Interface", from), "COM1") << "the old file stays in place";
  }
  EXPECT_EQ(config_.configurationFile(), "C:\\Third\\QRBBUS.ini");
  EXPECT_EQ(Get("Topic EXIST", "Interface", old), "COM1");
}

// Yes to the copy and the copy cannot be made (a read-only configuration
// file of that name in the folder): nothing moves, and the box says so,
// rather than the server going on from the other file after "applied".
TEST_F(ConfigDialogsTest, ParametersKeepTheFileWhenTheAskedCopyFails) {
  const std::string old = config_.configurationFile();
  const std::filesystem::path there = machine_.driveC() / "Third" / "QRBBUS.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("Topic OTHER", "Interface", "COM2", "C:\\Third\\QRBBUS.ini"));
  std::filesystem::permissions(there, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const std::string pointed = Get("QRBBUS", "ConfigurationFile", config_.pointerFile());
  const std::string before = Content(there);

  automation::Begin();
  automation::AnswerMessageBox(IDYES);
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([&](HWND dlg) {
    SetText(dlg, kParProtocolTimer, "200");
    SetText(dlg, kParFolder, "C:\\Third");
    automation::Click(GetDlgItem(dlg, IDOK));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kParFolder));
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  EXPECT_FALSE(ParametersDialog(nullptr, dialogs_, false));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "Do you want to copy the current\nconfiguration file to the new location? | YesNo, Question",
                         "Unable to save configuration information | OK, Warning"}));
  EXPECT_TRUE(automation::End().empty());
  EXPECT_EQ(config_.configurationFile(), old);
  EXPECT_EQ(Get("QRBBUS", "ConfigurationFile", config_.pointerFile()), pointed);
  EXPECT_EQ(Content(there), before) << "the other file is left alone";
}

}  // namespace
}  // namespace qrbbus
