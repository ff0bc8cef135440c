// The storage trees of the module object: selection types, their formats,
// the block form, and the trees handed in with SetData.
#include <cstdio>
#include <fstream>
#include <functional>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"

#include "module_fixture.h"
#include "qmdvkx700/server/TreeText.h"

namespace {

using modtest::DumpTree;
using modtest::ModuleObjectTest;
using modtest::StreamText;
using modtest::TreeDump;
using tqv::com::Bstr;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST_F(ModuleObjectTest, InstanceInformation) {
  CreateAndOpen();
  TreeDump d = FetchDump(1, u"T1", 0);
  ASSERT_EQ(d.size(), 1u);
  auto f = Lines(StreamText(d["Info"]));
  ASSERT_EQ(f.size(), 9u) << StreamText(d["Info"]);
  EXPECT_EQ(f[0], "Bay 1");
  EXPECT_EQ(f[1], "VKx700");
  EXPECT_EQ(f[2], "en");
  EXPECT_EQ(f[3], "0");
  EXPECT_EQ(f[4], "4");
  EXPECT_EQ(f[5], "255");
  EXPECT_EQ(f[6], "1");
  EXPECT_EQ(std::count(f[7].begin(), f[7].end(), '\t'), 12);
}

// The instance information and the element trees are texts of one field a
// line, the name the first: a name put with a line break would move every
// field after it (the module read as the name's second line). Such a name
// is refused, and the instance keeps its name.
TEST_F(ModuleObjectTest, AnInstanceNameWithALineBreakIsRefused) {
  CreateAndOpen();
  for (const char16_t* name : {u"Bay\n2", u"Bay\r\n2", u"Bay\r2", u"Bay 2\n"}) {
    EXPECT_EQ(Run()->put_InstanceName(Bstr(name)), E_INVALIDARG);
    EXPECT_EQ(TakeError(), "An instance name cannot hold a line break.");
  }
  auto f = Lines(StreamText(FetchDump(1, u"T1", 0)["Info"]));
  ASSERT_EQ(f.size(), 9u);
  EXPECT_EQ(f[0], "Bay 1");
  EXPECT_EQ(f[1], "VKx700");
  EXPECT_EQ(Lines(StreamText(FetchDump(4, u"T1", 1)["Info"]))[0], "Bay 1");
  EXPECT_EQ(Run()->Close(), S_OK);
  EXPECT_EQ(Value(Key("T1"), "Name"), "Bay 1");
}

TEST_F(ModuleObjectTest, ElementTreesByDepth) {
  CreateAndOpen();
  // Depth 1 on the top element: its children with their Info, no deeper.
  TreeDump d1 = FetchDump(4, u"T1", 1);
  auto info = Lines(StreamText(d1["Info"]));
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0], "Bay 1");
  EXPECT_EQ(info[1], "TERM_LEVEL");
  const auto children = Lines(StreamText(d1["Contains"]));
  ASSERT_FALSE(children.empty());
  EXPECT_EQ(children[0], "100");
  for (const auto& c : children) {
    ASSERT_TRUE(d1.count(c + "/")) << c;
    auto ci = Lines(StreamText(d1[c + "/Info"]));
    ASSERT_EQ(ci.size(), 5u);
    EXPECT_EQ(ci[1], "SUB_LEVEL");
    EXPECT_FALSE(d1.count(c + "/Contains")) << c;
  }
  for (const auto& [path, bytes] : d1) EXPECT_LE(std::count(path.begin(), path.end(), '/'), 1) << path;

  // Depth 2 with parameters on element 100: leaves get parameter streams.
  TreeDump d2 = FetchDump(6, u"100", 2);
  EXPECT_EQ(Lines(StreamText(d2["Info"]))[0], "Terminal configuration");
  const auto leaves = Lines(StreamText(d2["Contains"]));
  ASSERT_FALSE(leaves.empty());
  EXPECT_EQ(leaves[0], "110");
  EXPECT_EQ(Lines(StreamText(d2["110/Info"]))[1], "PAR_LEVEL");
  const auto params = Lines(StreamText(d2["110/Contains"]));
  ASSERT_FALSE(params.empty());
  EXPECT_EQ(params[0], "1101");
  // The ten fields of a parameter stream.
  auto p = Lines(StreamText(d2["110/1102"]));
  ASSERT_EQ(p.size(), 10u) << StreamText(d2["110/1102"]);
  EXPECT_EQ(p[0], "Station name");
  EXPECT_EQ(p[2], "Name of the substation");
  EXPECT_EQ(p[6], "RW");
  auto sw = Lines(StreamText(d2["110/1108"]));
  ASSERT_EQ(sw.size(), 10u);
  EXPECT_EQ(sw[7], "0=None\t1=Front port\t2=Rear port\t3=IRIG-B\t");
  // Depth 1 on the same element with parameters: no parameters below.
  TreeDump d1p = FetchDump(6, u"100", 1);
  EXPECT_FALSE(d1p.count("110/Contains"));

  // Whole terminal: every level down to the parameters.
  TreeDump whole = FetchDump(6, u"T1", 101);
  EXPECT_TRUE(whole.count("100/110/1101"));
  size_t streams = 0;
  for (const auto& [path, bytes] : whole)
    if (path.find("/Info") == std::string::npos && path.find("Contains") == std::string::npos && path.back() != '/')
      ++streams;
  EXPECT_GT(streams, 50u);

  // The block form holds the same tree.
  EXPECT_EQ(FetchBlockDump(6, u"T1", 101), whole);
  EXPECT_EQ(FetchBlockDump(4, u"T1", 1), d1);
  EXPECT_EQ(FetchBlockDump(1, u"T1", 0), FetchDump(1, u"T1", 0));
}

TEST_F(ModuleObjectTest, ChildStorageOutlivesTheTreeItCameFrom) {
  CreateAndOpen();
  tqv::com::ComPtr<IStorage> root;
  ASSERT_EQ(Fetch(6, u"100", 2, root), S_OK);
  tqv::com::ComPtr<IStorage> child;
  ASSERT_EQ(root->OpenStorage(u"110", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Put()), S_OK);
  root = nullptr;
  ASSERT_EQ(Fetch(1, u"T1", 0, root), S_OK);  // the module drops its tree
  root = nullptr;
  TreeDump d;
  DumpTree(child.Get(), "", d);
  EXPECT_TRUE(d.count("1101"));
}

TEST_F(ModuleObjectTest, SavedValuesReachTheValueFileAndTheNextTree) {
  CreateAndOpen();
  auto in = NewStorage();
  Put(in.Get(), u"Contains", u"1102-0\n1103\n");
  Put(in.Get(), u"1102-0", u"North");
  Put(in.Get(), u"1103", u"Feeder 7");
  ASSERT_EQ(Hand(6, u"110", 1, in.Get()), S_OK) << TakeError();
  ASSERT_EQ(Run()->Close(), S_OK);
  const std::string dat = ReadFile(InstanceDir("T1") / "T1.dat");
  EXPECT_NE(dat.find("1102\tNorth"), std::string::npos) << dat;
  EXPECT_NE(dat.find("1103\tFeeder 7"), std::string::npos) << dat;
  ASSERT_EQ(Run()->Open(Bstr(u"T1"), Bstr(u"")), S_OK) << TakeError();
  TreeDump d = FetchDump(6, u"110", 1);
  auto p = Lines(StreamText(d["1102"]));
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[9].substr(0, 5), "North");
}

// Another object on the same instance (another client's, or a program's)
// saves a value: whatever this object does with the tool values next starts
// from the file as that save left it, never from what it loaded before, and
// its next tree shows the saved value.
TEST_F(ModuleObjectTest, AnotherObjectsSaveIsKeptByEveryLaterOperation) {
  CreateAndOpen();
  tqv::com::ComPtr<IQmdRun> other;
  ASSERT_EQ(qmd::CQmdVkx700Obj::Create<qmd::CQmdVkx700Obj>(nullptr, IID_IQmdRun, other.PutVoid()), S_OK);
  ASSERT_EQ(other->Open(Bstr(u"T1"), Bstr(u"")), S_OK) << TakeError();
  tqv::com::ComPtr<IDataObject> otherData;
  ASSERT_EQ(other->QueryInterface(IID_IDataObject, otherData.PutVoid()), S_OK);
  // Load angle (2108, one value per setting group) saved by the other object.
  auto saveLoadAngle = [&](const std::u16string& value) {
    auto in = NewStorage();
    Put(in.Get(), u"Contains", u"2108-0\n");
    Put(in.Get(), u"2108-0", value);
    ASSERT_EQ(other->SelectData(6, Bstr(u"210"), 1), S_OK);
    FORMATETC f = Format();
    STGMEDIUM m{};
    m.tymed = TYMED_ISTORAGE;
    m.pstg = in.Get();
    ASSERT_EQ(otherData->SetData(&f, &m, FALSE), S_OK) << TakeError();
  };
  // This object's tree was built before, from the values it loaded.
  EXPECT_EQ(Lines(StreamText(FetchDump(6, u"210", 1)["2108"]))[9].substr(0, 3), "30\t");

  struct Case {
    const char* operation;
    std::function<HRESULT()> run;
  };
  const Case cases[] = {
      {"a save of another value",
       [&] {
         auto in = NewStorage();
         Put(in.Get(), u"Contains", u"2103-0\n");
         Put(in.Get(), u"2103-0", u"75");
         return Hand(6, u"210", 1, in.Get());
       }},
      {"a copy of a setting group", [&] { return Run()->Copy(2, 3); }},
      {"the ampere level", [&] { return Run()->put_AmpereLevel(Bstr(u"5")); }},
  };
  int angle = 44;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    const std::string value = std::to_string(++angle);
    ASSERT_NO_FATAL_FAILURE(saveLoadAngle(tqv::text::AnsiToWide(value)));
    ASSERT_EQ(c.run(), S_OK) << TakeError();
    const std::string dat = ReadFile(InstanceDir("T1") / "T1.dat");
    EXPECT_NE(dat.find("\n2108\t" + value + "\t"), std::string::npos) << dat;
    EXPECT_EQ(Lines(StreamText(FetchDump(6, u"210", 1)["2108"]))[9].substr(0, 3), value + "\t");
  }
  EXPECT_NE(ReadFile(InstanceDir("T1") / "T1.dat").find("\n2103\t75\t"), std::string::npos);
}

TEST_F(ModuleObjectTest, FormatDescriptorsAndUnsupportedSelections) {
  CreateAndOpen();
  auto data = As<IDataObject>(IID_IDataObject);
  ASSERT_EQ(Run()->SelectData(1, Bstr(u"T1"), 0), S_OK);
  struct Case {
    FORMATETC f;
    HRESULT get, set;
  };
  const Case cases[] = {
      {Format(TYMED_ISTORAGE, 2), DV_E_FORMATETC, DV_E_FORMATETC},
      {Format(TYMED_ISTREAM), DV_E_TYMED, DV_E_TYMED},
      {Format(TYMED_HGLOBAL), S_OK, DV_E_TYMED},
      {Format(TYMED_ISTORAGE, 1, 0), DV_E_LINDEX, DV_E_LINDEX},
  };
  auto in = NewStorage();
  for (const Case& c : cases) {
    FORMATETC f = c.f;
    STGMEDIUM m;
    HRESULT hr = data->GetData(&f, &m);
    EXPECT_EQ(hr, c.get);
    if (SUCCEEDED(hr)) ReleaseStgMedium(&m);
    STGMEDIUM s;
    s.tymed = f.tymed;
    s.pstg = in.Get();
    if (f.tymed == TYMED_HGLOBAL) s.hGlobal = nullptr;
    EXPECT_EQ(data->SetData(&f, &s, FALSE), c.set);
  }
  tqv::com::ComPtr<IStorage> out;
  for (DWORD type : {8u, 1024u}) {
    EXPECT_EQ(Fetch(type, u"T1", 1, out), -98994) << type;
    EXPECT_EQ(TakeError(), "Selected data is not supported by this method");
  }
  EXPECT_EQ(Hand(1, u"T1", 0, in.Get()), -98994);
  EXPECT_EQ(TakeError(), "Selected data is not supported by this method");
}

TEST_F(ModuleObjectTest, TemplatesStoredListedAndApplied) {
  CreateAndOpen();
  // The library as built holds no template yet.
  TreeDump before = FetchDump(96, u"T1", 0);
  // Store element 110 with its parameters.
  tqv::com::ComPtr<IStorage> tree;
  ASSERT_EQ(Fetch(6, u"100", 2, tree), S_OK);
  auto in = NewStorage();
  Put(in.Get(), u"Contains", u"110\n");
  ASSERT_EQ(tree->MoveElementTo(u"110", in.Get(), u"110", STGMOVE_COPY), S_OK);
  ASSERT_EQ(Hand(160, u"T1", 0, in.Get()), S_OK) << TakeError();
  const std::string id = std::to_string(qmd::SplitList(tqv::text::AnsiToWide(StreamText(before["Contains"]))).size());
  TreeDump lib = FetchDump(32, u"T1", 0);
  EXPECT_NE(StreamText(lib["Contains"]).find(id + "\n"), std::string::npos);
  EXPECT_TRUE(lib.count(id + "/1101")) << id;
  const auto folder = C() / "Mod" / "template" / id;
  EXPECT_EQ(ReadFile(folder / (id + ".dat")), ReadFile(InstanceDir("T1") / "T1.dat"));
  EXPECT_EQ(ReadFile(folder / (id + ".opt")), ReadFile(InstanceDir("T1") / "T1.opt"));

  // Applying it copies its files over the instance's.
  WriteFile(folder / (id + ".dat"), "VKx700 values\r\n1102\tFrom template\r\n");
  auto apply = NewStorage();
  Put(apply.Get(), u"Contains", tqv::text::AnsiToWide(id) + u"\n");
  ASSERT_EQ(Hand(96, u"T1", 0, apply.Get()), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(InstanceDir("T1") / "T1.dat"), "VKx700 values\r\n1102\tFrom template\r\n");

  // Only templates of the library are taken: no id names another folder.
  for (const char16_t* bad : {u"..\\..\\Tools\\Instances\\T1\\T1\n", u"99\n"}) {
    auto evil = NewStorage();
    Put(evil.Get(), u"Contains", bad);
    EXPECT_EQ(Hand(96, u"T1", 0, evil.Get()), E_INVALIDARG);
    EXPECT_EQ(TakeError(), "Template is not in the template library.");
  }
}

TEST_F(ModuleObjectTest, InstanceCopyWrittenAndRead) {
  CreateAndOpen();
  auto in = NewStorage();
  Put(in.Get(), u"cmp", u"compare text");
  tqv::com::ComPtr<IStorage> sub;
  ASSERT_EQ(in->CreateStorage(u"Values", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()), S_OK);
  Put(sub.Get(), u"1101", u"x");
  sub = nullptr;
  // Nothing written yet: the read fails.
  tqv::com::ComPtr<IStorage> none;
  EXPECT_EQ(Fetch(16, u"T1", 0, none), STG_E_PATHNOTFOUND);  // no read/write folder yet
  EXPECT_EQ(TakeError(), "Failed to open compound file on specified path.");
  // The read/write folder is shared: another client's file there stays.
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string rw = std::string(temp) + "QMT\\qmtcopy";
  CreateDirectoryA(rw.c_str(), nullptr);
  FILE* other = tqv::fs::OpenFile(rw + "\\T9.zpt", "wb");
  ASSERT_NE(other, nullptr);
  std::fputs("another client's copy", other);
  std::fclose(other);
  ASSERT_EQ(Hand(16, u"T1", 0, in.Get()), S_OK) << TakeError();
  std::string kept;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(rw + "\\T9.zpt", kept));
  EXPECT_EQ(kept, "another client's copy");
  EXPECT_NE(GetFileAttributesA((rw + "\\T1.zpt").c_str()), INVALID_FILE_ATTRIBUTES);
  TreeDump written;
  DumpTree(in.Get(), "", written);
  EXPECT_EQ(FetchDump(16, u"T1", 0), written);
  EXPECT_EQ(FetchBlockDump(16, u"T1", 0), written);
}

TEST_F(ModuleObjectTest, OptionFilesAndPrintInformation) {
  CreateAndOpen();
  TreeDump d = FetchDump(0x8000, u"T1", 0);
  ASSERT_TRUE(d.count(".opt") && d.count(".op_"));
  std::string opt = ReadFile(InstanceDir("T1") / "T1.opt");
  EXPECT_EQ(StreamText(d[".opt"]), opt);
  EXPECT_EQ(StreamText(d[".op_"]), ReadFile(InstanceDir("T1") / "T1.op_"));
  EXPECT_EQ(FetchBlockDump(0x8000, u"T1", 0), d);

  auto in = NewStorage();
  Put(in.Get(), u"PrintInfo", u"ACME\tD-1\tHead\tStation A\tPB\tAB\tRD\tR1\tCust\tCR\tDoc\ten\t");
  ASSERT_EQ(Hand(1024, u"T1", 0, in.Get()), S_OK) << TakeError();
  ASSERT_EQ(Run()->Close(), S_OK);
  EXPECT_EQ(Value(Key("T1") + "\\Print", "CompanyName"), "ACME");
  EXPECT_EQ(Value(Key("T1") + "\\Print", "Station/Bay/Terminal"), "Station A");
}

TEST_F(ModuleObjectTest, FunctionBlocksAndElementLocation) {
  CreateAndOpen();
  TreeDump blocks = FetchDump(512, u"T1", 0);
  EXPECT_NE(StreamText(blocks["Info"]).find("DIST\n"), std::string::npos) << StreamText(blocks["Info"]);
  TreeDump where = FetchDump(256, u"1102", 0);
  auto f = Lines(StreamText(where["Info"]));
  ASSERT_EQ(f.size(), 3u) << StreamText(where["Info"]);
  EXPECT_EQ(f[0], "110");
  EXPECT_EQ(f[1], "Bay 1\\Terminal configuration\\Identification");
  EXPECT_EQ(f[2], "0\t100\t");
}

TEST_F(ModuleObjectTest, OptionConditionsHideElements) {
  CreateAndOpen();
  // Zone 5 needs the option flag 15, which a new instance does not have.
  TreeDump zones = FetchDump(4, u"220", 1);
  const auto listed = Lines(StreamText(zones["Contains"]));
  EXPECT_EQ(listed, (std::vector<std::string>{"221", "222", "223", "224"}));
  EXPECT_FALSE(zones.count("225/"));
  TreeDump hidden = FetchDump(6, u"225", 1);
  EXPECT_TRUE(hidden.empty());
}

TEST_F(ModuleObjectTest, DefinitionRowsFollowTheCurrentValues) {
  CreateAndOpen();
  TreeDump before = FetchDump(6, u"210", 1);
  EXPECT_TRUE(before.count("2113"));
  EXPECT_FALSE(before.count("2114"));
  EXPECT_EQ(Lines(StreamText(before["2107"]))[3], "0.5 - 500");
  EXPECT_EQ(Lines(StreamText(before["2112"]))[3], "0.05 - 4");

  auto in = NewStorage();
  Put(in.Get(), u"Contains", u"2111-0\n1201\n");
  Put(in.Get(), u"2111-0", u"1");
  Put(in.Get(), u"1201", u"5");
  ASSERT_EQ(Hand(6, u"210", 1, in.Get()), S_OK) << TakeError();
  TreeDump after = FetchDump(6, u"210", 1);
  EXPECT_FALSE(after.count("2113"));
  EXPECT_TRUE(after.count("2114"));
  EXPECT_EQ(Lines(StreamText(after["2107"]))[3], "0.1 - 100");
  const auto contains = Lines(StreamText(after["Contains"]));
  EXPECT_EQ(std::count(contains.begin(), contains.end(), "2114"), 1);
}

}  // namespace
