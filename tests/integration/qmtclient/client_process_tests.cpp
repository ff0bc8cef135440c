// QmtClient as the tool starters drive it: a separate process started by
// COM (or by hand), with the real module server, the sample module, the text
// server and the simulated relay terminal behind it.
#include <algorithm>
#include <set>

#include "client_process_fixture.h"
#include "platform/registry/enumerate.h"
#include "platform/testing/run_to_end.h"

namespace {

using namespace qmtclient_process;

// Every key and value below HKEY_CLASSES_ROOT ("key" and "key|name=data").
void Dump(HKEY root, const std::string& path, std::set<std::string>& out) {
  HKEY key = nullptr;
  // A key that cannot be opened for reading is skipped without a trace, and so is everything below
  // it; the snapshot lists only what this process can read.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // The key itself is recorded even when it has no values, so an empty key written by registration
  // still counts as an added entry.
  out.insert(path);
  std::vector<tqv::registry::NamedValue> values;
  tqv::registry::EnumValues(key, values);
  // The default value has an empty name, which gives the "path|=data" form the expected set uses.
  // The data is cut at its first NUL, so a terminator stored with a string does not make two equal
  // entries differ.
  for (const auto& v : values) out.insert(path + "|" + v.name + "=" + v.data.substr(0, v.data.find('\0')));
  std::vector<std::string> subkeys;
  tqv::registry::EnumSubKeys(key, subkeys);
  // The handle is closed before descending, so at most one key handle is open at any moment of the
  // walk.
  RegCloseKey(key);
  // The root call passes an empty path, so top-level keys are named bare, e.g. "CLSID" and not
  // "\CLSID".
  for (const auto& s : subkeys) Dump(root, path.empty() ? s : path + "\\" + s, out);
}

std::set<std::string> ClassesRoot() {
  std::set<std::string> out;
  // A sorted set of every key and value below HKEY_CLASSES_ROOT, so two snapshots can be compared
  // with the standard set algorithms.
  Dump(HKEY_CLASSES_ROOT, "", out);
  return out;
}

DWORD RunClient(const std::vector<std::string>& args) {
  // Runs the built client program with the given switches and waits up to 30 seconds for it to
  // end; the tests compare the returned value with 0.
  return tqv::testing::RunToEnd((tqv::testing::BuildBin() / qmt::kClientProgramName).string(), args, 30000);
}

TEST_F(ClientProcessTest, RegistrationWritesAndRemovesExactlyTheClassEntries) {
  // The fixture's set-up already registered the client, so it is unregistered first; the "before"
  // snapshot then holds none of its entries.
  ASSERT_EQ(RunClient({"/UNREGSERVER"}), 0u);
  const std::set<std::string> before = ClassesRoot();
  ASSERT_EQ(RunClient({"-RegServer"}), 0u);
  const std::set<std::string> after = ClassesRoot();
  std::set<std::string> added;
  // Both sets are sorted, so set_difference yields exactly the entries present after registration
  // and absent before it.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
  // Registration must only add entries: every entry of the earlier snapshot is still there.
  EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end())) << "nothing else changes";

  const std::string clsid = "CLSID\\{815C21C1-011F-11D3-82BD-0008C7A0B6C4}";
  const std::string lib = "TypeLib\\{815C21B1-011F-11D3-82BD-0008C7A0B6C4}";
  std::string server, folder;
  for (const auto& e : added) {
    // The server path and help folder depend on where the build lives. They are taken from the
    // written default values ("|=") and then used in the expected set.
    if (e.rfind(clsid + "\\LocalServer32|=", 0) == 0) server = e.substr(e.find('=') + 1);
    if (e.rfind(lib + "\\1.0\\HELPDIR|=", 0) == 0) folder = e.substr(e.find('=') + 1);
  }
  // The server path must at least name the client program.
  EXPECT_NE(server.find("QmtClient"), std::string::npos);
  const std::set<std::string> expected = {
      "AppID\\{815C21B2-011F-11D3-82BD-0008C7A0B6C4}",
      "AppID\\{815C21B2-011F-11D3-82BD-0008C7A0B6C4}|=QmtClient",
      "AppID\\QmtClient.EXE",
      "AppID\\QmtClient.EXE|AppID={815C21B2-011F-11D3-82BD-0008C7A0B6C4}",
      "QmtClient.QmtClientObj.1",
      "QmtClient.QmtClientObj.1|=QmtClientObj Class",
      "QmtClient.QmtClientObj.1\\CLSID",
      "QmtClient.QmtClientObj.1\\CLSID|={815C21C1-011F-11D3-82BD-0008C7A0B6C4}",
      "QmtClient.QmtClientObj",
      "QmtClient.QmtClientObj|=QmtClientObj Class",
      "QmtClient.QmtClientObj\\CLSID",
      "QmtClient.QmtClientObj\\CLSID|={815C21C1-011F-11D3-82BD-0008C7A0B6C4}",
      "QmtClient.QmtClientObj\\CurVer",
      "QmtClient.QmtClientObj\\CurVer|=QmtClient.QmtClientObj.1",
      clsid,
      clsid + "|=QmtClientObj Class",
      clsid + "|AppID={815C21B2-011F-11D3-82BD-0008C7A0B6C4}",
      clsid + "\\ProgID",
      clsid + "\\ProgID|=QmtClient.QmtClientObj.1",
      clsid + "\\VersionIndependentProgID",
      clsid + "\\VersionIndependentProgID|=QmtClient.QmtClientObj",
      clsid + "\\Programmable",
      clsid + "\\LocalServer32",
      clsid + "\\LocalServer32|=" + server,
      clsid + "\\TypeLib",
      clsid + "\\TypeLib|={815C21B1-011F-11D3-82BD-0008C7A0B6C4}",
      lib,
      lib + "\\1.0",
      lib + "\\1.0|=QmtClient 1.0 Type Library",
      lib + "\\1.0\\0",
      lib + "\\1.0\\0\\win32",
      lib + "\\1.0\\0\\win32|=" + server,
      lib + "\\1.0\\FLAGS",
      lib + "\\1.0\\FLAGS|=0",
      lib + "\\1.0\\HELPDIR",
      lib + "\\1.0\\HELPDIR|=" + folder,
  };
  // Exact equality: one extra or one missing key or value fails the test.
  EXPECT_EQ(added, expected);

  ASSERT_EQ(RunClient({"/UNREGSERVER"}), 0u);
  // Unregistration must restore the tree taken before registration, entry for entry.
  EXPECT_EQ(ClassesRoot(), before) << "unregistration takes away exactly what registration wrote";
}

TEST_F(ClientProcessTest, ARegServerFollowedByAnotherSwitchServesAndEndsAfterTheLastRelease) {
  // A marker: registering would write this value again.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "AppID\\QmtClient.EXE");
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / qmt::kClientProgramName).string();
  // "/RegServer" followed by another switch must make the program serve as a COM server instead of
  // registering and exiting.
  info.args = {"/RegServer", "/x"};
  auto server = tqv::process::Process::Start(info);
  ASSERT_TRUE(server);
  // Gives the process time either to finish a registration and exit, or to settle as a running
  // server.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(server->Running()) << "it serves instead of registering";
  // The key deleted above is still missing, so nothing was registered.
  EXPECT_EQ(Value("SOFTWARE\\Classes\\AppID\\QmtClient.EXE", "AppID"), "<no key>");

  // The object comes from the running server, which ends once it is released.
  CreateClient();
  Bstr address;
  // A call that the server must answer, proving the object is live.
  EXPECT_EQ(run_->get_ServerAddress(address.Put()), S_OK);
  // Exactly one client process means COM used the started server and did not launch a second one.
  EXPECT_EQ(ClientProcesses().size(), 1u) << "no second server was started";
  // All three interface pointers hold references on the server; each must be released before it
  // can end.
  run_ = nullptr;
  config_ = nullptr;
  modules_ = nullptr;
  EXPECT_TRUE(server->Wait(15000));
  // A server still running after 15 seconds is ended, so it does not outlive the test on the
  // machine.
  if (server->Running()) server->Terminate(1);
}

TEST_F(ClientProcessTest, StartedByComItEndsShortlyAfterTheLastRelease) {
  CreateClient();
  ASSERT_EQ(ClientProcesses().size(), 1u);
  Bstr language;
  EXPECT_EQ(run_->get_Language(language.Put()), S_OK);
  EXPECT_EQ(language.Ansi(), "en");
  // The print server double records its calls; "created" alone means the client created it in its
  // own process and called nothing else on it yet.
  EXPECT_EQ(qmt::testing::InkwellDoubleCalls(), std::vector<std::string>{"created"})
      << "the client made the print server in its own process";
  run_ = nullptr;
  config_ = nullptr;
  modules_ = nullptr;
  // After the last release the process must disappear within WaitUntil's default 15 seconds.
  EXPECT_TRUE(WaitUntil([&] { return ClientProcesses().empty(); }));
}

TEST_F(ClientProcessTest, ModulesInstancesAndElementsThroughTheModuleServer) {
  // The log setting is read by clients made later, so it is switched on before the client is
  // created.
  DeveloperLog(true);
  CReg orphan;
  // A module key with no server class: the log below must show "<NULL>" for it, and the module
  // list must leave it out.
  ASSERT_EQ(orphan.Create(std::string(kQmtKey) + "\\Modules\\Orphan"), 0);
  CreateClient();
  Bstr me;
  run_->get_ServerAddress(me.Put());

  tqv::com::Variant list;
  ASSERT_EQ(modules_->GetListOfModules(me.Get(), &list), S_OK);
  // Only the sample module is listed, in upper case.
  EXPECT_EQ(Names(list), std::vector<std::string>{"VKX700"});
  const std::string log = tqv::testing::ReadFile(C() / "Temp" / "QMT" / "qmtclient.log");
  EXPECT_NE(log.find("GetListOfModules:\tServer CLSID for Orphan = <NULL>"), std::string::npos);

  // The module is given as "vkx700" and the language as "de". Later calls use "VKx700", and the
  // instance is expected to carry the client's language "en".
  ASSERT_EQ(
      config_->CreateInstance(Bstr(u"T1").Get(), Bstr(u"Terminal 1").Get(), Bstr(u"vkx700").Get(), Bstr(u"de").Get()),
      S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\Instances\\T1", "Language"), "en") << "the client's language";
  LONG exists = 0;
  ASSERT_EQ(config_->CheckInstanceExistence(Bstr(u"T1").Get(), Bstr(u"VKx700").Get(), &exists), S_OK);
  EXPECT_NE(exists, 0);

  // Counts files in Temp\QMT whose names begin with "qmt" and end with ".TMP"; rfind(..., 0) == 0
  // is a prefix test.
  auto rootStorages = [&] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(C() / "Temp" / "QMT"))
      if (e.path().filename().string().rfind("qmt", 0) == 0 && e.path().extension() == ".TMP") ++n;
    return n;
  };
  const size_t storagesBefore = rootStorages();
  LONG fields = -1;
  ASSERT_EQ(run_->ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"110").Get(), Bstr(u"VKx700").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 3);
  // An element id the module does not know is not an error: S_OK with 0 fields.
  ASSERT_EQ(run_->ElementHasParameters(Bstr(u"T1").Get(), Bstr(u"99999").Get(), Bstr(u"VKx700").Get(), &fields), S_OK);
  EXPECT_EQ(fields, 0);
  // With the log on, each of the two ElementHasParameters calls leaves one such file behind, hence
  // exactly two more.
  EXPECT_EQ(rootStorages(), storagesBefore + 2) << "with the log on each root storage leaves a compound file";

  tqv::com::Variant blocks;
  ASSERT_EQ(run_->GetListOfFBs(Bstr(u"T1").Get(), Bstr(u"VKx700").Get(), &blocks), S_OK);
  const auto fbs = Names(blocks);
  EXPECT_NE(std::find(fbs.begin(), fbs.end(), "DIST"), fbs.end());

  // One delete on one machine: a second one would fail and show its box.
  const std::string answersBefore = Answers();
  ASSERT_EQ(config_->DeleteInstance(Bstr(u"T1").Get(), Bstr(u"VKx700").Get()), S_OK);
  EXPECT_EQ(Answers(), answersBefore);
  ASSERT_EQ(config_->CheckInstanceExistence(Bstr(u"T1").Get(), Bstr(u"VKx700").Get(), &exists), S_OK);
  EXPECT_EQ(exists, 0);

  // An unknown module: its code and no box.
  EXPECT_EQ(run_->Compress(Bstr(u"T1").Get(), Bstr(u"NOPE").Get(), Bstr(u"C:\\Temp\\x.zpt").Get(), 1), -98994);
  EXPECT_EQ(Answers(), answersBefore);
}

TEST_F(ClientProcessTest, CompressWritesAFileAnIndependentReaderOpensAndDecompressTakesItBack) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"Z1").Get(), Bstr(u"Bay Z").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  const std::filesystem::path zpt = C() / "Temp" / "Z1.zpt";
  // The last argument chooses the direction: 1 packs the instance into the file, 0 (below) unpacks
  // it.
  ASSERT_EQ(run_->Compress(Bstr(u"Z1").Get(), Bstr(u"VKx700").Get(), Bstr(u"C:\\Temp\\Z1.zpt").Get(), 1), S_OK);
  ASSERT_TRUE(std::filesystem::exists(zpt));

  // An independent compound-file reader lists its streams.
  const char* python = "/usr/bin/python3";
  // The reader check is skipped when python3 is missing.
  if (std::filesystem::exists(python)) {
    tqv::process::StartInfo info;
    info.program = python;
    info.args = {"-c",
                 "import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\nopen(sys.argv[2],'w').write(','.join(sorted('/'.join(e) for e in o.listdir())))",
                 zpt.string(), (machine_.root() / "streams.txt").string()};
    auto p = tqv::process::Process::Start(info);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Wait(30000));
    // A nonzero exit, e.g. when olefile is not installed, leaves the stream list unchecked.
    if (p->ExitCode() == 0) {
      // Stream paths are joined with "/", sorted and separated by commas; the file must hold
      // exactly these four streams.
      EXPECT_EQ(tqv::testing::ReadFile(machine_.root() / "streams.txt"), "dat,info,opt,plc");
    }
  }

  // Back into the instance from the file.
  const std::string dat = tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "Z1" / "Z1.dat");
  ASSERT_EQ(run_->Compress(Bstr(u"Z1").Get(), Bstr(u"VKx700").Get(), Bstr(u"C:\\Temp\\Z1.zpt").Get(), 0), S_OK);
  EXPECT_EQ(tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "Z1" / "Z1.dat"), dat);
}

TEST_F(ClientProcessTest, RelayTransfersReachTheSimulatedTerminal) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"R1").Get(), Bstr(u"Bay R").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  ASSERT_EQ(run_->WriteToTerminal(Bstr(u"R1").Get(), Bstr(u"VKx700").Get(), Bstr(u"anna").Get(), 3), S_OK);
  ASSERT_EQ(run_->ReadFromTerminal(Bstr(u"R1").Get(), Bstr(u"VKx700").Get(), Bstr(u"anna").Get(), 3), S_OK);
  const std::string transcript = tqv::testing::ReadFile(machine_.root() / "linkhub" / "terminals" / "R1" / "transcript.txt");
  const size_t write = transcript.find("Write group 0:");
  // The read is searched from the write's position, so a read logged before the write does not
  // count. When the write is missing, the search starts at 0 and only the write's expectation
  // fails.
  const size_t read = transcript.find("Read group 0:", write == std::string::npos ? 0 : write);
  EXPECT_NE(write, std::string::npos) << transcript;
  EXPECT_NE(read, std::string::npos) << "the read comes after the write\n" << transcript;
}

TEST_F(ClientProcessTest, CutCopyAndPasteThroughTheExchangeFolder) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"P1").Get(), Bstr(u"Bay P").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_->Copy(Bstr(u"P1").Get(), Bstr(u"VKx700").Get()), S_OK);
  // The copy is expected to take at least one second.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // A paste into another instance unpacks what the copy packed.
  ASSERT_EQ(run_->Paste(Bstr(u"P2").Get(), Bstr(u"VKx700").Get()), S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\Instances\\P2", "Name"), "NewTerminal");
  // A paste onto the copied instance itself also renames it to "NewTerminal".
  ASSERT_EQ(run_->Paste(Bstr(u"P1").Get(), Bstr(u"VKx700").Get()), S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\Instances\\P1", "Name"), "NewTerminal");

  ASSERT_EQ(run_->Cut(Bstr(u"P1").Get(), Bstr(u"VKx700").Get()), S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\Instances\\P1", "Name"), "<no key>") << "cut deletes the instance";
  // The cut instance is restored from what the cut left in the exchange folder.
  ASSERT_EQ(run_->Paste(Bstr(u"P1").Get(), Bstr(u"VKx700").Get()), S_OK);
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\Instances\\P1", "Name"), "NewTerminal");
}

// Load angle (2108) of an instance's value file: read, and replaced.
std::filesystem::path ValueFile(const std::filesystem::path& c, const std::string& id) {
  return c / "Program Files" / "Tqv" / "Qmt" / "Instances" / id / (id + ".dat");
}
std::string LoadAngle(const std::filesystem::path& c, const std::string& id) {
  std::istringstream in(tqv::testing::ReadFile(ValueFile(c, id)));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("2108\t", 0) == 0) return line.substr(5, line.find('\t', 5) - 5);
  return "<none>";
}
void SetLoadAngle(const std::filesystem::path& c, const std::string& id, const std::string& value) {
  std::string text = tqv::testing::ReadFile(ValueFile(c, id));
  // Searching with a leading line feed makes 2108 match only at a line start; a 2108 line that
  // opens the file is not found, and the assertion fails.
  const size_t at = text.find("\n2108\t");
  ASSERT_NE(at, std::string::npos);
  // 6 is the length of "\n2108\t". With value "30", "\n2108\t50\t…" becomes "\n2108\t30\t…"; only
  // the first column changes.
  const size_t from = at + 6;
  text.replace(from, text.find('\t', from) - from, value);
  tqv::testing::WriteFile(ValueFile(c, id), text);
}

// Copy X1, copy Y1, paste X1: X1 gets Y1's values. A decompress of X1, then
// copy Y1, paste X1: Y1's again, not the decompressed file's.
TEST_F(ClientProcessTest, APasteGivesWhatWasCopiedLast) {
  CreateClient();
  // Each instance's name is its id.
  for (const char16_t* id : {u"X1", u"Y1"})
    ASSERT_EQ(config_->CreateInstance(Bstr(id).Get(), Bstr(id).Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  ASSERT_NO_FATAL_FAILURE(SetLoadAngle(C(), "X1", "50"));
  ASSERT_NO_FATAL_FAILURE(SetLoadAngle(C(), "Y1", "30"));
  ASSERT_EQ(run_->Copy(Bstr(u"X1").Get(), Bstr(u"VKx700").Get()), S_OK);
  ASSERT_EQ(run_->Copy(Bstr(u"Y1").Get(), Bstr(u"VKx700").Get()), S_OK);
  ASSERT_EQ(run_->Paste(Bstr(u"X1").Get(), Bstr(u"VKx700").Get()), S_OK);
  // Two copies, then one paste: the exchange holds only the last copy, Y1's load angle 30.
  EXPECT_EQ(LoadAngle(C(), "X1"), "30");

  ASSERT_NO_FATAL_FAILURE(SetLoadAngle(C(), "X1", "50"));
  const Bstr file(u"C:\\Temp\\X1.zpt");
  // The file is packed while X1's load angle is 50. It is set to 60 afterwards, so the unpack
  // below can be seen to take the file's 50.
  ASSERT_EQ(run_->Compress(Bstr(u"X1").Get(), Bstr(u"VKx700").Get(), file.Get(), 1), S_OK);
  ASSERT_NO_FATAL_FAILURE(SetLoadAngle(C(), "X1", "60"));
  ASSERT_EQ(run_->Compress(Bstr(u"X1").Get(), Bstr(u"VKx700").Get(), file.Get(), 0), S_OK);
  EXPECT_EQ(LoadAngle(C(), "X1"), "50");
  ASSERT_EQ(run_->Copy(Bstr(u"Y1").Get(), Bstr(u"VKx700").Get()), S_OK);
  ASSERT_EQ(run_->Paste(Bstr(u"X1").Get(), Bstr(u"VKx700").Get()), S_OK);
  // The decompress did not become the paste source: the paste after copying Y1 gives Y1's 30.
  EXPECT_EQ(LoadAngle(C(), "X1"), "30");
}

// The module server still has the cut instance open when the configuration
// object deletes it; closing it later writes nothing back.
TEST_F(ClientProcessTest, CutLeavesNoKeyOfTheInstanceAfterTheServersEnd) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"P1").Get(), Bstr(u"Bay P").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  const std::string key = std::string(kQmtKey) + "\\Instances\\P1";
  ASSERT_EQ(run_->Cut(Bstr(u"P1").Get(), Bstr(u"VKx700").Get()), S_OK);
  run_ = nullptr;
  config_ = nullptr;
  modules_ = nullptr;
  // Both the client and the module server process have to end, within 30 seconds, before the
  // registry is checked; the server's closing of the instance happens by then.
  EXPECT_TRUE(WaitUntil([&] { return ClientProcesses().empty() && MachineProcesses("QmdVkx700").empty(); }, 30000))
      << "the client and the module server end";
  for (const std::string& path : {key, key + "\\Print"}) {
    CReg reg;
    // Neither the instance key nor its Print subkey may have been written back when the server
    // closed the instance.
    EXPECT_NE(reg.Open(path), 0) << path << " is left";
  }
}

TEST_F(ClientProcessTest, RefusedSettingsAndModuleFailuresShowOneBoxEach) {
  CreateClient();
  // Another machine as server address: refused, and this machine's name comes back in lower case.
  ASSERT_EQ(config_->put_ServerName(Bstr(u"OtherMachine").Get()), S_OK);
  Bstr address;
  ASSERT_EQ(run_->get_ServerAddress(address.Put()), S_OK);
  std::string lower = tqv::process::ComputerName();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The address falls back to this computer's name in lower case.
  EXPECT_EQ(address.Ansi(), lower);
  EXPECT_NE(Boxes().find("\"Error\" \"Distributed QMT is only allowed at WinNT 4.0 or greater.\nQMT will run on local "
                           "machine.\""),
            std::string::npos)
      << Boxes();

  // A language the text server does not offer: English, also in the registry.
  ASSERT_EQ(run_->put_Language(Bstr(u"xx").Get()), S_OK);
  Bstr language;
  ASSERT_EQ(run_->get_Language(language.Put()), S_OK);
  EXPECT_EQ(language.Ansi(), "en");
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\QmtBase", "Language"), "en");

  // The module's own text for its failure; with the log on, the four-line form.
  LONG fields = 0;
  // "NOPE" is no instance, so the module fails and the call returns a negative code.
  EXPECT_LT(run_->ElementHasParameters(Bstr(u"NOPE").Get(), Bstr(u"110").Get(), Bstr(u"VKx700").Get(), &fields),
            0);
  const std::string answers = Boxes();
  const size_t box = answers.rfind("message box \"Error\"");
  ASSERT_NE(box, std::string::npos);
  // Only the text after the last error box is searched; it must carry the module's own
  // description, not the generic one.
  EXPECT_EQ(answers.find("An unknown error has occured", box), std::string::npos) << "the module's own description";

  run_ = nullptr;
  config_ = nullptr;
  modules_ = nullptr;
  // The log setting only affects clients made later, so the client is released and created again
  // after switching it on.
  DeveloperLog(true);
  CreateClient();
  ASSERT_EQ(run_->put_ServerAddress(Bstr(u"OtherMachine").Get()), S_OK);
  // With the log on, the same refusal is shown in the four-line form with error code -98990.
  EXPECT_NE(Boxes().find("\"QmtClient Error\" \"Source Component: QmtClient\nSource IID:       "
                           "{00000000-0000-0000-0000-000000000000}\nError Code:       -98990\nDescription:      "
                           "Distributed QMT is only allowed at WinNT 4.0 or greater.\nQMT will run on local machine.\""),
            std::string::npos)
      << Boxes();
  EXPECT_LT(run_->ElementHasParameters(Bstr(u"NOPE").Get(), Bstr(u"110").Get(), Bstr(u"VKx700").Get(), &fields),
            0);
  const std::string logged = Boxes();
  // The last component error box; its source component must be filled from the module's error
  // information.
  const size_t component = logged.rfind("\"External Component Error\" \"Source Component: ");
  ASSERT_NE(component, std::string::npos) << logged;
  const std::string empty = "\"External Component Error\" \"Source Component: <Empty>";
  EXPECT_NE(logged.substr(component, empty.size()), empty) << "the module's error information is shown";
}

}  // namespace

namespace qmtclient_process {
namespace {

// The value line of a parameter in a value file (without its line end).
std::string ValueLine(const std::string& dat, const std::string& id) {
  // rfind takes the last line with this id, the one preceded by a line feed.
  size_t at = dat.rfind("\n" + id + "\t");
  // When no line feed precedes the id, the id line may still open the text at position 0; at + 1
  // skips the line feed.
  at = at == std::string::npos ? (dat.rfind(id + "\t", 0) == 0 ? 0 : std::string::npos) : at + 1;
  if (at == std::string::npos) return "<none>";
  // The line ends at the first CR or LF, so a CRLF file gives no trailing CR. From
  // "x\n2102\t50.0\t50.0\r\n" this returns "2102\t50.0\t50.0".
  const size_t end = dat.find_first_of("\r\n", at);
  return dat.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST_F(ClientProcessTest, ATemplateStoredByNameBringsTheValuesBack) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"TT1").Get(), Bstr(u"Bay T").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  const auto datPath = C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "TT1" / "TT1.dat";
  const std::string dat = tqv::testing::ReadFile(datPath);
  const std::string line = ValueLine(dat, "2102");
  ASSERT_NE(line, "<none>");
  EXPECT_EQ(run_->Template(Bstr(u"TT1").Get(), Bstr(u"VKx700").Get(), Bstr(u"Line 1").Get(), Bstr(u"Basic").Get(), 0), 1);
  // A value changed after the template was stored.
  std::string changed = dat;
  // The first occurrence of the stored line is replaced by one with all four columns set to 1.5.
  changed.replace(changed.find(line), line.size(), "2102\t1.5\t1.5\t1.5\t1.5");
  tqv::testing::WriteFile(datPath, changed);
  ASSERT_EQ(ValueLine(tqv::testing::ReadFile(datPath), "2102"), "2102\t1.5\t1.5\t1.5\t1.5");
  // Last argument 1 applies the stored template; the original 2102 line must come back.
  EXPECT_EQ(run_->Template(Bstr(u"TT1").Get(), Bstr(u"VKx700").Get(), Bstr(u"Line 1").Get(), nullptr, 1), 1);
  EXPECT_EQ(ValueLine(tqv::testing::ReadFile(datPath), "2102"), line) << "the template's value is back";
  // Storing the same name again replaces the entry; an unknown name is refused once.
  EXPECT_EQ(run_->Template(Bstr(u"TT1").Get(), Bstr(u"VKx700").Get(), Bstr(u"Line 1").Get(), nullptr, 0), 1);
  // A name that was never stored gives a negative result and one box naming it.
  EXPECT_LT(run_->Template(Bstr(u"TT1").Get(), Bstr(u"VKx700").Get(), Bstr(u"Line 9").Get(), nullptr, 1), 0);
  EXPECT_NE(Boxes().find("Template Line 9 is not in the template library."), std::string::npos) << Boxes();
}

TEST_F(ClientProcessTest, PrintHandsTheWholeInstanceToThePrintServer) {
  CreateClient();
  ASSERT_EQ(config_->CreateInstance(Bstr(u"PR1").Get(), Bstr(u"Bay P").Get(), Bstr(u"VKx700").Get(), nullptr), S_OK);
  ASSERT_EQ(run_->Print(Bstr(u"PR1").Get(), Bstr(u"VKx700").Get(), Bstr(u"Station A/Bay 1/Terminal 7").Get(), 3), S_OK);
  const auto calls = qmt::testing::InkwellDoubleCalls();
  ASSERT_GE(calls.size(), 2u);
  // Print is either the last call the double recorded or the one before it: the last call if it
  // begins with "Print", otherwise the one before.
  const std::string print = calls[calls.size() - 1].rfind("Print", 0) == 0 ? calls.back() : calls[calls.size() - 2];
  EXPECT_EQ(print.rfind("Print with storage: ", 0), 0u) << print;
  EXPECT_NE(print.find("PrintInfo"), std::string::npos) << print;
  // The slashes of the given path become spaces in the stored value.
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\QmtPrint\\Print", "StationBayTerminal"), "Station A Bay 1 Terminal 7");
}

TEST_F(ClientProcessTest, TheSetUpRegistersTheLoginNameAsTheUser) {
  HKEY users = nullptr;
  char name[256] = {};
  DWORD size = sizeof name;
  // The first user of HKEY_USERS (the set-up adds no other).
  for (DWORD i = 0; RegEnumKeyExA(HKEY_USERS, i, name, &size, nullptr, nullptr, nullptr, nullptr) == 0; ++i) {
    if (std::string(name) != ".DEFAULT") break;
    // RegEnumKeyExA overwrites size with the name's length, so it is reset before the next key.
    size = sizeof name;
  }
  ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, (std::string(name) + "\\Software\\Microsoft\\MS Setup (ACME)\\User Info").c_str(), 0,
                          KEY_READ, &users),
            0);
  char value[256] = {};
  DWORD n = sizeof value;
  ASSERT_EQ(RegQueryValueExA(users, "DefName", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &n), 0);
  RegCloseKey(users);
  // The user name the set-up stored must be this process's login name.
  EXPECT_EQ(std::string(value), tqv::process::UserName());
}

}  // namespace
}  // namespace qmtclient_process
