// The lines of printed parameter lists: column header, spacer, parameter
// lines with their value columns, enumerations and labels, the file header.
#include "inkwell/PrintText.h"
#include "inkwell_fixture.h"

namespace {

using namespace inkwell;
using inktest::InkwellTest;
using inktest::Param;

// Fixture for the text builders: a table text server answers column titles by text id, and each
// test derives its own options from o_ through With, so no test changes what another sees.
class TextTest : public InkwellTest {
 protected:
  void SetUp() override {
    InkwellTest::SetUp();
    texts_ = inktest::NewTextServer({{2379, "Parameter"}, {2387, "Terminal"}, {2385, "Unit"}, {2386, "Range"},
                                     {2341, "Header"}, {1204, "Company"}, {2368, "Station/Bay"}});
    o_.texts = texts_.Get();
  }
  // Fills the four group slots from groups and pads missing slots with 0, so {1} gives {1,0,0,0};
  // entries past the fourth are ignored.
  PrintOptions With(std::vector<int> groups, bool qmt, bool terminal) {
    PrintOptions o = o_;
    for (int g = 0; g < 4; ++g) o.choices.setGroups[g] = g < static_cast<int>(groups.size()) ? groups[g] : 0;
    o.choices.qmtValues = qmt;
    o.choices.terminalValues = terminal;
    return o;
  }
  // A false result from the builder counts as a test failure, but the line is still returned as it
  // stands, so the comparison that follows also reports it.
  std::string Line(const PrintOptions& o, bool perGroup, const Param& p) {
    std::string line;
    EXPECT_TRUE(BuildParameterLine(o, perGroup, p.Info(), line));
    return line;
  }
  inktest::ComPtr<inktest::TableTextServer> texts_;
  PrintOptions o_;
};

// The spacer depends only on how many groups are set: it has 2 + groups " \t" pairs, whatever the
// kinds or perGroup. Groups 1 and 3 give 4 pairs, and four groups give 6.
TEST_F(TextTest, ColumnHeaderAndSpacer) {
  const struct {
    std::vector<int> groups;
    bool qmt, terminal, perGroup;
    const char* header;
    const char* spacer;
  } cases[] = {
      {{1, 0, 1, 0}, true, true, true, "Parameter\tQMT(1)\tTerminal(1)\tQMT(3)\tTerminal(3)\tUnit\tRange\t",
       " \t \t \t \t"},
      {{1, 0, 1, 0}, true, true, false, "Parameter\tQMT\tTerminal\tUnit\tRange\t", " \t \t \t \t"},
      {{0, 1, 0, 0}, false, true, true, "Parameter\tTerminal(2)\tUnit\tRange\t", " \t \t \t"},
      {{1, 1, 1, 1}, true, false, true, "Parameter\tQMT(1)\tQMT(2)\tQMT(3)\tQMT(4)\tUnit\tRange\t",
       " \t \t \t \t \t \t"},
      {{0, 0, 0, 0}, false, false, false, "Parameter\tUnit\tRange\t", " \t \t"},
  };
  for (const auto& c : cases) {
    PrintOptions o = With(c.groups, c.qmt, c.terminal);
    EXPECT_EQ(BuildColumnHeader(o, c.perGroup), c.header);
    EXPECT_EQ(BuildSpacerLine(o), c.spacer);
  }
  // Without a text server the columns stay in place but the titles fetched by id come out empty.
  // Only the literal QMT is left, so the header is "\tQMT\t\t\t\t".
  PrintOptions silent = With({1}, true, true);
  silent.texts = nullptr;
  EXPECT_EQ(BuildColumnHeader(silent, false), "\tQMT\t\t\t\t");
}

// Tool and terminal values hold one TAB-ended field per group. Per group, each chosen group takes
// its own field and the QMT and Terminal values alternate. For groups 1 and 3 that gives 5,1 then
// 7,3.
TEST_F(TextTest, ParameterLines) {
  Param p{"Zone 1 reach", "Ohm", "Reach of zone 1"};
  p.tool = "5\t6\t7\t8\t";
  p.terminal = "1\t2\t3\t4\t";
  Param e{"Mode", "", "Operating mode"};
  e.enumeration = "0=Off\t1=On\t";
  e.tool = "1\t2\t0\t1\t";
  e.terminal = "0\t";
  Param firstTab = p;
  firstTab.tool = "\t6\t";
  firstTab.terminal = "\t";
  Param short1 = p;
  short1.tool = "9";
  short1.terminal = "";
  const struct {
    const char* name;
    PrintOptions o;
    bool perGroup;
    Param param;
    const char* line;
  } cases[] = {
      {"groups 1 and 3, both kinds", With({1, 0, 1, 0}, true, true), true, p,
       "Zone 1 reach\t5\t1\t7\t3\tOhm\tReach of zone 1\t"},
      {"not per group, tool values", With({1, 0, 1, 0}, true, false), false, p, "Zone 1 reach\t5\tOhm\tReach of zone 1\t"},
      {"enumeration, unit empty", With({1, 1, 1, 0}, true, true), true, e,
       "Mode\tOn\tOff\t2\t-\tOff\t-\t-\tOperating mode\t"},
      {"enumeration not per group", With({1}, true, true), false, e, "Mode\tOn\tOff\t-\tOperating mode\t"},
      {"value field starting with a TAB", With({1}, true, true), false, firstTab,
       "Zone 1 reach\t-            \t-           \tOhm\tReach of zone 1\t"},
      {"per group empty parts", With({1, 1}, true, true), true, firstTab, "Zone 1 reach\t-\t-\t6\t-\tOhm\tReach of zone 1\t"},
      {"a field without a further TAB", With({1, 1, 1, 1}, true, true), true, short1,
       "Zone 1 reach\t9\t-\t9\t-\t9\t-\t9\t-\tOhm\tReach of zone 1\t"},
  };
  // c.name labels a failing case, because several cases share the same parameter.
  for (const auto& c : cases) EXPECT_EQ(Line(c.o, c.perGroup, c.param), c.line) << c.name;
}

// Info fields end in newlines, in the order name, unit, description. With only QMT values and not
// per group, the line has the columns name, QMT, unit and description.
TEST_F(TextTest, InfoStringsOutsideTheUsualForm) {
  PrintOptions o = With({1}, true, false);
  std::string line = "unchanged";
  // Empty info makes the builder return false.
  EXPECT_FALSE(BuildParameterLine(o, false, "", line));
  // Text after the last newline is dropped; missing fields print as "-".
  EXPECT_TRUE(BuildParameterLine(o, false, "Name\nV\ntail without newline", line));
  EXPECT_EQ(line, "Name\t-\tV\t-\t");
  EXPECT_TRUE(BuildParameterLine(o, false, "no newline at all", line));
  EXPECT_EQ(line, "-\t-\t-\t-\t");
}

// Entries are value=text pairs separated by TABs, and a last pair without a TAB still counts. Keys
// must match whole and exactly: "1" skips "10", and "on" finds nothing. When nothing matches, the
// value itself comes back. The text is everything after the first '=', as in "b=c".
TEST_F(TextTest, EnumerationLookup) {
  const struct {
    const char* enumeration;
    const char* value;
    const char* text;
  } cases[] = {{"0=Off\t1=On\t", "1", "On"},     {"0=Off\t1=On\t", "2", "2"},   {"0=Off\t1=On\t", "on", "on"},
               {"0=Off\t1=On", "1", "On"},       {"no pairs", "1", "1"},       {"", "x", "x"},
               {"1=\t", "1", ""},                {"10=Ten\t1=One\t", "1", "One"}, {"a=b=c\t", "a", "b=c"}};
  for (const auto& c : cases) EXPECT_EQ(LookupEnumText(c.enumeration, c.value), c.text) << c.enumeration;
}

// The type is the sixth newline field and is compared without case, so "LBL" counts but "Label"
// does not. Info with only three fields is no label, and a final type field needs no closing
// newline.
TEST_F(TextTest, LabelParametersAreMarkedByTheirType) {
  const struct {
    const char* type;
    bool label;
  } cases[] = {{"Lbl", true}, {"LBL", true}, {"lbl", true}, {"Label", false}, {"INT", false}};
  for (const auto& c : cases) {
    Param p{"Heading", "", "Text of the label"};
    p.type = c.type;
    EXPECT_EQ(IsLabelParameter(p.Info()), c.label) << c.type;
  }
  EXPECT_FALSE(IsLabelParameter("a\nb\nc\n"));
  EXPECT_TRUE(IsLabelParameter("\n\n\n\n\nLbl"));
}

// The header always has ten "title:\tvalue" lines. Titles come from the text server, so ids
// missing from the table give ":\t". The 150-character station value is cut to 99 characters.
TEST_F(TextTest, FileHeaderHasTenLinesFromTheEnvironmentFile) {
  Write("C:\\Env.ini", "[ENV_VAR]\r\nHEADER = Settings\r\nCOMP_NAME = ACME\r\nSTATION_BAY = " +
                           std::string(150, 's') + "\r\n");
  PrintOptions o = With({1}, true, true);
  o.environment = EnvironmentValues::Read("C:\\Env.ini");
  EXPECT_EQ(BuildFileHeader(o), "Header:\tSettings\nCompany:\tACME\n:\t\n:\t\n:\t\n:\t\n:\t\n:\t\n:\t\nStation/Bay:\t" +
                                    std::string(99, 's') + "\n");
}

}  // namespace
