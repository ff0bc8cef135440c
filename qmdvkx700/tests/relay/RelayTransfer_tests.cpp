// Exchanges with the simulated terminal: the request sequences it sees, the
// files written, and the ends of failed exchanges.
#include "qmdvkx700/tests/relay/relay_fixture.h"

namespace relaytest {
namespace {

using Lines = std::vector<std::string>;

// Every transcript compared in full below starts with this connect line and ends with DisConnect,
// failures included.
const char* const kConnect = "Connect (version code received, serial number code received, lock-up code received)";

// A whole-terminal read runs a handshake, the items 101 and 102, and a release for each of the
// four setting groups. It then reads the global item 201 once, in group 0.
TEST_F(RelayTest, ReadWholeTerminalRunsHandshakeTransferAndReleasePerGroupThenGlobal) {
  // 301 is no item of the read (it does not apply in the terminal's present
  // settings): the value an earlier read left for it goes.
  tqv::testing::WriteFile(InstFile("T1.plc"),
                          "Terminal values of T1\r\n101\t0\t0\t0\t0\r\n102\t0\t0\t0\t0\r\n201\t0\r\n301\t5\t5\t5\t5\r\n");
  ReloadInstance();
  ASSERT_EQ(Send(6, 101, true), 0);
  Lines expected = {kConnect};
  for (int g = 0; g < 4; ++g) {
    const std::string n = std::to_string(g);
    expected.push_back("Read group " + n + ": Update(setting group " + n + "), Check");
    expected.push_back("Read group " + n + ": 101, 102");
    expected.push_back("Read: Release(unlock code received)");
  }
  expected.push_back("Read group 0: 201");
  expected.push_back("DisConnect");
  EXPECT_EQ(Transcript(), expected);
  // Handshake, transfer and release per group, then the global items.
  EXPECT_EQ(Manager().packets, std::vector<long>{3 * 4 + 2 * 4 + 1});
  // The groups in transfer order: 0 to 3 for the per-group items, then 0 again for the global
  // item.
  EXPECT_EQ(Manager().groups, (std::vector<long>{0, 1, 2, 3, 0}));
  EXPECT_EQ(mode_, 0);
  // What the read brought, and nothing else; a line the module makes has a
  // field for each of the four setting groups.
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")),
            "Terminal values of T1\r\n101\t10\t11\t12\t13\r\n102\t20\t21\t22\t23\r\n201\t30\t\t\t\r\n");
  // The tool values are not touched by a read.
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.dat")), "Values of T1\r\n101\t1\t2\t3\t4\r\n102\t5\t6\t7\t8\r\n201\t9\r\n");
  // The root storage holds the last answer.
  std::vector<std::u16string> names;
  // Only the last answer, the one for item 201, stays in the root storage.
  ASSERT_EQ(qmd::relay::ReadItemNames(root_.Get(), names), S_OK);
  EXPECT_EQ(names, std::vector<std::u16string>{u"201"});
}

// The link hub object of the first exchange is kept for the second, and no Messenger object is
// created along the way.
TEST_F(RelayTest, SecondExchangeReusesTheConnection) {
  ASSERT_EQ(Send(6, 101, true), 0);
  ILinkhub* first = transfer_->Comm().CommObject();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Send(6, 101, true), 0);
  EXPECT_EQ(transfer_->Comm().CommObject(), first);
  EXPECT_EQ(Messenger().created, 0);
}

// A write takes the write lock for each group, sends that group's values and saves them with an E
// command for the group. Then it writes the global item and saves it with a B command, so the
// packet count is one above the read's 21.
TEST_F(RelayTest, WriteWholeTerminalSendsValuesAndSaveCommands) {
  ASSERT_EQ(Send(6, 101, false), 0);
  Lines expected = {kConnect};
  for (int g = 0; g < 4; ++g) {
    const std::string n = std::to_string(g);
    expected.push_back("Write group " + n +
                       ": Update(write lock code received), Check(send write lock code received)");
    expected.push_back("Write group " + n + ": 101, 102");
    expected.push_back("Write: Save(WSE 1 group " + n + ")");
  }
  expected.push_back("Write group 0: 201");
  expected.push_back("Write: Save(WSB 2 group 0)");
  expected.push_back("DisConnect");
  EXPECT_EQ(Transcript(), expected);
  EXPECT_EQ(Manager().packets, std::vector<long>{3 * 4 + 2 * 4 + 1 + 1});
  // The terminal gets the tool values group by group: in T1.dat, 101 holds 1 to 4 and 102 holds 5
  // to 8.
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(TerminalValue("101", g), std::to_string(1 + g));
    EXPECT_EQ(TerminalValue("102", g), std::to_string(5 + g));
  }
  EXPECT_EQ(TerminalValue("201", 0), "9");
}

// Reading one element touches only the active setting group, here group 1. Only the second field
// of 101 and of 102 changes, and the global item 201 is not read.
TEST_F(RelayTest, ReadOneElementOfTheActiveSettingGroup) {
  ASSERT_EQ(Send(6, 1, true), 0);
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Read group 1: Update(setting group 1), Check", "Read group 1: 101, 102",
                                 "Read: Release(unlock code received)", "DisConnect"}));
  // Two items, one save type ("A"), handshake and release.
  EXPECT_EQ(Manager().packets, std::vector<long>{2 + 1 + 3});
  EXPECT_EQ(Manager().groups, std::vector<long>{1});
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")),
            "Terminal values of T1\r\n101\t0\t11\t0\t0\r\n102\t0\t21\t0\t0\r\n201\t0\r\n");
}

TEST_F(RelayTest, WriteElementSaveListsAndGlobalElements) {
  struct Case {
    std::u16string saveTypes;
    std::vector<std::u16string> parameters;
    Lines expected;
  };
  // The element's save types decide the commands. A gets the write lock and an E save for the
  // active group, a list of keys sends one save per key in list order, and an empty list sends the
  // values without saving.
  const Case cases[] = {
      // Per setting group: handshake with the write lock, values, save of "E" for the active group.
      {u"A",
       {u"101"},
       {kConnect, "Write group 1: Update(write lock code received), Check(send write lock code received)",
        "Write group 1: 101", "Write: Save(WSE 1 group 1)", "DisConnect"}},
      // Two keys: two save commands in list order, no handshake.
      {u"E,B",
       {u"201"},
       {kConnect, "Write group 0: 201", "Write: Save(WSE 1 group 0)", "Write: Save(WSB 2 group 0)",
        "DisConnect"}},
      // No save type: the values only.
      {u"", {u"201"}, {kConnect, "Write group 0: 201", "DisConnect"}},
  };
  for (const Case& c : cases) {
    // The transcript is cleared so that each case is compared on its own.
    ClearTranscript();
    elementSaveTypes_ = c.saveTypes;
    elementParameters_ = c.parameters;
    EXPECT_EQ(Send(6, 1, false), 0);
    EXPECT_EQ(Transcript(), c.expected) << tqv::text::WideToAnsi(c.saveTypes);
  }
  // Item 101's group 1 field in the terminal is 2, the second field of its tool line.
  EXPECT_EQ(TerminalValue("101", 1), "2");
}

// The values of an unknown save type are sent before the failure, and the connection is still
// ended.
TEST_F(RelayTest, UnknownSaveTypeFailsAndEndsTheConnection) {
  elementSaveTypes_ = u"X";
  elementParameters_ = {u"201"};
  EXPECT_EQ(Send(6, 1, false), -98994);
  EXPECT_EQ(ErrorText(), "Save type does not exist.");
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Write group 0: 201", "DisConnect"}));
}

// ---------------------------------------------------------------------------
// Options

class RelayOptionsTest : public RelayTest {
 protected:
  // Info kind 3 set to "1" and a reload turn the option flags on. The control line then makes the
  // simulated terminal report option 12 as 0.
  void SetUp() override {
    RelayTest::SetUp();
    db_->info[3] = Variant::Str(u"1");
    ReloadInstance();
    ASSERT_EQ(flags_->IsEnabled(), 1);
    // The terminal was re-ordered without option 12.
    Control("Option.O012=0\n");
  }
};

// With the Messenger's default answer, the options are read as their own transfer of items 11 and
// 12 in group 0, before the parameters. T1.opt is written, flag 12 is cleared and Send returns
// 1011.
TEST_F(RelayOptionsTest, OkReadsOptionsBeforeTheParametersAndAnswers1011) {
  ASSERT_EQ(Send(6, 1, true), 1011);
  ASSERT_EQ(Messenger().types.size(), 1u);
  EXPECT_EQ(Messenger().types[0], 49);
  EXPECT_EQ(Messenger().captions[0], u"QMT");
  EXPECT_EQ(Messenger().texts[0].substr(0, 50), u"This terminal support options and these are not\nad");
  EXPECT_EQ(type_, 6u | 8u);
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Read group 0: 11, 12", "Read group 1: Update(setting group 1), Check",
                                 "Read group 1: 101, 102", "Read: Release(unlock code received)",
                                 "DisConnect"}));
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.opt")), "Options of T1\r\n11\tIO\t1\r\n12\tCOM\t0\r\n");
  // Two packet lists: 2 for the option items, then 2 items, 1 save type and 3 handshake and
  // release for the parameter read.
  EXPECT_EQ(Manager().packets, (std::vector<long>{2, 2 + 1 + 3}));
  EXPECT_EQ(flags_->IsFlagSet(u"12"), 0);
  EXPECT_EQ(instance_->getCommInitiated(), 1);
  // Once read, the question is not asked again.
  ASSERT_EQ(Send(6, 1, true), 0);
  EXPECT_EQ(Messenger().types.size(), 1u);
}

TEST_F(RelayOptionsTest, CancelTransfersNothingAndFailsAborted) {
  // Answer 2 cancels the question. Nothing is transferred, T1.opt keeps option 12 at 1, and the
  // call fails as aborted.
  Messenger().answer = 2;
  EXPECT_EQ(Send(6, 1, true), -98992);
  EXPECT_EQ(ErrorText(), "Communication aborted.");
  EXPECT_EQ(type_, 0u);
  EXPECT_EQ(Transcript(), (Lines{kConnect, "DisConnect"}));
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.opt")), "Options of T1\r\n11\tIO\t1\r\n12\tCOM\t1\r\n");
  EXPECT_EQ(instance_->getCommInitiated(), 0);
}

// With no Messenger registered in the web environment, the options are read without a question and
// no Messenger object is created.
TEST_F(RelayOptionsTest, WebEnvironmentReadsOptionsWithoutAsking) {
  environment_ = u"web";
  // The caller's computer has no Messenger.
  CoRevokeClassObject(messengerCookie_);
  messengerCookie_ = 0;
  ASSERT_EQ(Send(6, 1, true), 1011);
  EXPECT_EQ(Messenger().created, 0);
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.opt")), "Options of T1\r\n11\tIO\t1\r\n12\tCOM\t0\r\n");
}

// Selecting the flags reads only the option items and returns 0, with no question and no parameter
// transfer.
TEST_F(RelayOptionsTest, SelectingFlagsReadsThemWithoutAsking) {
  ASSERT_EQ(Send(8, 0, true), 0);
  EXPECT_TRUE(Messenger().types.empty());
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Read group 0: 11, 12", "DisConnect"}));
}

// ---------------------------------------------------------------------------
// Failures: the exact texts, no half-written value file, the connection ended.

TEST_F(RelayTest, WrongCheckAnswerIsAnOccupiedTerminal) {
  // A check answer of 3 makes the module release and disconnect without reading any item, so
  // T1.plc stays byte for byte as before.
  Control("CheckAnswer=3\n");
  const std::string before = tqv::testing::ReadFile(InstFile("T1.plc"));
  EXPECT_EQ(Send(6, 101, true), -98992);
  EXPECT_EQ(ErrorText(), "The terminal is occupied.\nPlease try again later.");
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Read group 0: Update(setting group 0), Check",
                                 "Read: Release(unlock code received)", "DisConnect"}));
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")), before);
  EXPECT_EQ(mode_, 0);
}

TEST_F(RelayTest, SilentTerminalFailsWithTheManagersTimeout) {
  // With a silent terminal and a manager timeout of 50 ms, the exchange fails with the timeout
  // error. It still starts with Connect, ends with DisConnect and leaves T1.plc alone.
  Control("Silent=1\nTimeoutMs=50\n");
  const std::string before = tqv::testing::ReadFile(InstFile("T1.plc"));
  EXPECT_EQ(Send(6, 101, true), static_cast<HRESULT>(0x800705B4));
  EXPECT_EQ(ErrorText(), "Timeout.");
  Lines transcript = Transcript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_EQ(transcript.front(), kConnect);
  EXPECT_EQ(transcript.back(), "DisConnect");
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")), before);
}

TEST_F(RelayTest, LineLostInTheMiddleOfAReadLeavesTheValueFileAlone) {
  // Group 0 and group 1's handshake pass, then the line breaks.
  Control("FailAfter=4\n");
  const std::string before = tqv::testing::ReadFile(InstFile("T1.plc"));
  // The values already read for group 0 are not written to T1.plc and are dropped from the
  // terminal object in memory.
  EXPECT_EQ(Send(6, 101, true), static_cast<HRESULT>(0x800704D4));
  EXPECT_EQ(ErrorText(), "The connection to the terminal was lost.");
  EXPECT_EQ(Transcript(), (Lines{kConnect, "Read group 0: Update(setting group 0), Check", "Read group 0: 101, 102",
                                 "Read: Release(unlock code received)",
                                 "Read group 1: Update(setting group 1), Check", "Read group 1: line lost",
                                 "DisConnect"}));
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")), before);
  // The values read before the break are forgotten in memory too.
  tqv::com::Bstr value = tqv::com::Bstr::Adopt(terminal_->GetValue(u"101"));
  EXPECT_EQ(value.Wide(), u"0\t0\t0\t0");
}

TEST_F(RelayTest, FailureAfterTheWriteLockStillDisconnects) {
  // Here the line breaks right after the write lock's handshake, and DisConnect still follows.
  Control("FailAfter=1\n");
  EXPECT_EQ(Send(6, 101, false), static_cast<HRESULT>(0x800704D4));
  EXPECT_EQ(ErrorText(), "The connection to the terminal was lost.");
  EXPECT_EQ(Transcript(),
            (Lines{kConnect, "Write group 0: Update(write lock code received), Check(send write lock code received)",
                   "Write group 0: line lost", "DisConnect"}));
}

TEST_F(RelayTest, RefusedConnectionIsReturnedUnchanged) {
  Control("Refuse=1\n");
  // Send returns the refused connection's HRESULT as its result.
  EXPECT_EQ(Send(6, 101, true), E_ACCESSDENIED);
  EXPECT_EQ(ErrorText(), "The terminal refused the connection.");
  EXPECT_EQ(Transcript().back(), "DisConnect");
}

TEST_F(RelayTest, WrongDatabaseAnswersAreReported) {
  // A plain string where the save types are expected fails before any transfer. A plain string for
  // the setting group codes fails with the same code.
  db_->info[6] = Variant::Str(u"E");
  EXPECT_EQ(Send(6, 101, true), -98996);
  EXPECT_EQ(ErrorText(), "Wrong format on info array for save types.");
  EXPECT_EQ(Transcript(), (Lines{kConnect, "DisConnect"}));

  db_->info[19] = Variant::Str(u"G001");
  EXPECT_EQ(transfer_->GetSettingGroupCodes(Context(0, 0)), -98996);
  EXPECT_EQ(ErrorText(), "Wrong format on info array for GetSettingGroupCodes.");
}

TEST_F(RelayTest, UpdateValuesRefusesAnUnknownDataType) {
  ASSERT_EQ(qmd::relay::NewTransferStorage(root_), S_OK);
  ASSERT_EQ(qmd::relay::WriteRequest(root_.Get(), {{u"101", u"42"}}), S_OK);
  // Data type 7 is refused, while kRelayValues copies the root storage's value into the tool
  // values. Here 42 lands in the third field of 101, and the tool's parameter set reads 1
  // afterwards.
  EXPECT_EQ(transfer_->UpdateValues(Context(6, 1), 1, false, 7), -98997);
  EXPECT_EQ(ErrorText(), "Selected type is not valid.");
  // Values of the root storage into the tool values of the given group.
  EXPECT_EQ(transfer_->UpdateValues(Context(6, 1), 2, false, qmd::kRelayValues), S_OK);
  tqv::com::Bstr value = tqv::com::Bstr::Adopt(tool_->GetValue(u"101"));
  EXPECT_EQ(value.Wide(), u"1\t2\t42\t4");
  EXPECT_EQ(tool_->GetParameterSet(), 1);
}

}  // namespace
}  // namespace relaytest

namespace relaytest {
namespace {

TEST_F(RelayTest, NoCommReadyInTimeAbortsTheExchange) {
  // The terminal stays silent longer than the module waits.
  Control("Silent=1\nTimeoutMs=3000\n");
  // The module's own wait of 80 ms is shorter than the manager's 3000 ms timeout, so the module
  // gives up first. The exchange ends as aborted well under 2.5 s, with the mode back at 0.
  transfer_->Comm().SetWaitTimeout(80);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Send(6, 101, true), -98992);
  EXPECT_EQ(ErrorText(), "Communication aborted.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(mode_, 0);
}

// A manager that is still busy with the operation the module gave up on
// would refuse the DisConnect and every later operation: the next exchange
// gets a new one and succeeds.
TEST_F(RelayTest, AfterAnAbortedWaitTheNextExchangeWorks) {
  Control("Silent=1\nTimeoutMs=3000\n");
  transfer_->Comm().SetWaitTimeout(80);
  EXPECT_EQ(Send(6, 101, true), -98992);
  // An empty control text makes the simulated terminal answer normally again, and the wait goes
  // back to 5 s.
  Control("");
  transfer_->Comm().SetWaitTimeout(5000);
  ClearTranscript();
  // The next exchange succeeds and still ends with DisConnect.
  EXPECT_EQ(Send(6, 101, true), 0) << ErrorText();
  const std::vector<std::string> transcript = Transcript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_EQ(transcript.back(), "DisConnect");
}

TEST_F(RelayTest, DeveloperLogSaysThatCodesWereSentButNeverTheCodes) {
  CReg base;
  ASSERT_EQ(base.Create(qmd::kQmtBaseKey), 0);
  // With DeveloperStatus set to YES, the log notes that codes were passed and loaded. The test
  // then checks that none of the code strings appear anywhere in it.
  ASSERT_EQ(base.SetString("YES", "DeveloperStatus"), 0);
  CDebug log(CDebug::LogFilePath("qmdserver.log"));
  ASSERT_TRUE(log.IsOpen());
  // The transfer holds a pointer to this stack log, so it is detached before the log is closed.
  transfer_->SetLog(&log);
  ASSERT_EQ(transfer_->GetSettingGroupCodes(Context(0, 0)), S_OK);
  ASSERT_EQ(Send(6, 101, true), 0);
  ASSERT_EQ(Send(6, 101, false), 0);
  transfer_->SetLog(nullptr);
  log.CloseLog();

  std::string text;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(CDebug::LogFilePath("qmdserver.log"), text));
  EXPECT_NE(text.find("m_pCommObj->putTerminalLockUpCode (code passed, not logged)"), std::string::npos);
  EXPECT_NE(text.find("Unlock terminal code:\t(loaded)"), std::string::npos);
  EXPECT_NE(text.find("CQmdVkx700Obj::SendData:\tEOF, returning =0"), std::string::npos);
  for (const char* code : {"G001", "G004", "G010", "L000", "L001", "L002", "I001", "I002"})
    EXPECT_EQ(text.find(code), std::string::npos) << code;
}

}  // namespace
}  // namespace relaytest

namespace relaytest {
namespace {

TEST_F(RelayTest, LongAnswersShowProgressExceptForCallersWithoutMessenger) {
  qmd::relay::RequestItems items;
  // 1001 items are written: the default environment shows progress with one step per item, while
  // TQV710 and WEB get no progress calls at all.
  for (int i = 0; i < 1001; ++i) items.emplace_back(u"5" + tqv::text::AnsiToWide(std::to_string(i)), u"1");
  struct Case {
    std::u16string environment;
    bool shown;
  };
  for (const Case& c : {Case{u"", true}, Case{u"TQV710", false}, Case{u"WEB", false}}) {
    // The Messenger record is reset so that each case counts only its own progress calls.
    Messenger() = MessengerRecord{};
    environment_ = c.environment;
    ASSERT_EQ(qmd::relay::NewTransferStorage(root_), S_OK);
    ASSERT_EQ(qmd::relay::WriteRequest(root_.Get(), items), S_OK);
    ASSERT_EQ(transfer_->UpdateValues(Context(6, 1), 1, false, qmd::kRelayValues), S_OK);
    if (c.shown) {
      EXPECT_EQ(Messenger().progress,
                (std::vector<std::u16string>{u"ShowProgress", u"SetProgressRange", u"EndProgress"}));
      EXPECT_EQ(Messenger().steps, 1001);
    } else {
      EXPECT_TRUE(Messenger().progress.empty()) << tqv::text::WideToAnsi(c.environment);
      EXPECT_EQ(Messenger().steps, 0);
    }
  }
}

TEST_F(RelayTest, WaitTimeComesFromTheBaseKey) {
  // Without a base key value the wait is 120000 ms. A CommReadyTimeout of 2500 in the base key
  // sets the wait of a transfer made after it.
  EXPECT_EQ(qmd::RelayWaitTimeoutSetting(), 120000u);
  CReg base;
  ASSERT_EQ(base.Create(qmd::kQmtBaseKey), 0);
  ASSERT_EQ(base.SetDWORD(2500, "CommReadyTimeout"), 0);
  EXPECT_EQ(qmd::CRelayTransfer(nullptr).Comm().WaitTimeout(), 2500u);
}

}  // namespace
}  // namespace relaytest

namespace relaytest {
namespace {

TEST_F(RelayTest, MissingManagerKeepsNothingAndTheNextExchangeConnects) {
  // With no hub registered, Send fails with REGDB_E_CLASSNOTREG and keeps no connection. Once the
  // hub is registered again, the next Send connects.
  CoRevokeClassObject(linkhubCookie_);
  linkhubCookie_ = 0;
  EXPECT_EQ(Send(6, 101, true), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ErrorText(), "Failed to get interface on communication object.");
  EXPECT_FALSE(transfer_->Comm().IsConnected());
  EXPECT_EQ(mode_, 0);

  ComPtr<IClassFactory> hub = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<RecordingLinkhub, false>());
  ASSERT_EQ(CoRegisterClassObject(CLSID_Linkhub, hub.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &linkhubCookie_),
            S_OK);
  EXPECT_EQ(Send(6, 101, true), 0);
  EXPECT_TRUE(transfer_->Comm().IsConnected());
}

}  // namespace
}  // namespace relaytest

namespace relaytest {
namespace {

// These are globals because the timer callback gets only the timer id and no data of its own.
qmd::CRelayTransfer* g_transfer = nullptr;
qmd::RelayContext* g_nested = nullptr;
HRESULT g_nestedResult = S_OK;

void SendFromInsideTheWait(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (g_transfer && g_nested) g_nestedResult = g_transfer->SendData(*g_nested, true);
}

// A Send started from a timer while the outer Send waits is refused as occupied, and that text is
// reported. The outer Send still ends with the manager's timeout and disconnects.
TEST_F(RelayTest, ExchangeStartedInsideAWaitIsRefused) {
  // The terminal answers slowly, so the timer fires while the module waits.
  Control("Silent=1\nTimeoutMs=300\n");
  qmd::RelayContext& outer = Context(6, 101);
  // The nested call gets its own copy of the outer context.
  qmd::RelayContext nested = outer;
  g_transfer = transfer_.get();
  g_nested = &nested;
  g_nestedResult = S_OK;
  SetTimer(nullptr, 0, 20, SendFromInsideTheWait);
  EXPECT_EQ(transfer_->SendData(outer, true), static_cast<HRESULT>(0x800705B4));
  g_transfer = nullptr;
  g_nested = nullptr;
  EXPECT_EQ(g_nestedResult, -98992);
  EXPECT_NE(std::find(reports_.begin(), reports_.end(), "The terminal is occupied.\nPlease try again later."),
            reports_.end());
  EXPECT_EQ(Transcript().back(), "DisConnect");
}

}  // namespace
}  // namespace relaytest
