/*
 * Tests the compare engine. It reads a terminal storage of per-id string streams named in a
 * "Contains" list, compares them with a loaded value file, and writes the differences into a "cmp"
 * stream. TreeDatabase stands in for the parameter database: it answers element and parameter
 * lookups, the switch-text table and batched parameter lists, and it counts those calls. The
 * fixture wires errors through a callback that collects the reports. Each difference line reads
 * name, group, tool value and terminal value, and is placed under an element-path heading. Free
 * tests check value equality and per-group field picking directly.
 */
#include "qmdvkx700/CompareEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "outside/paramdb/param_database.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/StringStream.h"
#include "qmdvkx700/ValueFile.h"
#include "qmdvkx700/tests/fake_database.h"
#include "platform/testing/memory_storage.h"

namespace {

using tqv::com::Bstr;
using tqv::com::ComPtr;
using tqv::com::Variant;

// Convert between ANSI text and UTF-16 with the platform code page helpers.
std::u16string W(const std::string& s) { return tqv::text::AnsiToWide(s); }
std::string A(const std::u16string& s) { return tqv::text::WideToAnsi(s); }

using qmdtest::Null;
using qmdtest::Table;

// A module database tree: parameters in leaves, leaves in elements.
class TreeDatabase : public tqv::com::Object<tqv::com::DispatchImpl<IParamDatabase>> {
 public:
  // One parameter row: display name, switch marker (non-empty means values are shown through the
  // switch table), group kind, element id and leaf name.
  struct Param {
    std::string name, switchMarker, groupKind, element, leaf;
  };
  std::map<std::string, Param> params;
  // element id -> (name, parent id); "0" is above the top.
  std::map<std::string, std::pair<std::string, std::string>> elements;
  // Rows of id, raw value and display text. In the first compare test, Mode's tool value 0 shows
  // as Off and its terminal value 1 as On.
  std::vector<std::vector<std::string>> switchTable;
  // Count of each kind-21 list query in call order, used to check batching.
  std::vector<long> listSizes;
  int switchTableCalls = 0;
  HRESULT listFailure = S_OK;
  bool switchTableBroken = false;
  bool listWrongForm = false;

  HRESULT DbOpen(BSTR, BSTR, BSTR) override { return S_OK; }
  HRESULT DbGetInfo(LONG, VARIANT*) override { return E_NOTIMPL; }
  // Kind 7 maps a parameter id to a one-row table (leaf, element); an unknown id gives
  // E_INVALIDARG. Kind 8 maps an element id to (name, parent), or Null when unknown.
  HRESULT DbQuery(LONG kind, LONG, BSTR id, VARIANT* data) override {
    const std::string key = Bstr::Copy(id).Ansi();
    if (kind == 7) {
      auto it = params.find(key);
      if (it == params.end()) return E_INVALIDARG;
      Variant v = Table({{it->second.leaf, it->second.element}}, 2);
      return VariantCopy(data, &v);
    }
    if (kind == 8) {
      Variant v = Null();
      auto it = elements.find(key);
      if (it != elements.end()) v = Table({{it->second.first, it->second.second}}, 2);
      return VariantCopy(data, &v);
    }
    return E_INVALIDARG;
  }
  HRESULT DbSetInfo(LONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT DbClose() override { return S_OK; }
  // Kind 18 returns the switch table, or a bare string when switchTableBroken is set. Kind 21
  // records the count, then fails or returns a string on request. Otherwise it returns one
  // five-column row per known id, skipping unknown ids. Null means no rows.
  HRESULT DbQueryList(LONG kind, SAFEARRAY* ids, LONG count, VARIANT* data) override {
    if (kind == 18) {
      ++switchTableCalls;
      Variant v = switchTableBroken ? Variant::Str(u"broken") : Table(switchTable, 3);
      return VariantCopy(data, &v);
    }
    if (kind != 21) return E_INVALIDARG;
    listSizes.push_back(count);
    if (FAILED(listFailure)) return listFailure;
    if (listWrongForm) {
      Variant v = Variant::Str(u"x");
      return VariantCopy(data, &v);
    }
    std::vector<std::vector<std::string>> rows;
    for (LONG i = 0; i < count; ++i) {
      BSTR b = nullptr;
      // The element fetched from a BSTR array is a copy, which Adopt frees.
      SafeArrayGetElement(ids, &i, &b);
      std::string key = Bstr::Adopt(b).Ansi();
      auto it = params.find(key);
      if (it == params.end()) continue;
      rows.push_back({key, it->second.name, it->second.switchMarker, it->second.groupKind, it->second.element});
    }
    Variant v = rows.empty() ? Null() : Table(rows, 5);
    return VariantCopy(data, &v);
  }
};

class CompareEngineTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    TreeDatabase::Create<TreeDatabase>(nullptr, IID_IParamDatabase, reinterpret_cast<void**>(db_.Put()));
    // Element 1 sits at the top (parent "0") and holds 2 and 3, which produces headings such as
    // "Terminal\Protection\Basic".
    db_->elements["1"] = {"Terminal", "0"};
    db_->elements["2"] = {"Protection", "1"};
    db_->elements["3"] = {"Control", "1"};
    std::filesystem::create_directories(machine_.driveC() / "Inst");
    terminal_ = NewStorage();
    compare_ = NewStorage();
  }
  static ComPtr<IStorage> NewStorage() {
    ComPtr<IStorage> storage = tqv::testing::MemoryStorage();
    EXPECT_TRUE(storage);
    return storage;
  }
  // The terminal read: ids in order with their values.
  void Terminal(const std::vector<std::pair<std::string, std::string>>& values) {
    std::u16string contains;
    for (const auto& [id, value] : values) {
      contains += W(id) + u"\n";
      ASSERT_EQ(qmd::AddStringStream(terminal_.Get(), W(id).c_str(), W(value)), S_OK);
    }
    ASSERT_EQ(qmd::AddStringStream(terminal_.Get(), u"Contains", contains), S_OK);
  }
  // The value file needs its header line before the value lines, and it is loaded through the C:
  // path of the test machine.
  void Tool(const std::string& lines) {
    const auto path = machine_.driveC() / "Inst" / "T1.dat";
    std::ofstream(path, std::ios::binary) << "VKx700 values\r\n" << lines;
    ASSERT_EQ(tool_.Load(std::string_view("C:\\Inst\\T1.dat")), 0);
  }
  HRESULT Compare(long activeSet = 0) {
    return engine_.CompareTerminalValues(terminal_.Get(), compare_.Get(), activeSet, tool_);
  }
  std::string CmpStream(bool* present = nullptr) {
    ComPtr<IStream> s;
    HRESULT hr = compare_->OpenStream(u"cmp", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put());
    if (present) *present = SUCCEEDED(hr);
    if (FAILED(hr)) return "<none>";
    std::u16string text;
    EXPECT_EQ(qmd::ReadStringStream(s.Get(), text), S_OK);
    return A(text);
  }

  ComPtr<TreeDatabase> db_;
  std::vector<std::pair<HRESULT, std::string>> reports_;
  // The reporter records each report and returns the HRESULT unchanged, so the engine's own return
  // value stays visible to the test.
  qmd::CCompareEngine engine_{nullptr, nullptr, [this](HRESULT hr, const std::string& text) {
                                reports_.emplace_back(hr, text);
                                return hr;
                              }};
  ComPtr<IStorage> terminal_, compare_;
  qmd::CValueFile tool_;

  // Detaches the database before the fake is released.
  void TearDown() override { engine_.SetDatabase(nullptr); }
  void Bind() { engine_.SetDatabase(db_.Get()); }
};

// Numbers compare by value ("1.50" equals "1.5", "0" equals ""); other text compares without
// regard to case. A leading space is ignored but a trailing one is not.
TEST(ValueTexts, Equality) {
  struct Case {
    const char16_t *a, *b;
    bool equal;
  } cases[] = {
      {u"1.50", u"1.5", true},   {u"0", u"", true},          {u" 7", u"7", true},
      {u"ON", u"on", true},      {u"7 ", u"7", false},       {u"5", u"5.0", true},
      {u"5", u"6", false},       {u"abc", u"ABD", false},    {u"", u"", true},
      // Numbers out of range are compared as texts, not as equal infinities.
      {u"1e999", u"2e999", false}, {u"1e999", u"1E999", true}, {u"-1e999", u"1e999", false},
      {u"1e999", u"5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qmd::ValueTextsEqual(c.a, c.b), c.equal) << A(c.a) << " vs " << A(c.b);
}

// Values are tab-separated per setting group. When the type contains 'A', group n picks field n,
// or the last field if there are fewer, and perGroup becomes 1. Otherwise the first field is taken
// and perGroup is 0. Fields are trimmed: " 1 \t2" with type B gives "1".
TEST(GroupValue, PicksTheFieldOfTheSettingGroup) {
  struct Case {
    const char16_t *value, *type;
    long group;
    const char16_t* expected;
    long perGroup;
  } cases[] = {
      {u"1\t2\t3\t4", u"A", 3, u"3", 1},  {u"1\t2\t3\t4", u"", 3, u"1", 0},  {u" 1 \t2", u"B", 2, u"1", 0},
      {u"1\t 2 ", u"xA", 2, u"2", 1},     {u"1\t2", u"A", 4, u"2", 1},       {u"", u"A", 1, u"", 1},
  };
  for (const Case& c : cases) {
    std::u16string v = c.value;
    long perGroup = -1;
    qmd::CCompareEngine::GetGroupValue(v, c.type, &perGroup, c.group);
    EXPECT_EQ(v, c.expected) << A(c.value) << " group " << c.group;
    EXPECT_EQ(perGroup, c.perGroup);
  }
}

// Walk-through with active set 1, shown as group 2. Mode (switch) differs 0/1, shown as Off/On.
// Pickup's second field 2.5 differs from 9. Delay 7 equals 7.0, and Breaker ON equals on. Count
// differs 3/4. Id 99 is unknown and skipped. All six ids go out in one list query.
TEST_F(CompareEngineTest, HandsOutExactlyTheInjectedDifferences) {
  db_->params["10"] = {"Mode", "S", "", "2", "Basic"};
  db_->params["11"] = {"Pickup", "", "A", "2", "Basic"};
  db_->params["12"] = {"Delay", "", "", "2", "Basic"};
  db_->params["20"] = {"Breaker", "", "", "3", "Switching"};
  db_->params["21"] = {"Count", "", "", "3", "Switching"};
  db_->switchTable = {{"10", "0", "Off"}, {"10", "1", "On"}, {"11", "1", "never"}};
  Tool("10\t0\r\n11\t1.5\t2.5\t3\t4\r\n12\t7\r\n20\tON\r\n21\t3\r\n");
  // Injected: 10 (switch), 11 in setting group 2, 21.
  Terminal({{"10", "1"}, {"11", "9"}, {"12", "7.0"}, {"20", "on"}, {"21", "4"}, {"99", "unknown"}});
  Bind();
  EXPECT_EQ(Compare(1), S_FALSE);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(CmpStream(),
            "Terminal\\Protection\\Basic\n"
            "Mode\t\tOff\tOn\n"
            "Pickup\t2\t2.5\t9\n"
            "Terminal\\Control\\Switching\n"
            "Count\t\t3\t4\n");
  EXPECT_EQ(db_->listSizes, (std::vector<long>{6}));
}

TEST_F(CompareEngineTest, PerGroupValueComparesTheActiveGroup) {
  db_->params["11"] = {"Pickup", "", "A", "2", "Basic"};
  Tool("11\t1\t2\t3\t4\r\n");
  Terminal({{"11", "3"}});
  Bind();
  // Active set index 2 selects group 3, whose field "3" equals the terminal value, so the stream
  // exists but is empty.
  EXPECT_EQ(Compare(2), S_FALSE);
  EXPECT_EQ(CmpStream(), "");
  EXPECT_EQ(Compare(0), S_FALSE);
  // Index 0 selects group 1, field "1", which differs from 3.
  EXPECT_EQ(CmpStream(), "Terminal\\Protection\\Basic\nPickup\t1\t1\t3\n");
}

TEST_F(CompareEngineTest, IdsAreQueriedInListsOfAThousand) {
  struct Case {
    int count;
    std::vector<long> sizes;
  } cases[] = {{2500, {1000, 1000, 500}}, {2000, {1000, 1000}}, {0, {}}, {1, {1}}};
  for (const Case& c : cases) {
    db_->params.clear();
    db_->listSizes.clear();
    terminal_ = NewStorage();
    compare_ = NewStorage();
    std::vector<std::pair<std::string, std::string>> read;
    std::string tool;
    for (int i = 1; i <= c.count; ++i) {
      const std::string id = std::to_string(i);
      db_->params[id] = {"P" + id, "", "", "2", "Basic"};
      // A difference in each chunk: ids 7, 1500 and 2400.
      const bool differs = i == 7 || i == 1500 || i == 2400;
      read.emplace_back(id, differs ? "1" : "0");
      tool += id + "\t0\r\n";
    }
    Tool(tool);
    Terminal(read);
    Bind();
    EXPECT_EQ(Compare(), S_FALSE);
    EXPECT_EQ(db_->listSizes, c.sizes) << c.count;
    std::string expected;
    for (int i : {7, 1500, 2400})
      if (i <= c.count) expected += (expected.empty() ? "Terminal\\Protection\\Basic\n" : "") + ("P" + std::to_string(i)) + "\t\t0\t1\n";
    bool present = false;
    EXPECT_EQ(CmpStream(&present), expected) << c.count;
    EXPECT_TRUE(present);
  }
}

TEST_F(CompareEngineTest, FailuresEndTheCompareBeforeTheStreamIsWritten) {
  db_->params["1"] = {"P", "", "", "2", "Basic"};
  Tool("1\t0\r\n");
  Terminal({{"1", "1"}});
  Bind();
  db_->listFailure = E_FAIL;
  // A failed list query is reported and ends the compare with this code before any cmp stream
  // exists.
  EXPECT_EQ(Compare(), -98996);
  bool present = true;
  CmpStream(&present);
  EXPECT_FALSE(present);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back().second, "Unable to query database.");

  db_->listFailure = S_OK;
  db_->listWrongForm = true;
  EXPECT_EQ(Compare(), -98996);
  EXPECT_EQ(reports_.back().second, "Wrong format on info array for switch group.");
  CmpStream(&present);
  EXPECT_FALSE(present);
}

// A broken table produces two reports. The second compare does not ask again (one call in total)
// and writes the raw values instead of display texts.
TEST_F(CompareEngineTest, SwitchTableIsLoadedOnceAndAFailedLoadIsNotRetried) {
  db_->params["1"] = {"P", "S", "", "2", "Basic"};
  db_->switchTableBroken = true;
  Tool("1\t0\r\n");
  Terminal({{"1", "1"}});
  Bind();
  EXPECT_EQ(Compare(), -98996);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].second, "Wrong format on info array for save types.");
  EXPECT_EQ(reports_[1].second, "Unable to create switch group vector.");
  db_->switchTableBroken = false;
  EXPECT_EQ(Compare(), S_FALSE);
  EXPECT_EQ(db_->switchTableCalls, 1);
  // Without the table the raw values are shown.
  EXPECT_EQ(CmpStream(), "Terminal\\Protection\\Basic\nP\t\t0\t1\n");
}

}  // namespace

namespace {

// Elements 5 and 6 are each other's parent. Building the path reports one error and yields no
// heading, but the difference line is still written.
TEST_F(CompareEngineTest, AnElementTreeWithALoopGivesNoHeadingButKeepsTheDifference) {
  db_->elements["5"] = {"Loop", "6"};
  db_->elements["6"] = {"Back", "5"};
  db_->params["1"] = {"P", "", "", "5", "Leaf"};
  Tool("1\t0\r\n");
  Terminal({{"1", "1"}});
  Bind();
  EXPECT_EQ(Compare(), S_FALSE);
  EXPECT_EQ(CmpStream(), "P\t\t0\t1\n");
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].second, "Wrong format on info array.");
}

}  // namespace
