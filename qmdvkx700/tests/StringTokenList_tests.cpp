/*
 * Tests how CStringTokenList splits a text into items and hands them back. The table covers null
 * and empty texts and separators: a null or empty separator splits at line ends, a trailing
 * separator adds no item while a leading one gives an empty first item, and a character outside
 * the Windows code page comes back as '?'. The other tests show three more rules: Split replaces
 * what the list held, GetItem returns a new BSTR on every call and an empty one for any index
 * outside the list, and FindItem gives the first case-sensitive exact match or -1.
 */
#include "qmdvkx700/StringTokenList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The caller owns each BSTR that GetItem returns, so it is freed as soon as its text is copied
// into the vector.
std::vector<std::u16string> Items(const CStringTokenList& list) {
  std::vector<std::u16string> out;
  for (long i = 0; i < list.GetCount(); ++i) {
    BSTR b = list.GetItem(i);
    out.emplace_back(tqv::com::BstrView(b));
    SysFreeString(b);
  }
  return out;
}

TEST(StringTokenListTest, SplitTable) {
  struct Case {
    const char* name;
    const char16_t* text;
    const char16_t* separator;
    std::vector<std::u16string> items;
  };
  const Case cases[] = {
      {"empty text", u"", nullptr, {}},
      {"null text", nullptr, u"\t", {}},
      {"no separator in text", u"whole", nullptr, {u"whole"}},
      {"one line end", u"\n", nullptr, {u""}},
      {"empty item between", u"a\n\nb", nullptr, {u"a", u"", u"b"}},
      {"trailing separator", u"a\tb\t", u"\t", {u"a", u"b"}},
      {"leading separator", u",x", u",", {u"", u"x"}},
      {"comma", u"1,2,3", u",", {u"1", u"2", u"3"}},
      {"Windows code page", u"Gr\u00FC\u00DFe\t\u20AC", u"\t", {u"Gr\u00FC\u00DFe", u"\u20AC"}},
      {"outside the code page", u"\u0416", nullptr, {u"?"}},
      {"empty separator as line end", u"a\nb", u"", {u"a", u"b"}},
  };
  for (const auto& c : cases) {
    CStringTokenList list;
    list.Split(c.text, c.separator);
    EXPECT_EQ(list.GetCount(), long(c.items.size())) << c.name;
    EXPECT_EQ(Items(list), c.items) << c.name;
  }
}

TEST(StringTokenListTest, SplitEmptiesTheListFirst) {
  CStringTokenList list;
  list.Split(u"a,b,c", u",");
  list.Split(u"d", u",");
  EXPECT_EQ(Items(list), std::vector<std::u16string>{u"d"});
}

TEST(StringTokenListTest, GetItemOutsideGivesEmptyText) {
  CStringTokenList list;
  list.Split(u"a\nb", nullptr);
  for (long index : {2L, 100L, -1L}) {
    BSTR b = list.GetItem(index);
    ASSERT_NE(b, nullptr) << index;
    EXPECT_EQ(SysStringLen(b), 0u) << index;
    SysFreeString(b);
  }
  BSTR first = list.GetItem(0), again = list.GetItem(0);
  EXPECT_NE(first, again) << "each call gives a new copy";
  SysFreeString(first);
  SysFreeString(again);
}

TEST(StringTokenListTest, FindItemAnswersTheFirstExactMatch) {
  CStringTokenList list;
  EXPECT_EQ(list.FindItem(u"A"), -1) << "empty list";
  list.Split(u"A\nB\nA", nullptr);
  EXPECT_EQ(list.FindItem(u"A"), 0);
  EXPECT_EQ(list.FindItem(u"B"), 1);
  EXPECT_EQ(list.FindItem(u"a"), -1) << "case-sensitive";
  EXPECT_EQ(list.FindItem(u"C"), -1);
  list.Split(u"x\n\ny", nullptr);
  EXPECT_EQ(list.FindItem(u""), 1);
}

}  // namespace
