// The parameter database object on the sample module VKx700: every kind the
// module and its configuration library ask, in the forms they read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "outside/paramdb/param_database_object.h"
#include "outside/paramdb/tests/variant_reading.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::paramdb {
namespace {

using namespace tqv::paramdb::testing;
using com::Bstr;
using com::Variant;

// Builds the sample path from the build's bin directory; lexically_normal folds the ".." so DbOpen
// gets a path without parent steps.
std::string SamplePrd() {
  return (tqv::testing::BuildBin() / ".." / "share" / "Modules" / "VKx700" / "VKx700.prd").lexically_normal().string();
}

// SetUp only creates the object and never opens it, so each test that needs the sample calls Open
// first, and the first test depends on starting unopened.
class ParamDatabaseTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    auto f = com::ComPtr<IClassFactory>::Adopt(NewParamDatabaseFactory());
    // An ASSERT failure in SetUp skips the test body, so no test runs on a null db_.
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IParamDatabase, db_.PutVoid()), S_OK);
  }
  // The language defaults to empty; LanguageAndAmpereLevelSettings passes "DE" and reads it back
  // as "de". The third argument is always empty here.
  void Open(const char16_t* language = u"") {
    ASSERT_EQ(db_->DbOpen(Bstr(text::Utf8ToWide(SamplePrd())).Get(), Bstr(language).Get(), Bstr(u"").Get()), S_OK);
  }
  // The helpers use EXPECT because ASSERT cannot be used in a function that returns a value. A
  // failed call is still reported with its kind, and the test then goes on to fail on the returned
  // value.
  Variant Info(long kind) {
    Variant v;
    EXPECT_EQ(db_->DbGetInfo(kind, v.Put()), S_OK) << "DbGetInfo " << kind;
    return v;
  }
  Variant Query(long kind, const char16_t* id) {
    Variant v;
    EXPECT_EQ(db_->DbQuery(kind, 0, Bstr(id).Get(), v.Put()), S_OK) << "DbQuery " << kind;
    return v;
  }
  Variant Set(long kind, const char16_t* value) {
    Variant v;
    EXPECT_EQ(db_->DbSetInfo(kind, Bstr(value).Get(), v.Put()), S_OK) << "DbSetInfo " << kind;
    return v;
  }
  Variant ListQuery(long kind, const std::vector<std::u16string>& ids, long count) {
    // An empty id list is passed as a null SAFEARRAY, not an empty one. The object answers these
    // differently: a null array with count 0 gives VT_NULL, while an empty array with count 3
    // gives E_INVALIDARG.
    SAFEARRAY* a = ids.empty() ? nullptr : com::MakeBstrVector(ids.data(), ids.size());
    Variant v;
    EXPECT_EQ(db_->DbQueryList(kind, a, count, v.Put()), S_OK) << "DbQueryList " << kind;
    // The caller owns the array and destroys it right after the call, so the answer must not
    // depend on it afterwards.
    if (a) SafeArrayDestroy(a);
    return v;
  }

  com::ComPtr<IParamDatabase> db_;
};

// Before a successful DbOpen, each of the four query entry points answers E_POINTER and fills
// nothing.
TEST_F(ParamDatabaseTest, EveryCallBeforeOpenAnswersEPointer) {
  Variant v;
  EXPECT_EQ(db_->DbGetInfo(1, v.Put()), E_POINTER);
  EXPECT_EQ(db_->DbQuery(0, 0, Bstr(u"0").Get(), v.Put()), E_POINTER);
  EXPECT_EQ(db_->DbSetInfo(8, Bstr(u"en").Get(), v.Put()), E_POINTER);
  EXPECT_EQ(db_->DbQueryList(18, nullptr, 0, v.Put()), E_POINTER);
  // A failed open leaves it unopened, with the reason as error information.
  EXPECT_EQ(db_->DbOpen(Bstr(u"C:\\Nowhere\\VKx700.prd").Get(), nullptr, nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A failed open must leave error details, and their description must name the file.
  com::ErrorDetails e;
  ASSERT_TRUE(com::TakeErrorDetails(&e));
  EXPECT_NE(e.description.find(u"VKx700.prd"), std::u16string::npos);
  EXPECT_EQ(db_->DbGetInfo(1, v.Put()), E_POINTER);
  // driveC() is the host directory behind "C:\", so the file written here is the one opened below
  // as C:\junk.prd.
  std::filesystem::path junk = machine_.driveC() / "junk.prd";
  std::filesystem::create_directories(junk.parent_path());
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a database, only a few bytes of text that look nothing like one at all", f);
  std::fclose(f);
  // A file that exists but is not a database fails with E_FAIL rather than the Win32 not-found
  // code, and it still leaves the object unopened.
  EXPECT_EQ(db_->DbOpen(Bstr(u"C:\\junk.prd").Get(), nullptr, nullptr), E_FAIL);
  EXPECT_EQ(db_->DbGetInfo(1, v.Put()), E_POINTER);
  // After an open and a close it answers E_POINTER again.
  Open();
  EXPECT_EQ(db_->DbGetInfo(1, v.Put()), S_OK);
  // DbClose returns the object to the unopened state.
  EXPECT_EQ(db_->DbClose(), S_OK);
  EXPECT_EQ(db_->DbGetInfo(1, v.Put()), E_POINTER);
}

// The expected values are facts of the sample VKx700.prd, so these checks must change together
// with that file.
TEST_F(ParamDatabaseTest, WholeDatabaseFacts) {
  Open();
  EXPECT_EQ(Text(Info(1)), "VKx700");
  EXPECT_EQ(Text(Info(7)), "2.1");
  EXPECT_EQ(Text(Info(11)), "-1");
  EXPECT_EQ(Text(Info(20)), "4");
  EXPECT_EQ(Text(Info(3)), "1");
  EXPECT_EQ(Text(Info(2)), "en");
  EXPECT_EQ(Text(Info(14)), "English");
  EXPECT_EQ(List(Info(15)), (std::vector<std::string>{"en", "de"}));
  EXPECT_EQ(Info(16).vt, VT_NULL);
  EXPECT_EQ(List(Info(8)), (std::vector<std::string>{"50", "51", "52"}));
  EXPECT_EQ(List(Info(17)), (std::vector<std::string>{"TERM", "DIST", "OC", "EF", "BF", "DR", "BIO", "COMM"}));
  EXPECT_EQ(List(Info(18)), (std::vector<std::string>{"1201", "5", "1"}));

  // Table reports the column count of the returned table through its second argument.
  long fields = 0;
  auto flags = Table(Info(4), &fields);  // (parameter key, flag id) of every parameter
  EXPECT_EQ(fields, 2);
  EXPECT_GT(flags.size(), 400u);
  auto options = Table(Info(5), &fields);  // option request: (flag name, address)
  EXPECT_EQ(fields, 2);
  ASSERT_EQ(options.size(), 8u);
  EXPECT_EQ(options[0], (std::vector<std::string>{"10", "O010"}));
  auto saves = Table(Info(6), &fields);
  EXPECT_EQ(fields, 3);
  EXPECT_EQ(saves[0], (std::vector<std::string>{"E", "WSE", "1"}));
  auto codes = Table(Info(19), &fields);
  EXPECT_EQ(fields, 2);
  // The sample has exactly ten handshake codes, as Model::codes requires; the indexes follow the
  // order of the Codes table.
  ASSERT_EQ(codes.size(), 10u);
  EXPECT_EQ(codes[0][1], "G001");  // setting group 1
  EXPECT_EQ(codes[4][1], "G010");  // check read
  EXPECT_EQ(codes[9][1], "I002");  // serial number

  Variant v;
  // An unknown info kind is refused with E_INVALIDARG rather than answered with an empty value.
  EXPECT_EQ(db_->DbGetInfo(99, v.Put()), E_INVALIDARG);
}

TEST_F(ParamDatabaseTest, TransferListsSplitByAccessAndSettingGroup) {
  Open();
  std::map<std::string, std::set<std::string>> lists;
  // The first column of each transfer list is gathered into a set keyed by the kind as text, so
  // that membership can be tested per list.
  for (long kind : {9L, 10L, 12L, 13L}) {
    long fields = 0;
    for (auto& row : Table(Info(kind), &fields)) lists[std::to_string(kind)].insert(row[0]);
    EXPECT_EQ(fields, 2);
  }
  // Per-group distance settings, global terminal settings, read-only
  // measurements only read, commands only written.
  EXPECT_TRUE(lists["10"].count("22102") && lists["13"].count("22102"));
  // Together with the comment above, these checks fix the roles of the lists. 11101, a
  // measurement, is only in 9, and 11301, a command, is only in 12, so 9 is the global read list
  // and 12 the global write list. The per-group setting 22102 is in 10 and 13.
  EXPECT_TRUE(lists["9"].count("1201") && lists["12"].count("1201"));
  EXPECT_TRUE(lists["9"].count("11101") && !lists["12"].count("11101"));
  EXPECT_TRUE(lists["12"].count("11301") && !lists["9"].count("11301"));
  EXPECT_FALSE(lists["9"].count("22102") || lists["10"].count("1201"));
  EXPECT_FALSE(lists["10"].count("22100"));  // labels are not transferred
}

TEST_F(ParamDatabaseTest, ElementQueries) {
  Open();
  // Kind 0 has three answer shapes: a list for several children, a single text for one child, and
  // VT_NULL for a leaf. Callers must handle all three, as the tree walk below does.
  EXPECT_EQ(List(Query(0, u"0")),
            (std::vector<std::string>{"100", "200", "300", "400", "500", "600", "700", "800", "900", "1000", "1100"}));
  EXPECT_EQ(List(Query(0, u"220")), (std::vector<std::string>{"221", "222", "223", "224", "225"}));
  Variant one = Query(0, u"500");
  EXPECT_EQ(Text(one), "510");  // one child: a text
  EXPECT_EQ(Query(0, u"221").vt, VT_NULL);  // a leaf

  EXPECT_EQ(Text(Query(1, u"0")), "BASIC");
  EXPECT_EQ(Text(Query(1, u"110")), "BASIC");
  EXPECT_EQ(Text(Query(1, u"200")), "10");
  EXPECT_EQ(Text(Query(1, u"225")), "15");
  EXPECT_EQ(Text(Query(1, u"709")), "52");

  EXPECT_EQ(Text(Query(3, u"221")), "A");
  EXPECT_EQ(Text(Query(3, u"110")), "B");
  EXPECT_EQ(Text(Query(4, u"221")), "DIST");
  EXPECT_EQ(Text(Query(5, u"221")), "Zone 1");
  // Kind 6 gives 0 for the leaf 221 and 5 for 220, which matches the five children listed for 220
  // above.
  EXPECT_EQ(Text(Query(6, u"221")), "0");
  EXPECT_EQ(Text(Query(6, u"220")), "5");

  long fields = 0;
  // Kind 2 lists a leaf's parameters as (key, flag) rows.
  auto params = Table(Query(2, u"110"), &fields);
  EXPECT_EQ(fields, 2);
  ASSERT_EQ(params.size(), 8u);
  EXPECT_EQ(params[0], (std::vector<std::string>{"1101", "1"}));
  EXPECT_EQ(Table(Query(2, u"225"))[1], (std::vector<std::string>{"22501", "15"}));  // inherits the zone 5 option
  EXPECT_EQ(Query(11, u"1130").vt, VT_NULL);  // commands cannot be read
  EXPECT_EQ(Query(12, u"1110").vt, VT_NULL);  // measurements cannot be written
  // Element 1110 can be read (11 rows) but not written, while element 1130 can only be written.
  EXPECT_EQ(Table(Query(11, u"1110")).size(), 11u);
  EXPECT_EQ(Query(2, u"0").vt, VT_NULL);

  // Kind 8 answers an element's (name, parent id) row, and the terminal, having no parent, gives
  // VT_NULL. Kind 7 first resolves the parameter 22102 to its element 221 and then answers the
  // same row.
  EXPECT_EQ(Table(Query(8, u"221"), &fields), (std::vector<std::vector<std::string>>{{"Zone 1", "220"}}));
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(Table(Query(8, u"200")), (std::vector<std::vector<std::string>>{{"Distance protection", "0"}}));
  EXPECT_EQ(Query(8, u"0").vt, VT_NULL);
  EXPECT_EQ(Table(Query(7, u"22102")), (std::vector<std::vector<std::string>>{{"Zone 1", "220"}}));

  // As with kind 0, a single result comes back as text instead of a one-item list.
  EXPECT_EQ(List(Query(9, u"51")), (std::vector<std::string>{"10", "11", "12"}));
  EXPECT_EQ(Text(Query(9, u"52")), "17");

  // Kind 10 accepts an element id, a parameter key (22102 resolves to 221) or a text such as
  // "dist". A miss gives VT_NULL, not an error.
  EXPECT_EQ(Text(Query(10, u"221")), "221");
  EXPECT_EQ(Text(Query(10, u"22102")), "221");
  EXPECT_EQ(Text(Query(10, u"dist")), "200");
  EXPECT_EQ(Query(10, u"nothing").vt, VT_NULL);

  Variant v;
  // An unknown id, an id with trailing text and an unknown kind are all refused with E_INVALIDARG.
  EXPECT_EQ(db_->DbQuery(0, 0, Bstr(u"4711").Get(), v.Put()), E_INVALIDARG);
  EXPECT_EQ(db_->DbQuery(5, 0, Bstr(u"221 OR 1=1").Get(), v.Put()), E_INVALIDARG);
  EXPECT_EQ(db_->DbQuery(42, 0, Bstr(u"221").Get(), v.Put()), E_INVALIDARG);
}

TEST_F(ParamDatabaseTest, ParameterDefinitions) {
  Open();
  long fields = 0;
  // Kind 5 answers 12 columns per definition row. For 22102 there are two rows, chosen by the
  // rated current 1201: at 1 A the range is 0.05 - 500, and at 5 A it is 0.01 - 100, one fifth of
  // that.
  auto rows = Table(Set(5, u"22102"), &fields);
  EXPECT_EQ(fields, 12);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "1201 = 1");  // condition: rated current 1 A
  EXPECT_EQ(rows[1][0], "1201 = 5");
  EXPECT_EQ(rows[0][2], "RW");
  EXPECT_EQ(rows[0][4], "Reactance X");
  EXPECT_EQ(rows[0][6], "Ohm");
  EXPECT_EQ(rows[0][7], "RE");
  EXPECT_EQ(rows[0][8], "0.05 - 500");
  EXPECT_EQ(rows[1][8], "0.01 - 100");
  EXPECT_EQ(rows[0][9], "0.01");

  // Kind 4 is the transfer form of the same rows, with 5 columns ending in the address and the
  // type code.
  auto transfer = Table(Set(4, u"22102"), &fields);
  EXPECT_EQ(fields, 5);
  ASSERT_EQ(transfer.size(), 2u);
  EXPECT_EQ(transfer[0][0], "1201 = 1");
  EXPECT_EQ(transfer[0][2], "RW");
  EXPECT_EQ(transfer[0][3], "S22102");
  EXPECT_EQ(transfer[0][4], "2");

  // The switch group found in column 10 is then looked up with kind 2, which gives (value, text)
  // pairs; an unknown group gives VT_NULL.
  auto sw = Table(Set(5, u"1201"))[0];
  EXPECT_EQ(sw[10], "INOM");
  EXPECT_EQ(Table(Set(2, u"INOM")), (std::vector<std::vector<std::string>>{{"1", "1 A"}, {"5", "5 A"}}));
  EXPECT_EQ(Set(2, u"NOSUCHGROUP").vt, VT_NULL);
  EXPECT_EQ(Table(Set(5, u"70102"))[0][3], "70101");  // named by the input's text
  EXPECT_EQ(Table(Set(5, u"2112"))[0][11], "OPT_EF=1");
  EXPECT_EQ(Text(Set(10, u"OPT_EF")), "12");

  EXPECT_EQ(Text(Set(1, u"2113")), "2111 = 0");  // shown only under its condition
  EXPECT_EQ(Text(Set(1, u"1101")), "");
  EXPECT_EQ(Text(Set(7, u"22102")), "A");
  EXPECT_EQ(Text(Set(7, u"1201")), "");
  EXPECT_EQ(Table(Set(6, u"1201")), (std::vector<std::vector<std::string>>{{"Rated current In", "INOM", ""}}));
  // For an unknown parameter, kind 6 answers VT_NULL while kind 5 below answers E_INVALIDARG, so
  // callers must handle both outcomes.
  EXPECT_EQ(Set(6, u"99999").vt, VT_NULL);

  Variant v;
  EXPECT_EQ(db_->DbSetInfo(5, Bstr(u"99999").Get(), v.Put()), E_INVALIDARG);
  EXPECT_EQ(db_->DbSetInfo(10, Bstr(u"NOFLAG").Get(), v.Put()), E_INVALIDARG);
}

TEST_F(ParamDatabaseTest, LanguageAndAmpereLevelSettings) {
  // The language code given to DbOpen is stored in lower case. A text with no translation falls
  // back to the database's own text, as the check for 1202 shows.
  Open(u"DE");
  EXPECT_EQ(Text(Info(2)), "de");
  EXPECT_EQ(Text(Query(5, u"200")), "Distanzschutz");
  EXPECT_EQ(Table(Set(5, u"1201"))[0][4], "Nennstrom In");
  EXPECT_EQ(Table(Set(5, u"1202"))[0][5], "Rated secondary phase-to-phase voltage");  // no translation
  // Kind 8 switches the language of an open database and answers VT_EMPTY.
  EXPECT_EQ(Set(8, u"en").vt, VT_EMPTY);
  EXPECT_EQ(Text(Query(5, u"200")), "Distance protection");
  EXPECT_EQ(Text(Info(14)), "English");
  Set(8, u"fr");  // a language without texts keeps the database's own texts
  EXPECT_EQ(Text(Info(2)), "fr");
  EXPECT_EQ(Text(Query(5, u"200")), "Distance protection");
  Variant v;
  // An empty code, or one with quotes and other trailing text, is refused.
  EXPECT_EQ(db_->DbSetInfo(8, Bstr(u"").Get(), v.Put()), E_INVALIDARG);
  EXPECT_EQ(db_->DbSetInfo(8, Bstr(u"de'; --").Get(), v.Put()), E_INVALIDARG);
  // Kind 9 accepts 5 and refuses 7.
  EXPECT_EQ(Set(9, u"5").vt, VT_EMPTY);
  EXPECT_EQ(db_->DbSetInfo(9, Bstr(u"7").Get(), v.Put()), E_INVALIDARG);
}

TEST_F(ParamDatabaseTest, ListQueries) {
  Open();
  long fields = 0;
  // Of the four ids, only the first count are taken; the unknown 4711 is dropped and the three
  // found rows keep their input order.
  auto info = Table(ListQuery(21, {u"22102", u"4711", u"1201", u"22101"}, 4), &fields);
  EXPECT_EQ(fields, 5);
  ASSERT_EQ(info.size(), 3u);  // unknown ids are left out
  EXPECT_EQ(info[0], (std::vector<std::string>{"22102", "Reactance X", "", "A", "220"}));
  EXPECT_EQ(info[1], (std::vector<std::string>{"1201", "Rated current In", "S", "", "100"}));
  EXPECT_EQ(info[2][2], "S");
  // Only count ids are taken.
  EXPECT_EQ(Table(ListQuery(21, {u"22102", u"1201"}, 1)).size(), 1u);
  EXPECT_EQ(ListQuery(21, {}, 0).vt, VT_NULL);
  EXPECT_EQ(ListQuery(21, {u"4711"}, 1).vt, VT_NULL);

  // Kind 18 takes no ids and answers (parameter, value, text) rows.
  auto switches = Table(ListQuery(18, {}, 0), &fields);
  EXPECT_EQ(fields, 3);
  bool found = false;
  for (auto& r : switches) found = found || r == std::vector<std::string>{"1201", "5", "5 A"};
  EXPECT_TRUE(found);

  Variant v;
  SAFEARRAY* a = com::MakeBstrVector(nullptr, 0);
  EXPECT_EQ(db_->DbQueryList(21, a, 3, v.Put()), E_INVALIDARG);
  SafeArrayDestroy(a);
  EXPECT_EQ(db_->DbQueryList(21, nullptr, 2, v.Put()), E_INVALIDARG);
  EXPECT_EQ(db_->DbQueryList(7, nullptr, 0, v.Put()), E_INVALIDARG);
}

// The walk the module makes over the whole terminal reaches every parameter
// exactly once, and every reference inside the answers resolves.
TEST_F(ParamDatabaseTest, TreeWalkReachesEveryParameterOnce) {
  Open();
  std::multiset<std::string> seen;
  std::function<void(const std::string&, int)> walk = [&](const std::string& id, int depth) {
    // The depth limit turns a cycle in the parent links into a failure instead of endless
    // recursion.
    ASSERT_LT(depth, 10);
    Variant kids = Query(0, text::Utf8ToWide(id).c_str());
    // A single child given as text is wrapped in a list, so the loop at the end treats every shape
    // the same way.
    std::vector<std::string> ids = kids.vt == VT_BSTR ? std::vector<std::string>{Text(kids)} : List(kids);
    if (kids.vt == VT_NULL) {
      for (auto& row : Table(Query(2, text::Utf8ToWide(id).c_str()))) {
        seen.insert(row[0]);
        for (auto& def : Table(Set(5, text::Utf8ToWide(row[0]).c_str()))) {
          if (!def[0].empty()) {
            // A condition such as "1201 = 1" is cut at its first space to get "1201", which must
            // resolve as a parameter.
            EXPECT_EQ(Set(7, text::Utf8ToWide(def[0].substr(0, def[0].find(' '))).c_str()).vt, VT_BSTR);
          }
          if (!def[10].empty()) {
            EXPECT_EQ(Set(2, text::Utf8ToWide(def[10]).c_str()).vt, VT_ARRAY | VT_BSTR) << def[10];
          }
        }
      }
    }
    for (auto& k : ids) walk(k, depth + 1);
  };
  walk("0", 0);
  auto all = Table(Info(4));
  // seen is a multiset, so equal sizes plus a count of 1 per key mean no parameter is missed or
  // reached twice.
  EXPECT_EQ(seen.size(), all.size());
  for (auto& row : all) EXPECT_EQ(seen.count(row[0]), 1u) << row[0];
}

}  // namespace
}  // namespace tqv::paramdb
