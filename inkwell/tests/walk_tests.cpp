// The walks over a parameter storage tree: which lines come, at which
// level, in which order, and the failures of malformed trees.
#include "inkwell/PrintDocument.h"
#include "inkwell/PrintErrors.h"
#include "inkwell/TreeWalk.h"
#include "inkwell_fixture.h"
#include "platform/gdi/record.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using inktest::InkwellTest;
using inktest::Param;
using inktest::PutElement;
using inktest::PutText;
using inktest::SubStorage;

// Fixture for the tree walks: group 3 is set besides group 1, and a small layout file and a
// recording DC let the page walk run without a printer.
class WalkTest : public InkwellTest {
 protected:
  void SetUp() override {
    InkwellTest::SetUp();
    texts_ = inktest::NewTextServer({{2379, "Parameter"}, {2387, "Terminal"}, {2385, "Unit"}, {2386, "Range"}});
    o_.texts = texts_.Get();
    o_.choices.setGroups[2] = 1;  // groups 1 and 3, both kinds
    StoreJobSettings(600, {1, 0, 1});
    Write("C:\\L.ini", "[SOURCE]\n0 0 6000 3000\n[SOURCE_VAR]\n3\n0 100 Arial\n50 80 Arial\n0 60 Courier\n");
    layout_ = std::make_unique<CPageLayoutObject>("C:\\L.ini", EnvironmentValues::Read("C:\\Env.ini"), nullptr);
    // The recording DC is released in TearDown.
    dc_ = tqv::gdi::CreateRecordingDC(tqv::gdi::DeviceInfo{});
  }
  void TearDown() override {
    DeleteDC(dc_);
    InkwellTest::TearDown();
  }

  // Terminal T1 with two bays, each holding one element of parameters.
  ComPtr<IStorage> SampleTree() {
    // Layout of the tree: the terminal (TERM_LEVEL) has two SUB_LEVEL bays, and each bay has one
    // PAR_LEVEL element. Every child named in an element's list is a substorage, or a text stream,
    // of the same name.
    auto root = inktest::NewStorage();
    PutElement(root.Get(), "Terminal T1", "TERM_LEVEL", "", {"100", "200"});
    auto bay1 = SubStorage(root.Get(), "100");
    PutElement(bay1.Get(), "Bay 1", "SUB_LEVEL", "", {"110"});
    auto ident = SubStorage(bay1.Get(), "110");
    PutElement(ident.Get(), "Identification", "PAR_LEVEL", "", {"1101", "1102"});
    Param name{"Name", "", "Terminal name"};
    name.type = "STR";
    name.tool = "Line 1\t";
    name.terminal = "Line 0\t";
    PutText(ident.Get(), "1101", name.Info());
    // The label's type is Lbl, so the walk gives it line kind 1: "-" fields, with the description
    // in the last column.
    Param label{"-", "", "Ratings"};
    label.type = "Lbl";
    PutText(ident.Get(), "1102", label.Info());
    auto bay2 = SubStorage(root.Get(), "200");
    PutElement(bay2.Get(), "Protection", "SUB_LEVEL", "", {"210"});
    auto zone = SubStorage(bay2.Get(), "210");
    // Zone 1 has a non-empty fourth value, "A", and its expected lines show per-group columns.
    // Identification, with an empty value, gets combined QMT and Terminal columns.
    PutElement(zone.Get(), "Zone 1", "PAR_LEVEL", "A", {"2101"});
    Param reach{"Reach", "Ohm", "Zone 1 reach"};
    reach.tool = "5\t6\t7\t8\t";
    reach.terminal = "1\t2\t3\t4\t";
    PutText(zone.Get(), "2101", reach.Info());
    return root;
  }

  // Lines are flattened to "level/kind text". When result is given, the walk's HRESULT is handed
  // back unchecked, so tests of malformed trees can inspect it.
  std::vector<std::string> PageLines(IStorage* tree, HRESULT* result = nullptr) {
    // A new document for each call keeps the lines of earlier walks out of the result.
    CPrintDocument doc(dc_, *layout_);
    HRESULT hr = PageWalk(tree, doc, o_);
    if (result) {
      *result = hr;
    } else {
      EXPECT_EQ(hr, S_OK) << TakeError();
    }
    std::vector<std::string> out;
    for (const auto& l : doc.Lines()) out.push_back(std::to_string(l.level) + "/" + std::to_string(l.kind) + " " + l.text);
    return out;
  }

  inktest::ComPtr<inktest::TableTextServer> texts_;
  PrintOptions o_;
  std::unique_ptr<CPageLayoutObject> layout_;
  HDC dc_ = nullptr;
};

// The terminal itself gets no heading. Bays are numbered at level 1 ("1.") and elements at level 2
// ("1.1."). Each element's rows follow a spacer, its column header and a second spacer, and all of
// these are at level 0 with a leading space.
TEST_F(WalkTest, PageWalkNumbersHeadingsAndHandsOverRows) {
  auto tree = SampleTree();
  EXPECT_EQ(PageLines(tree.Get()),
            (std::vector<std::string>{
                "1/0 1. Bay 1",
                "2/0 1.1. Identification",
                "0/0   \t \t \t \t",
                "0/0  Parameter\tQMT\tTerminal\tUnit\tRange\t",
                "0/0   \t \t \t \t",
                "0/0  Name\tLine 1\tLine 0\t-\tTerminal name\t",
                "0/1  -\t-\t-\t-\tRatings\t",
                "1/0 2. Protection",
                "2/0 2.1. Zone 1",
                "0/0   \t \t \t \t",
                "0/0  Parameter\tQMT(1)\tTerminal(1)\tQMT(3)\tTerminal(3)\tUnit\tRange\t",
                "0/0   \t \t \t \t",
                "0/0  Reach\t5\t1\t7\t3\tOhm\tZone 1 reach\t",
            }));
}

// Each depth adds one TAB: bays get one, elements two, rows three. Rows begin with a newline
// instead of ending with one. A label gives an indented empty line and then its description.
TEST_F(WalkTest, FileWalkIndentsWithTabs) {
  auto tree = SampleTree();
  std::string text;
  ASSERT_EQ(FileWalk(tree.Get(), text, o_), S_OK) << TakeError();
  EXPECT_EQ(text,
            "\n\tBay 1\n"
            "\n\t\tIdentification\n"
            "\t\t\tParameter\tQMT\tTerminal\tUnit\tRange\t\n"
            "\n\t\t\tName\tLine 1\tLine 0\t-\tTerminal name\t"
            "\n\t\t\t\n\t\t\tRatings"
            "\n\tProtection\n"
            "\n\t\tZone 1\n"
            "\t\t\tParameter\tQMT(1)\tTerminal(1)\tQMT(3)\tTerminal(3)\tUnit\tRange\t\n"
            "\n\t\t\tReach\t5\t1\t7\t3\tOhm\tZone 1 reach\t");
}

// A root that is itself PAR_LEVEL is headed with one TAB. Its label without a description leaves
// only the indent on both lines.
TEST_F(WalkTest, LabelWithoutDescriptionLeavesAnIndentedEmptyLine) {
  auto root = inktest::NewStorage();
  PutElement(root.Get(), "Only", "PAR_LEVEL", "", {"1"});
  Param label{"L", "", ""};
  label.type = "lbl";
  PutText(root.Get(), "1", label.Info());
  std::string text;
  ASSERT_EQ(FileWalk(root.Get(), text, o_), S_OK);
  EXPECT_EQ(text, "\n\tOnly\n\t\tParameter\tQMT\tTerminal\tUnit\tRange\t\n\n\t\t\n\t\t");
}

// Each case spoils element 110 (Identification) and runs both walks, which can disagree. A missing
// Contains fails only the file walk. The error texts differ by a final dot, for example "Wrong
// level type." against "Wrong level type". An unknown level word with no children passes both
// walks.
TEST_F(WalkTest, MalformedTrees) {
  const struct {
    const char* name;
    std::function<void(IStorage*)> spoil;  // applied to element 110's storage
    HRESULT page, file;
    const char* pageText;
    const char* fileText;
  } cases[] = {
      {"missing Contains", [](IStorage* s) { s->DestroyElement(u"Contains"); }, S_OK, STG_E_FILENOTFOUND, "",
       "Failed to open stream."},
      {"empty Info", [](IStorage* s) { PutText(s, "Info", ""); }, kTreeDataError, kTreeDataError, "Empty string.",
       "Empty string."},
      {"missing Info", [](IStorage* s) { s->DestroyElement(u"Info"); }, STG_E_FILENOTFOUND, STG_E_FILENOTFOUND,
       "Failed to open stream.", "Failed to open stream."},
      {"unknown level word", [](IStorage* s) { PutElement(s, "X", "ODD_LEVEL", "", {"1101"}); }, kTreeDataError,
       kTreeDataError, "Wrong level type.", "Wrong level type"},
      {"unknown level word without children", [](IStorage* s) { PutElement(s, "X", "ODD_LEVEL", "", {}); }, S_OK, S_OK,
       "", ""},
      {"missing parameter", [](IStorage* s) { s->DestroyElement(u"1101"); }, STG_E_FILENOTFOUND, STG_E_FILENOTFOUND,
       "Failed to open stream.", "Failed to open stream."},
      {"empty parameter", [](IStorage* s) { PutText(s, "1101", ""); }, kTreeDataError, kTreeDataError, "Empty string",
       "Empty string"},
      {"missing child element", [](IStorage* s) { PutElement(s, "X", "SUB_LEVEL", "", {"999"}); }, STG_E_FILENOTFOUND,
       STG_E_FILENOTFOUND, "Failed to open storage.", "Failed to open storage."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case keeps spoilings from adding up.
    auto tree = SampleTree();
    {
      ComPtr<IStorage> bay, element;
      ASSERT_EQ(tree->OpenStorage(u"100", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, bay.Put()), S_OK);
      ASSERT_EQ(bay->OpenStorage(u"110", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, element.Put()),
                S_OK);
      // The exclusive opens of bay and element are released at the end of this block, before the
      // walks need to open the same storages.
      c.spoil(element.Get());
    }
    HRESULT page = E_FAIL;
    auto lines = PageLines(tree.Get(), &page);
    EXPECT_EQ(page, c.page);
    // The error text is read only after a failure. Successful cases expect an empty string.
    EXPECT_EQ(FAILED(page) ? TakeError() : std::string(), c.pageText);
    if (page == S_OK) {
      EXPECT_FALSE(lines.empty());
    }
    std::string text;
    HRESULT file = FileWalk(tree.Get(), text, o_);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(FAILED(file) ? TakeError() : std::string(), c.fileText);
  }
}

}  // namespace
