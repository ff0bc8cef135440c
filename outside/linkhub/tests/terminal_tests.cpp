// The simulated terminal and the manager's files, in-process.
#include <gtest/gtest.h>

#include "outside/linkhub/simulated_terminal.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "outside/linkhub/tests/request_builder.h"
#include "outside/paramdb/prd_file.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

using namespace tqv::linkhub;
using namespace tqv::linkhub::testing;
using tqv::com::ComPtr;

// Helpers around the files of instance T1, which every SimulatedTerminal("T1") in these tests
// reads and writes.
class TerminalTest : public tqv::testing::MachineTest {
 protected:
  // Tests call this before constructing the SimulatedTerminal that should follow the script. The
  // folder is created first, and the file is written atomically.
  void SetControl(const std::string& text) {
    const std::filesystem::path folder = TerminalFolder("T1");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(tqv::fs::WriteFileAtomic((folder / "control.txt").string(), text));
  }
  // The whole transcript text, which tests compare against the exact sequence of calls they made.
  std::string Transcript() {
    std::string data;
    tqv::fs::ReadFileBytes(tqv::fs::JoinNative(TerminalFolder("T1"), "transcript.txt"), data);
    return data;
  }
  // Uses EXPECT_TRUE, not ASSERT_TRUE, because gtest's ASSERT needs a void function and this one
  // returns an Outcome. A failed build is still reported, and the empty storage goes on to
  // Transfer.
  Outcome Send(SimulatedTerminal& t, bool read, long group, const Items& items, ComPtr<IStorage>* answer = nullptr) {
    auto request = MakeRequest(items);
    EXPECT_TRUE(request);
    return t.Transfer(read, group, request.Get(), answer);
  }
};

// Each stream holds a count, then the text, then a terminating zero. The Contains list names the
// items in the order they were given.
TEST(StorageText, StreamsHoldCountedTextAndContainsListsTheItems) {
  ComPtr<IStorage> s = MakeRequest({{u"2101", u"S2101\n1\n7\n"}, {u"Check", u""}});
  ASSERT_TRUE(s);
  std::vector<std::u16string> names;
  ASSERT_EQ(ReadContains(s.Get(), &names), S_OK);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"2101", u"Check"}));
  ComPtr<IStream> stream;
  // Even the empty text of Check takes 6 bytes: the count, whose first byte is 2, and the
  // terminating zero.
  ASSERT_EQ(s->OpenStream(u"Check", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), S_OK);
  unsigned char bytes[8] = {};
  ULONG got = 0;
  stream->Read(bytes, sizeof bytes, &got);
  ASSERT_EQ(got, 6u);  // count 2, then the terminating zero
  EXPECT_EQ(bytes[0], 2);
  std::u16string text;
  ASSERT_EQ(ReadTextStream(s.Get(), u"2101", &text), S_OK);
  EXPECT_EQ(text, u"S2101\n1\n7\n");
}

TEST(StorageText, ACountBeyondTheStreamIsCorrupt) {
  ComPtr<IStorage> s;
  ASSERT_EQ(NewMemoryStorage(s.Put()), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(s->CreateStream(u"X", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()), S_OK);
  // The count claims more bytes than follow it, so ReadTextStream reports the storage as corrupt
  // instead of reading past the end.
  const unsigned char bad[] = {0xFF, 0, 0, 0, 'a', 0};
  stream->Write(bad, sizeof bad, nullptr);
  // The stream is released before the read, so its exclusive share no longer stands in the way of
  // opening it again.
  stream.Reset();
  std::u16string text;
  EXPECT_EQ(ReadTextStream(s.Get(), u"X", &text), STG_E_DOCFILECORRUPT);
}

TEST(InstanceIds, FolderNamesOnly) {
  // An ID must be a single folder name: empty, "..", slashes, backslashes, a drive colon or a TAB
  // are all rejected.
  for (const char* good : {"T1", "KELCOM_0A0B-11", "Inst 7"}) EXPECT_TRUE(IsValidInstanceId(good)) << good;
  for (const char* bad : {"", "..", "a/b", "a\\b", "x..y", "c:x", "a\tb"}) EXPECT_FALSE(IsValidInstanceId(bad)) << bad;
  // InstanceIdOf keeps what follows the last backslash of a key, and a bare ID comes back
  // unchanged.
  EXPECT_EQ(InstanceIdOf("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1"), "T1");
  EXPECT_EQ(InstanceIdOf("T1"), "T1");
}

TEST_F(TerminalTest, InstancesAreAddedReplacedAndRemoved) {
  EXPECT_EQ(AddInstanceEntry({"T1", "1", "VKx700", {}}), S_OK);
  EXPECT_EQ(AddInstanceEntry({"T2", "0", "VKx700", {}}), S_OK);
  // Adding an ID that already exists replaces its entry in place: the list stays at 2 entries, and
  // entry 0 now has type VKx710.
  EXPECT_EQ(AddInstanceEntry({"T1", "0", "VKx710", {}}), S_OK);
  // An invalid ID is rejected with E_INVALIDARG and is not stored.
  EXPECT_EQ(AddInstanceEntry({"../x", "0", "VKx700", {}}), E_INVALIDARG);
  auto list = LoadInstances();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].terminalType, "VKx710");
  EXPECT_EQ(RemoveInstanceEntry("T1"), S_OK);
  // A second removal finds nothing and gives S_FALSE rather than an error.
  EXPECT_EQ(RemoveInstanceEntry("T1"), S_FALSE);
  EXPECT_FALSE(IsInstanceRegistered("T1"));
  EXPECT_TRUE(IsInstanceRegistered("T2"));
}

TEST_F(TerminalTest, WrittenGroupValuesAreReadBackAndKeptBetweenRuns) {
  {
    SimulatedTerminal t("T1");
    ASSERT_EQ(t.Connect({}).hr, S_OK);
    ASSERT_EQ(Send(t, false, 2, WriteHandshake(2)).hr, S_OK);
    ASSERT_EQ(Send(t, false, 2, {{u"2101", u"S2101\n1\n0\t1\t7\t0\n"}, {u"1101", u"S1101\n3\nName\n"}}).hr, S_OK);
    ASSERT_EQ(Send(t, false, 2, {{u"Save", u"WSE\n1\n2\t2\t2\t2\t\n"}}).hr, S_OK);
    t.Disconnect();
  }
  SimulatedTerminal t("T1");  // a new run reads the files again
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, 2, ReadHandshake(2), &answer).hr, S_OK);
  EXPECT_EQ(ReadAnswer(answer.Get())[u"Check"], u"2");
  // Answer items come back in request order. The written fields of 2101 (0, 1, 7, 0) are indexed
  // by group, so group 2 gives 7 and group 0 below gives 0.
  ASSERT_EQ(
      Send(t, true, 2, {{u"2101", u"S2101\n1\n\n"}, {u"1101", u"S1101\n3\n\n"}, {u"9999", u"S9999\n3\n\n"}}, &answer)
          .hr,
      S_OK);
  std::vector<std::u16string> names;
  auto values = ReadAnswer(answer.Get(), &names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"2101", u"1101", u"9999"}));
  EXPECT_EQ(values[u"2101"], u"7");     // the field of group 2
  EXPECT_EQ(values[u"1101"], u"Name");  // one field: taken for any group
  EXPECT_EQ(values[u"9999"], u"");      // never set, a string
  ASSERT_EQ(Send(t, true, 0, {{u"2101", u"S2101\n1\n\n"}}, &answer).hr, S_OK);
  EXPECT_EQ(ReadAnswer(answer.Get())[u"2101"], u"0");  // group 0 never written
}

TEST_F(TerminalTest, CodeItemsOfTheConfigurationToolAreReadBack) {
  SimulatedTerminal t("T1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  // Items whose second line is 0 carry a single value, written and read back at group 0; the
  // written text needs no final line end.
  ASSERT_EQ(Send(t, false, 0, {{u"10V1", u"10V1\n0\n5"}, {u"57S2", u"57S2\n0\n1"}}).hr, S_OK);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, 0, {{u"10V1", u"10V1\n0\n"}, {u"57S2", u"57S2\n0\n"}}, &answer).hr, S_OK);
  auto values = ReadAnswer(answer.Get());
  EXPECT_EQ(values[u"10V1"], u"5");
  EXPECT_EQ(values[u"57S2"], u"1");
}

TEST_F(TerminalTest, TranscriptKeepsTheOrderAndNoCodes) {
  SimulatedTerminal t("T1");
  // With all three flags set, Connect logs the three codes as received. Each transfer then adds
  // one line, in call order, naming codes only by their role.
  ASSERT_EQ(t.Connect({true, true, true}).hr, S_OK);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, 1, ReadHandshake(1), &answer).hr, S_OK);
  ASSERT_EQ(Send(t, true, 1, {{u"Release", u"L000\n0\n"}}, &answer).hr, S_OK);
  ASSERT_EQ(Send(t, false, 1, WriteHandshake(1)).hr, S_OK);
  t.Disconnect();
  EXPECT_EQ(Transcript(),
            "Connect (version code received, serial number code received, lock-up code received)\n"
            "Read group 1: Update(setting group 1), Check\n"
            "Read group 1: Release(unlock code received)\n"
            "Write group 1: Update(write lock code received), Check(send write lock code received)\n"
            "DisConnect\n");
  // None of the code texts sent may appear anywhere in the transcript.
  for (const char* code : {"L000", "L001", "L002", "G010"})
    EXPECT_EQ(Transcript().find(code), std::string::npos) << code;
}

TEST_F(TerminalTest, WrongCodesAreRefused) {
  SimulatedTerminal t("T1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  // A wrong Update code on a write is refused with E_ACCESSDENIED and a description of which code
  // failed.
  Outcome o = Send(t, false, 0, {{u"Update", u"L999\n5\n0\t\n"}, {u"Check", u"L002\n5\n0\t\n"}});
  EXPECT_EQ(o.hr, E_ACCESSDENIED);
  EXPECT_EQ(o.description, "The terminal refused the write lock code.");
  EXPECT_EQ(Send(t, true, 0, {{u"Release", u"L123\n0\n"}}).hr, E_ACCESSDENIED);
  // An Update code that is not known for a read gives E_INVALIDARG, not access denied.
  EXPECT_EQ(Send(t, true, 0, {{u"Update", u"G009\n5\n\n"}, {u"Check", u"G010\n5\n\n"}}).hr, E_INVALIDARG);
  // Refused codes are kept out of the transcript as well.
  EXPECT_EQ(Transcript().find("L999"), std::string::npos);
}

TEST_F(TerminalTest, ControlFileScriptsTheTerminal) {
  struct Case {
    const char* control;
    HRESULT connect;
    bool connectSilent;
  };
  // Each case writes the control file before a new terminal is made. The file holding only the ';'
  // line connects normally.
  for (const Case& c : {Case{"Refuse=1\n", E_ACCESSDENIED, false}, Case{"Silent=1\nTimeoutMs=50\n", S_OK, true},
                        Case{"; nothing\n", S_OK, false}}) {
    SetControl(c.control);
    SimulatedTerminal t("T1");
    Outcome o = t.Connect({});
    EXPECT_EQ(o.hr, c.connect) << c.control;
    // In-process, a silent Connect still reports S_OK; only noAnswer marks the silence.
    EXPECT_EQ(o.noAnswer, c.connectSilent) << c.control;
  }
  // TimeoutOutcome is a fixed result with the description "Timeout.".
  EXPECT_EQ(TimeoutOutcome().hr, static_cast<HRESULT>(0x800705B4u));
  EXPECT_EQ(TimeoutOutcome().description, "Timeout.");
}

TEST_F(TerminalTest, WrongCheckLineBreakAndOptionChange) {
  // CheckAnswer=3 makes Check answer 3 although group 1 was asked. FailAfter=2 lets two transfers
  // pass and loses the line on the third (Connect is not counted). Option.O015=1 changes that
  // option.
  SetControl("CheckAnswer=3\nFailAfter=2\nOption.O015=1\n");
  SimulatedTerminal t("T1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, 1, ReadHandshake(1), &answer).hr, S_OK);
  EXPECT_EQ(ReadAnswer(answer.Get())[u"Check"], u"3");
  ASSERT_EQ(Send(t, true, 0, {{u"OPT_ZONE5", u"O015\n0\n"}, {u"OPT_DIST", u"O010\n0\n"}}, &answer).hr, S_OK);
  auto options = ReadAnswer(answer.Get());
  EXPECT_EQ(options[u"OPT_ZONE5"], u"1");
  // O010 was never set and, with no module database, reads as fitted: 1.
  EXPECT_EQ(options[u"OPT_DIST"], u"1");
  Outcome lost = Send(t, true, 0, {{u"2101", u"S2101\n1\n\n"}});
  EXPECT_EQ(lost.hr, LineLostResult());
  EXPECT_EQ(lost.description, "The connection to the terminal was lost.");
  // A lost line leaves the terminal disconnected.
  EXPECT_FALSE(t.Connected());
  // The changed option stays with the terminal when the control file goes.
  std::filesystem::remove(tqv::fs::JoinNative(TerminalFolder("T1"), "control.txt"));
  // The new control file names only O016, yet O015 still reads 1, because the earlier change was
  // stored with the terminal's files.
  SetControl("Option.O016=0\n");
  SimulatedTerminal again("T1");
  ASSERT_EQ(again.Connect({}).hr, S_OK);
  ASSERT_EQ(Send(again, true, 0, {{u"OPT_ZONE5", u"O015\n0\n"}, {u"OPT_IEC103", u"O016\n0\n"}}, &answer).hr, S_OK);
  options = ReadAnswer(answer.Get());
  EXPECT_EQ(options[u"OPT_ZONE5"], u"1");
  EXPECT_EQ(options[u"OPT_IEC103"], u"0");
}

// An option the terminal was never told about reads as the module database
// gives it to a new instance; without a database it is fitted ("1").
TEST_F(TerminalTest, UnstoredOptionsReadAsTheModuleDatabaseGivesThem) {
  tqv::prd::Model model;
  // The last field is what a new instance gets from the database: 0 for O015 and 1 for O010.
  tqv::prd::OptionFlag zone5{15, "OPT_ZONE5", "O015", "PROT", "0"};
  tqv::prd::OptionFlag dist{10, "OPT_DIST", "O010", "PROT", "1"};
  model.optionFlags = {zone5, dist};
  std::filesystem::create_directories(machine_.driveC() / "Mod");
  tqv::prd::WritePrd(model, "C:\\Mod\\VKx700.prd");
  const std::string qmt = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\";
  auto setValue = [](const std::string& key, const char* name, const std::string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    // The size includes the terminating zero of the REG_SZ string.
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
  };
  // T1's Module names VKx700, and that module's ModuleDir points at the folder holding VKx700.prd.
  setValue(qmt + "Instances\\T1", "Module", "VKx700");
  setValue(qmt + "Modules\\VKx700", "ModuleDir", "C:\\Mod");
  SetControl("Option.O017=0\n");  // told about: stored

  SimulatedTerminal t("T1");
  ASSERT_EQ(t.Connect({}).hr, S_OK);
  ComPtr<IStorage> answer;
  ASSERT_EQ(Send(t, true, 0,
                 {{u"OPT_ZONE5", u"O015\n0\n"}, {u"OPT_DIST", u"O010\n0\n"}, {u"OPT_NEW", u"O099\n0\n"},
                  {u"OPT_BIO_EXT", u"O017\n0\n"}},
                 &answer)
                .hr,
            S_OK);
  auto options = ReadAnswer(answer.Get());
  // O015 reads its database value 0. O099 is not in the database, so it reads as fitted (1). O017
  // was set to 0 by the control file, and that stored value wins.
  EXPECT_EQ(options[u"OPT_ZONE5"], u"0");
  EXPECT_EQ(options[u"OPT_DIST"], u"1");
  EXPECT_EQ(options[u"OPT_NEW"], u"1");
  EXPECT_EQ(options[u"OPT_BIO_EXT"], u"0");
}

}  // namespace
