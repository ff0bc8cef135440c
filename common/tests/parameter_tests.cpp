#include <gtest/gtest.h>

#include <fstream>

#include "common/parameter.h"
#include "platform/testing/fresh_machine.h"

namespace {

class ParameterTest : public tqv::testing::MachineTest {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(machine_.driveC() / name, std::ios::binary) << bytes;
  }
};

// Counts live instances, to see what the list deletes.
struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  virtual ~Counted() { --alive; }
};

}  // namespace

TEST(SplitString, DelimiterSetsAndEmptyParts) {
  struct Case {
    std::string text;
    int set;
    std::string first, rest;
  } const cases[] = {
      {"a\t\tb", 0, "a", "\tb"},
      {"\tb", 0, "", "b"},
      {"Z1R\n12.5", 0, "Z1R", "12.5"},
      {"no delimiter", 0, "no delimiter", ""},
      {"ends\t", 0, "ends", ""},
      {"x|y|z", 1, "x", "y|z"},
      {"x\ny|z", 1, "x", "y|z"},
      {"a\tb|c", 1, "a\tb", "c"},
      {"one two  three", 2, "one", "two  three"},
      {"one\ttwo", 2, "one\ttwo", ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string first = "old", rest = "old";
    EXPECT_EQ(SplitString(c.text, first, rest, c.set), 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(rest, c.rest);
  }
  // The text may be split into itself, as callers do to walk its fields.
  std::string rest = "a\tb\tc", field;
  SplitString(rest, field, rest, 0);
  EXPECT_EQ(field, "a");
  EXPECT_EQ(rest, "b\tc");
}

TEST(CParameter, UpdateValue) {
  CParameter p;
  EXPECT_EQ(p.m_number, 0);
  EXPECT_TRUE(p.m_value.empty());
  for (const auto& g : p.m_groupValues) EXPECT_TRUE(g.empty());

  p.m_value = " -1.5e2xyz";
  EXPECT_TRUE(p.UpdateValue());  // no fixed value: the value stays and is read
  EXPECT_EQ(p.m_value, " -1.5e2xyz");
  EXPECT_DOUBLE_EQ(p.m_number, -150.0);

  p.m_fixedValue = "12.5";
  EXPECT_FALSE(p.UpdateValue());
  EXPECT_EQ(p.m_value, "12.5");
  EXPECT_DOUBLE_EQ(p.m_number, 12.5);

  CParameter q;
  q.m_value = "abc";
  q.UpdateValue();
  EXPECT_EQ(q.m_number, 0);
}

TEST_F(ParameterTest, LoadParametersFromADescriptionFile) {
  Put("zones.ini",
      "[Zone]\r\n"
      "Zone1=Z1R\t12.5\r\n"
      "Zone2=Z2R\r\n"
      "Zone3=Z3R\t7\tdropped\r\n"
      "[Cut]\r\n"
      "A=x\r\nB=\r\nC=y\r\n"
      "[Zone]\r\n"
      "Zone4=Z4R\t1e1\r\n");
  CPointerArray<CParameter> list;
  list.m_ownsItems = 1;
  ASSERT_EQ(LoadParameters("C:\\zones.ini", list), 5);
  ASSERT_EQ(list.GetSize(), 5);

  struct Want {
    const char* section;
    const char* key;
    const char* first;
    const char* fixed;
    const char* value;
    double number;
  } const want[] = {
      {"Zone", "Zone1", "Z1R", "12.5", "12.5", 12.5},
      {"Zone", "Zone2", "Z2R", "", "", 0},
      {"Zone", "Zone3", "Z3R", "7", "7", 7},
      // The second [Zone] continues the first, so its key loads in its place.
      {"Zone", "Zone4", "Z4R", "1e1", "1e1", 10},
      // Section Cut stops at its first empty value.
      {"Cut", "A", "x", "", "", 0},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const CParameter* p = list.GetAt(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_section, want[i].section);
    EXPECT_EQ(p->m_key, want[i].key);
    EXPECT_EQ(p->m_firstField, want[i].first);
    EXPECT_EQ(p->m_fixedValue, want[i].fixed);
    EXPECT_EQ(p->m_value, want[i].value);
    EXPECT_DOUBLE_EQ(p->m_number, want[i].number);
  }

  // Loading again empties the list first; a missing file leaves it empty.
  EXPECT_EQ(LoadParameters("C:\\zones.ini", list), 5);
  EXPECT_EQ(list.GetSize(), 5);
  EXPECT_EQ(LoadParameters("C:\\missing.ini", list), 0);
  EXPECT_EQ(list.GetSize(), 0);
}

TEST(CPointerArray, GrowsByTenKeepingOneSlotFreeAndShrinksOnRemoveAll) {
  CPointerArray<Counted> list;
  EXPECT_EQ(list.GetCapacity(), 10);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(list.Add(new Counted), i);
  EXPECT_EQ(list.GetCapacity(), 10);
  EXPECT_EQ(list.Add(new Counted), 10);  // the tenth item grows the block
  EXPECT_EQ(list.GetCapacity(), 20);
  for (int i = 0; i < 10; ++i) list.Add(new Counted);
  EXPECT_EQ(list.GetSize(), 20);
  EXPECT_EQ(list.GetCapacity(), 30);
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(20), nullptr);

  // Not owning: removing leaves the items alive.
  std::vector<Counted*> items;
  for (int i = 0; i < list.GetSize(); ++i) items.push_back(list.GetAt(i));
  EXPECT_EQ(list.RemoveAll(), 1);
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(list.GetCapacity(), 10);
  EXPECT_EQ(Counted::alive, 20);
  for (Counted* c : items) delete c;
  EXPECT_EQ(Counted::alive, 0);
}

TEST(CPointerArray, OwningListDeletesWhatItRemoves) {
  {
    CPointerArray<Counted> list;
    list.m_ownsItems = 1;
    Counted* a = new Counted;
    Counted* b = new Counted;
    Counted* c = new Counted;
    list.Add(a);
    list.Add(b);
    list.Add(c);
    EXPECT_EQ(list.RemoveAt(1), 1);
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(0), a);
    EXPECT_EQ(list.GetAt(1), c);
    EXPECT_EQ(list.GetAt(2), nullptr);
    list.RemoveAt(5);  // outside the items: nothing happens
    EXPECT_EQ(list.GetSize(), 2);
  }
  // The destructor removes (and here deletes) the rest.
  EXPECT_EQ(Counted::alive, 0);
}

TEST(CPointerArray, ReAllocKeepsTheFirstSlots) {
  CPointerArray<Counted> list;
  list.m_ownsItems = 1;
  for (int i = 0; i < 5; ++i) list.Add(new Counted);
  Counted* third = list.GetAt(2);
  list.ReAlloc(50);
  EXPECT_EQ(list.GetCapacity(), 50);
  EXPECT_EQ(list.GetSize(), 5);
  EXPECT_EQ(list.GetAt(2), third);
}
