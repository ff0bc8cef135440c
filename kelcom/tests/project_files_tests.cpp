// The configuration tool's files as Kelcom reads them: tables of small texts.
#include <gtest/gtest.h>

#include "kelcom/ProjectFiles.h"

namespace kelcom {
namespace {

// Each case checks how a unit path splits at its last separator and the registry key built from
// the folder part. A backslash or a forward slash counts as a separator, as the third case shows.
// In the key, the folder's backslashes become forward slashes, and the value name follows after
// one more backslash. A bare unit name has an empty folder, so its key ends in two adjacent
// backslashes before "ID".
TEST(UnitPath, SplitsAtTheLastSeparatorAndBuildsTheProjectObjectKey) {
  struct Case {
    const char* unit;
    const char* folder;
    const char* object;
    const char* key;
  };
  // A range-for over an initializer list gives no index, so each expectation streams its input to
  // name the case that failed.
  for (const Case& c : {
           Case{"c:\\tqv\\data-ex\\o001\\s002\\o001\\u002", "c:\\tqv\\data-ex\\o001\\s002\\o001", "u002",
                "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\c:/tqv/data-ex/o001/s002/o001\\ID"},
           Case{"u002", "", "u002", "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\\\ID"},
           Case{"/home/eng/proj/u7", "/home/eng/proj", "u7", "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\/home/eng/proj\\ID"},
       }) {
    UnitPath p = SplitUnitPath(c.unit);
    EXPECT_EQ(p.projectFolder, c.folder) << c.unit;
    EXPECT_EQ(p.objectName, c.object) << c.unit;
    EXPECT_EQ(ProjectObjectKey(p.projectFolder, "ID"), c.key) << c.unit;
  }
}

// A line counts only if it equals the object name exactly, letter case included, after its
// trailing CR is dropped. The id is then the text after the last TAB on the line two below it. For
// "\tUNIT\tKRT670\tU0001" that gives U0001. Only the first such line is used.
TEST(ProjectTre, FindsTheIdTwoLinesBelowTheFirstLineNamingTheObject) {
  struct Case {
    const char* tree;
    const char* object;
    const char* id;
  };
  for (const Case& c : {
           Case{"u001\nFeeder\n\tUNIT\tKRT670\tU0001\n", "u001", "U0001"},
           Case{"u001\r\nFeeder\r\n\tUNIT\tU0001\r\n", "u001", "U0001"},  // CR LF lines
           Case{"u001\na\n\tX\tFIRST\nu001\nb\n\tX\tSECOND\n", "u001", "FIRST"},  // the first occurrence counts
           Case{"U001\na\n\tX\tID\n", "u001", ""},                              // letter case counts
           Case{"xu001\na\n\tX\tID\n", "u001", ""},                             // the whole line must match
           Case{"a\nu001\nonly one line\n", "u001", ""},                        // fewer than two lines follow
           Case{"u001\na\nno tab here\n", "u001", ""},                          // an id line without a TAB
           Case{"u001\na\n\tX\t\n", "u001", ""},                                // an empty id
       }) {
    // An empty result covers every way of not finding an id: no matching line, too few lines after
    // it, no TAB, or nothing after the last TAB.
    EXPECT_EQ(FindObjectId(c.tree, c.object), c.id) << c.tree;
  }
}

// A name is refused if it is empty, is "." or "..", or holds either kind of slash. "..\\x" and
// "/etc" fail on the separator rule alone, while dots and blanks inside a name are allowed.
TEST(SafeNames, RefuseWhatWouldLeaveTheirFolder) {
  for (const char* good : {"M01", "U0001", "KRT-FSEL", "a b", "x.y"}) EXPECT_TRUE(IsSafeName(good)) << good;
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "..\\x", "/etc"}) EXPECT_FALSE(IsSafeName(bad)) << bad;
}

// The first line begins with a record count, possibly after blanks, and the rest of that line is
// ignored. Each following line is read as "name,module type ...". The module is the word between
// the comma and the first blank, and the type is the word up to the next blank, so two blanks give
// an empty type. Every record overwrites the module name, which is why the fourth case ends with
// KRT671. Reading stops after the counted records or at the end of the text, whichever comes
// first.
TEST(Choices, ReadsTheCountedRecordsAndKeepsTheLastModuleName) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    std::vector<std::string> types;
    const char* module;
  };
  for (const Case& c : {
           Case{"2 unit\nM01,KRT670 DIST Distance\nM02,KRT670 OVCU Overcurrent\n", {"M01", "M02"}, {"DIST", "OVCU"},
                "KRT670"},
           Case{"0 unit\nM01,KRT670 DIST Distance\n", {}, {}, ""},                        // count 0: nothing
           Case{"1\nM01,KRT670 DIST Distance\nM02,KRT670 OVCU x\n", {"M01"}, {"DIST"}, "KRT670"},  // N records only
           Case{"2\nM01,KRT670 DIST x\nM02,KRT671 OVCU x\n", {"M01", "M02"}, {"DIST", "OVCU"}, "KRT671"},
           Case{"  3 with blanks\nM01,MOD  DIST\n", {"M01"}, {""}, "MOD"},  // two blanks: an empty type field
           Case{"5\nM01,MOD DIST\n", {"M01"}, {"DIST"}, "MOD"},              // the file ends first
           Case{"", {}, {}, ""},
       }) {
    UnitChoices u = ParseChoices(c.text);
    EXPECT_EQ(u.functionNames, c.names) << c.text;
    EXPECT_EQ(u.functionTypes, c.types) << c.text;
    EXPECT_EQ(u.moduleName, c.module) << c.text;
  }
}

// Types match without regard to letter case. By default the first matching record wins; with true,
// the last one does; -1 means no record matched. Records 0 and 1 both match DIST, so the two
// lookups return 0 and 1.
TEST(Choices, FunctionTypesResolveWithoutRegardToCase) {
  UnitChoices u = ParseChoices("3\nM01,MOD DIST a\nM02,MOD dist b\nM03,MOD OVCU c\n");
  EXPECT_EQ(FindFunction(u, "Dist"), 0);
  EXPECT_EQ(FindFunction(u, "DIST", true), 1);  // the last such record (the monitor's rule)
  EXPECT_EQ(FindFunction(u, "ovcu"), 2);
  EXPECT_EQ(FindFunction(u, "MEAS"), -1);
}

// A CR is stripped before a line's emptiness is judged, so "\r\n" lines vanish too. For a MORIN
// list, only the first line counts, compared whole and in any case. A leading blank or trailing
// text spoils the match, and a MORIN on a later line is ignored.
TEST(LstFiles, SkipEmptyLinesAndRecogniseMorinUnits) {
  EXPECT_EQ(ParseLst("KRT-MODE\n\nDIST\r\nKRT-SAVE"), (std::vector<std::string>{"KRT-MODE", "DIST", "KRT-SAVE"}));
  struct Case {
    const char* ldtrm1;
    bool morin;
  };
  for (const Case& c : {Case{"MORIN\nKRT-FSEL\n", true}, Case{"morin\r\n", true}, Case{"MORIN", true},
                        Case{"MORINX\n", false}, Case{" MORIN\n", false}, Case{"KRT670\nMORIN\n", false},
                        Case{"", false}}) {
    EXPECT_EQ(IsMorinList(c.ldtrm1), c.morin) << c.ldtrm1;
  }
}

// Any line starting with COMMAND opens an entry, including "COMMAND 2". The code is the next
// quoted text with its closing quote removed. The access is the quoted text after that, and it may
// sit several lines further down, past blank lines. A COMMAND line with no quoted text after it
// yields no entry at all.
TEST(CommandFiles, TakeCodeAndAccessFromTheQuotedTextsAfterEachCommandLine) {
  const char* text =
      "; comment\n"
      "COMMAND\n"
      "  CODE \"21V1\"\n"
      "  ACCESS \"RW\"\n"
      "END\n"
      "COMMAND 2\r\n"
      "  CODE \"21S1\"\r\n"
      "\r\n"
      "  ACCESS \"W\"\r\n"
      "COMMAND\n"
      "  CODE \"ABCDEFGHIJKLMNOPQRST\"\n"
      "  ACCESS \"R\"\n";
  auto entries = ParseCommandFile(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].code, "21V1");
  EXPECT_EQ(entries[0].access, "RW\"");  // the access text keeps its closing quote
  EXPECT_EQ(entries[1].code, "21S1");
  EXPECT_EQ(entries[1].access, "W\"");  // found on a later line
  EXPECT_EQ(entries[2].code, "ABCDEFGHIJKLMN");  // at most 15 characters, less the last
  EXPECT_TRUE(ParseCommandFile("COMMAND\nno quote at all\n").empty());
}

// Comment lines and empty lines are skipped. A line needs at least two TABs, so "7\tonly one tab"
// is dropped, and the line whose first field is V5 is not taken either. The code joins the first
// two fields: "21" and "V1" give "21V1". The value is everything after the second TAB, further
// TABs included, with the CR removed.
TEST(ValueFiles, CodeIsTheFirstTwoFieldsAndTheValueTheRest) {
  auto values = ParseValueFile("21\tV1\t2.50\n; comment\n\n10\tV1\t5\textra\r\n7\tonly one tab\nV5\tx\t1\n0\tM5\t\n");
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].code, "21V1");
  EXPECT_EQ(values[0].value, "2.50");
  EXPECT_EQ(values[1].code, "10V1");
  EXPECT_EQ(values[1].value, "5\textra");
  EXPECT_EQ(values[2].code, "0M5");
  EXPECT_EQ(values[2].value, "");
}

// Only the first line starting with "UNIT " counts, and its type is the quoted text after its
// colon. A BEG_VECT line marks a vector unit only when it comes after that UNIT line. A UNIT line
// with no colon still opens the search for BEG_VECT, as the fourth case shows.
TEST(UnitFlags, TypeFromTheUnitLineAndVectorMarkAfterIt) {
  struct Case {
    const char* text;
    const char* type;
    bool vector;
  };
  for (const Case& c : {
           Case{"; x\nUNIT : \"KRT670\"\nBEG_VECT\n", "KRT670", true},
           Case{"UNIT : \"KRT650\"\r\nEND\r\n", "KRT650", false},
           Case{"BEG_VECT\nUNIT : \"A\"\n", "A", false},         // a mark before the UNIT line does not count
           Case{"UNIT without colon\nBEG_VECT\n", "", true},     // no colon: an empty type
           Case{"UNIT :\n", "", false},
           Case{"UNIT : \"A\"\nUNIT : \"B\"\n", "A", false},     // the first UNIT line counts
           Case{"UNITS\n", "", false},                           // "UNIT " with its blank
       }) {
    UnitFlags f = ParseUnitFlags(c.text);
    EXPECT_EQ(f.unitType, c.type) << c.text;
    EXPECT_EQ(f.vectorUnit, c.vector) << c.text;
  }
}

}  // namespace
}  // namespace kelcom
