// The client's small value classes: the list extractor and the element and
// instance records.
#include <gtest/gtest.h>

#include "Qmtclient/ElementInfo.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/InstanceInfo.h"

namespace {

using qmt::CElementInfo;
using qmt::CExtractor;
using qmt::CInstanceInfo;

TEST(ExtractorTest, SplitsAtTheWholeDelimiterWithoutAnEmptyLastPart) {
  struct Case {
    std::u16string text, delimiter;
    std::vector<std::u16string> parts;
  };
  const Case cases[] = {
      {u"a;b;", u";", {u"a", u"b"}},
      {u"a;;b", u";", {u"a", u"", u"b"}},
      {u"", u";", {}},
      {u"Terminal 7\nFAKE\n", u"\n", {u"Terminal 7", u"FAKE"}},
      {u"\n", u"\n", {u""}},
      {u"one", u"\n", {u"one"}},
      {u"x\ny", u"", {u"x", u"y"}},  // no delimiter: a line feed
  };
  for (const Case& c : cases) {
    CExtractor e;
    e.Extract(c.text, c.delimiter);
    ASSERT_EQ(e.GetCount(), static_cast<int>(c.parts.size())) << std::string(c.text.begin(), c.text.end());
    for (int i = 0; i < e.GetCount(); ++i) EXPECT_EQ(e.At(i), c.parts[static_cast<size_t>(i)]);
  }
}

TEST(ExtractorTest, PastTheEndReadsAsAnEmptyTextAndFindCountsLetterCase) {
  CExtractor e;
  e.Extract(u"DIST\nOC\nDIST\n", u"\n");
  EXPECT_EQ(e.GetAt(e.GetCount()).View(), u"");
  EXPECT_EQ(e.GetAt(-1).View(), u"");
  EXPECT_EQ(e.Find(u"OC"), 1);
  EXPECT_EQ(e.Find(u"DIST"), 0) << "the first one";
  EXPECT_EQ(e.Find(u"oc"), -1);
  e.Extract(u"new", u"\n");
  EXPECT_EQ(e.GetCount(), 1) << "Extract starts a new list";
}

TEST(ElementInfoTest, ThePathSetsTheNameAfterItsLastBackslash) {
  CElementInfo info;
  info.SetElementPath(u"Terminal\\Protection\\Zone 1");
  EXPECT_EQ(info.GetElementName().View(), u"Zone 1");
  EXPECT_EQ(info.GetElementPath().View(), u"Terminal\\Protection\\Zone 1");
  info.SetElementPath(u"Terminal");
  EXPECT_EQ(info.GetElementName().View(), u"Terminal");
  info.SetElementName(u"Root");
  EXPECT_EQ(info.GetElementName().View(), u"Root");
  EXPECT_EQ(info.GetSettingGroupFlag(), 0);
}

TEST(InstanceInfoTest, StartsEmptyAndGetsReturnCopies) {
  CInstanceInfo info;
  EXPECT_EQ(info.GetNumberOfSettingGroups(), 0);
  EXPECT_EQ(info.GetOptionFlag(), 0);
  EXPECT_EQ(info.GetInstanceID().View(), u"");
  info.SetInstanceName(u"T7");
  tqv::com::Bstr copy = info.GetInstanceName();
  info.SetInstanceName(u"Terminal 7");
  EXPECT_EQ(copy.View(), u"T7") << "a get hands out a copy";
}

}  // namespace
