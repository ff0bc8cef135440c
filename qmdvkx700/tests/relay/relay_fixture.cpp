#include "qmdvkx700/tests/relay/relay_fixture.h"

#include "platform/fs/native_files.h"
#include "qmdvkx700/DatabaseAnswer.h"

namespace relaytest {

namespace {

// Lays the rows out as a two-dimensional BSTR array with columns in the first dimension and rows
// in the second, taking the column count from the first row. For {{"11","O011"},{"12","O012"}}
// that is 2 columns by 2 rows, and index {1,0} holds "O011". Empty input gives a 0 by 0 array.
Variant Table(const std::vector<std::vector<std::u16string>>& rows) {
  const LONG fields = rows.empty() ? 0 : static_cast<LONG>(rows[0].size());
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(fields), 0}, {static_cast<ULONG>(rows.size()), 0}};
  SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 2, bounds);
  for (LONG r = 0; r < static_cast<LONG>(rows.size()); ++r)
    for (LONG f = 0; f < fields; ++f) {
      LONG idx[2] = {f, r};
      SafeArrayPutElement(a, idx, SysAllocString(rows[r][f].c_str()));
    }
  return Variant::Array(a, VT_BSTR);
}

std::u16string W(const std::string& s) { return tqv::text::AnsiToWide(s); }

}  // namespace

ManagerRecord& Manager() {
  static ManagerRecord record;
  return record;
}

MessengerRecord& Messenger() {
  static MessengerRecord record;
  return record;
}

void RelayTest::SetUp() {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // Both records are cleared before any object is registered, so counts left by an earlier test
  // never carry into this one.
  Messenger() = MessengerRecord{};
  Manager() = ManagerRecord{};
  if (UseLocalServer()) {
    ASSERT_EQ(tqv::com::RegisterServerClass(tqv::linkhub::LinkhubRegistration(
                  (tqv::testing::BuildBin() / tqv::linkhub::kServerProgramName).string())),
              S_OK);
  } else {
    // The class objects stay registered until TearDown revokes them by the cookies kept here.
    ComPtr<IClassFactory> hub = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<RecordingLinkhub, false>());
    ASSERT_EQ(CoRegisterClassObject(CLSID_Linkhub, hub.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &linkhubCookie_),
              S_OK);
  }
  if (!UseLocalServer()) {
    ComPtr<IClassFactory> messenger = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<FakeMessenger, false>());
    ASSERT_EQ(CoRegisterClassObject(CLSID_Messenger, messenger.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &messengerCookie_),
              S_OK);
  }
  ASSERT_EQ(tqv::linkhub::AddInstanceEntry({"T1", "0", "VKx700", {}}), S_OK);

  std::filesystem::create_directories(machine_.driveC() / "Inst");
  // The .dat file feeds the tool values and the .plc file feeds the terminal values (see
  // ReloadInstance). Items 101 and 102 carry four values, and item 201 carries one.
  tqv::testing::WriteFile(InstFile("T1.dat"), "Values of T1\r\n101\t1\t2\t3\t4\r\n102\t5\t6\t7\t8\r\n201\t9\r\n");
  tqv::testing::WriteFile(InstFile("T1.plc"), "Terminal values of T1\r\n101\t0\t0\t0\t0\r\n102\t0\t0\t0\t0\r\n201\t0\r\n");
  tqv::testing::WriteFile(InstFile("T1.opt"), "Options of T1\r\n11\tIO\t1\r\n12\tCOM\t1\r\n");
  CReg key;
  ASSERT_EQ(key.Create(qmd::InstanceKeyPath("T1")), 0);
  key.SetString("Terminal one", "Name");
  key.SetString("VKx700", "Module");
  key.SetString("C:\\Inst", "InstanceDir");
  key.SetString("en", "Language");
  key.SetString("1", "AmpereLevel");
  key.SetDWORD(1, "ParameterSet");
  key.SetDWORD(0, "CommunicationInitiated");

  // Each line is item, group and value. For g = 2 the lines are "101\t2\t12" and "102\t2\t22", so
  // TerminalValue("101", 2) returns "12". Item 201 exists only in group 0, with the value 30.
  std::vector<std::string> lines;
  for (long g = 0; g < 4; ++g) {
    lines.push_back("101\t" + std::to_string(g) + "\t1" + std::to_string(g));
    lines.push_back("102\t" + std::to_string(g) + "\t2" + std::to_string(g));
  }
  lines.push_back("201\t0\t30");
  ASSERT_TRUE(tqv::linkhub::WriteLines(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "values.txt"), lines));

  db_ = ComPtr<qmdtest::FakeDatabase>::Adopt(qmdtest::FakeDatabase::New());
  db_->info[3] = Variant::Str(u"0");
  db_->info[5] = Table({{u"11", u"O011"}, {u"12", u"O012"}});
  db_->info[6] = Table({{u"E", u"WSE", u"1"}, {u"B", u"WSB", u"2"}, {u"C", u"WSC", u"3"}, {u"R", u"WSR", u"4"}});
  db_->info[8] = qmdtest::Texts({});
  db_->info[9] = Table({{u"201", u"BASIC"}});
  db_->info[10] = Table({{u"101", u"BASIC"}, {u"102", u"BASIC"}});
  db_->info[12] = Table({{u"201", u"BASIC"}});
  db_->info[13] = Table({{u"101", u"BASIC"}, {u"102", u"BASIC"}});
  db_->info[19] = Table({{u"SG1", u"G001"}, {u"SG2", u"G002"}, {u"SG3", u"G003"}, {u"SG4", u"G004"},
                         {u"CHECK", u"G010"}, {u"WRITELOCK", u"L001"}, {u"SENDWRITELOCK", u"L002"},
                         {u"UNLOCK", u"L000"}, {u"VERSION", u"I001"}, {u"SERIAL", u"I002"}});
  db_->info[20] = Variant::Str(u"4");

  // The instance objects must exist before Context, because Context stores raw pointers to them.
  ReloadInstance();
  transfer_ = std::make_unique<qmd::CRelayTransfer>(nullptr);
  transfer_->Comm().SetWaitTimeout(5000);
  ASSERT_EQ(transfer_->GetSettingGroupCodes(Context(0, 0)), S_OK);
  // The setting-group query above talks to the terminal, so its transcript lines and manager calls
  // are dropped. Each test then sees only its own requests.
  ClearTranscript();
  Manager() = ManagerRecord{};
}

// The instance is created first because both value files take its parameter set. A failing load
// stops the test through the ASSERTs.
void RelayTest::ReloadInstance() {
  instance_.reset();
  instance_ = std::make_unique<qmd::CInstanceData>(u"T1", nullptr);
  flags_ = std::make_unique<qmd::CVirtualFlags>(db_.Get());
  ASSERT_GE(flags_->OpenOptions(u"C:\\Inst\\T1.opt"), 0);
  terminal_ = std::make_unique<qmd::CValueFile>();
  ASSERT_EQ(terminal_->Load(std::string_view("C:\\Inst\\T1.plc")), 0);
  tool_ = std::make_unique<qmd::CValueFile>();
  ASSERT_EQ(tool_->Load(std::string_view("C:\\Inst\\T1.dat")), 0);
  terminal_->SetParameterSet(instance_->getParameterSet());
  tool_->SetParameterSet(instance_->getParameterSet());
}

void RelayTest::TearDown() {
  // The transfer is released before the objects its context points into. A cookie is revoked only
  // when it is nonzero, which means SetUp registered that class object.
  transfer_.reset();
  instance_.reset();
  flags_.reset();
  root_.Reset();
  db_.Reset();
  if (linkhubCookie_) CoRevokeClassObject(linkhubCookie_);
  if (messengerCookie_) CoRevokeClassObject(messengerCookie_);
  CoUninitialize();
}

qmd::RelayContext& RelayTest::Context(DWORD type, long amount) {
  // The single context_ member is rebuilt on each call, so a reference returned earlier sees the
  // new selection. selectionType and transferMode point at type_ and mode_, and the lambdas read
  // mode_ when they run.
  type_ = type;
  qmd::RelayContext& c = context_;
  c = qmd::RelayContext{};
  c.database = db_.Get();
  c.instance = instance_.get();
  c.flags = flags_.get();
  c.terminalValues = terminal_.get();
  c.toolValues = tool_.get();
  c.connect.navigationEnvironment = environment_;
  c.selectionType = &type_;
  c.amount = amount;
  c.transferMode = &mode_;
  c.rootStorage = &root_;
  // Parameter items as the module's tree builder writes them: address,
  // type code and, when writing, the tool values of every setting group.
  c.attachParameters = [this](IStorage* storage, const VARIANT& rows, long& packets) -> HRESULT {
    // Column 0 of each row is the item id. When mode_ is 2, the tool value for the id's leading
    // number is attached, and at() throws for an unknown item. packets is only incremented here,
    // so it adds to whatever count the caller passes in.
    if (!qmd::IsTextArray(rows, 2)) return E_INVALIDARG;
    qmd::relay::RequestItems items;
    for (long r = 0; r < qmd::ArrayRows(rows.parray); ++r) {
      std::u16string id;
      qmd::ArrayText(rows.parray, 0, r, id);
      std::u16string values;
      if (mode_ == 2) values = W(tool_->Values().at(qmd::LeadingNumber(tqv::text::WideToAnsi(id))));
      items.emplace_back(id, qmd::relay::ItemText(u"S" + id, u"1", values));
      ++packets;
    }
    return qmd::relay::WriteRequest(storage, items);
  };
  c.writeElementData = [this](long& packets) -> HRESULT {
    // Unlike attachParameters, this lambda opens a new transfer storage under root_ and restarts
    // packets at 0. It counts one packet for each id in elementParameters_, which gives 2 by
    // default.
    HRESULT hr = qmd::relay::NewTransferStorage(root_);
    if (FAILED(hr)) return hr;
    qmd::AddStringStream(root_.Get(), u"Info", u"E1\nElement one\n" + elementSaveTypes_ + u"\n");
    qmd::relay::RequestItems items;
    packets = 0;
    for (const auto& id : elementParameters_) {
      std::u16string values;
      if (mode_ == 2) values = W(tool_->Values().at(qmd::LeadingNumber(tqv::text::WideToAnsi(id))));
      items.emplace_back(id, qmd::relay::ItemText(u"S" + id, u"1", values));
      ++packets;
    }
    return qmd::relay::WriteRequest(root_.Get(), items);
  };
  // The text is kept in reports_ before being raised as the thread's error info, which ErrorText
  // later takes.
  c.reportError = [this](const std::string& text, REFIID iid, HRESULT code) {
    reports_.push_back(text);
    return tqv::com::RaiseErrorAnsi(code, "QmdVkx700.QmdVkx700Obj.1", text, iid);
  };
  return c;
}

HRESULT RelayTest::Send(DWORD type, long amount, bool read) {
  return transfer_->SendData(Context(type, amount), read);
}

std::vector<std::string> RelayTest::Transcript() const {
  std::vector<std::string> lines =
      tqv::linkhub::ReadLines(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "transcript.txt"));
  // The stand-in labels an operation with the setting group current when it
  // runs, and a release or save runs after the next put_SettingGroup: their
  // group is in their own text (save) or has no meaning (release).
  for (auto& line : lines) {
    // For example, "Write group 2: Save(x)" becomes "Write: Save(x)". Read and write lines of any
    // other operation keep their group.
    for (const char* op : {"Read group ", "Write group "}) {
      if (line.rfind(op, 0) != 0) continue;
      std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string rest = line.substr(colon + 2);
      if (rest.rfind("Release(", 0) == 0 || rest.rfind("Save(", 0) == 0)
        line = std::string(op).substr(0, std::string(op).find(' ')) + ": " + rest;
    }
  }
  return lines;
}

void RelayTest::ClearTranscript() const {
  std::error_code ec;
  std::filesystem::remove(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "transcript.txt"), ec);
}

void RelayTest::Control(const std::string& lines) const {
  std::filesystem::create_directories(tqv::linkhub::TerminalFolder("T1"));
  tqv::testing::WriteFile(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "control.txt"), lines);
}

std::string RelayTest::TerminalValue(const std::string& item, long group) const {
  for (const auto& line :
       tqv::linkhub::ReadLines(tqv::fs::JoinNative(tqv::linkhub::TerminalFolder("T1"), "values.txt"))) {
    // The trailing tab keeps item "10" from matching "101", and group 1 from matching group 12.
    // The first matching line wins.
    std::string prefix = item + "\t" + std::to_string(group) + "\t";
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

std::string RelayTest::ErrorText() {
  tqv::com::ErrorDetails details;
  // With no error info pending on the thread, the result is an empty string.
  if (!tqv::com::TakeErrorDetails(&details)) return {};
  return tqv::text::WideToAnsi(details.description);
}

}  // namespace relaytest
