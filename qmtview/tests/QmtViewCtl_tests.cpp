// The control through IDispatch by dispatch id, hosted as a host does it:
// nodes and their events, the lists, titles, rows and checks, the layout
// (splitter, resize, widths) and the saved layout, and bad info strings.
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/user/settings_store.h"
#include "qmtview/ViewIcons.h"
#include "qmtview/tests/user_decimal.h"
#include "qmtview/tests/view_fixture.h"

namespace {

using namespace qmtview;
using namespace qmtview::testing;

// These are the ten info fields reused by several tests. kLength's step of 0.1 gives one decimal,
// which is why typing "7" later reports "7.0".
const std::vector<std::string> kRated = {
    "Rated current", "A", "Rated current In", "1 - 5", "1", "INT", "RW", "", "1", "1"};
const std::vector<std::string> kGroups = {"Groups", "", "Setting groups in use", "1 - 4", "1", "INT", "RW", "",
                                          "4",      "4"};
const std::vector<std::string> kLength = {"Line length", "km", "", "0.1 - 1000", "0.1", "RE", "RW", "", "50.0", "50.0"};

// Reads a tree item's normal image index or, when selected is true, its selected-image index.
int ImageOf(HWND tree, HTREEITEM item, bool selected) {
  TVITEMA it;
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return selected ? it.iSelectedImage : it.iImage;
}

class QmtViewTest : public ViewTest {
 protected:
  // AddNode's info is parent id, text, image key and selected image key, separated by newlines; an
  // empty parent makes a root. The tree built here is T1, with 100 under it, and 110 and 120 under
  // 100.
  void Tree() {
    Call(kAddNode, {std::string("T1"), std::string("\nBay 1\nTerm\nTerm")});
    Call(kAddNode, {std::string("100"), std::string("T1\nTerminal configuration\nClsdFold\nOpenFold")});
    Call(kAddNode, {std::string("110"), std::string("100\nIdentification\nDoc\nSelDoc")});
    Call(kAddNode, {std::string("120"), std::string("100\nRated values\nDoc\nSelDoc")});
  }
};

// Every listed member name must map to its fixed DISPID through GetIDsOfNames. The test also
// checks the interface and event ids, a round trip through Language and ViewType, and a get and
// put of HasWritableParameter.
TEST_F(QmtViewTest, DispatchIdsAreTheDesignsAndEveryMemberAnswersById) {
  MakeView();
  struct Member {
    const char16_t* name;
    DISPID id;
  };
  const Member members[] = {
      {u"AddNode", kAddNode},
      {u"SetNodeText", kSetNodeText},
      {u"ExpandNode", kExpandNode},
      {u"ClearNode", kClearNode},
      {u"RemoveNode", kRemoveNode},
      {u"ClearTree", kClearTree},
      {u"SetSplitter", kSetSplitter},
      {u"AddParameter", kAddParameter},
      {u"SetParameterValue", kSetParameterValue},
      {u"SetTitles", kSetTitles},
      {u"SelectView", kSelectView},
      {u"ClearForm", kClearForm},
      {u"Update", kUpdate},
      {u"CheckParameters", kCheckParameters},
      {u"Language", kLanguage},
      {u"ViewType", kViewType},
      {u"HasWritableParameter", kHasWritableParameter},
  };
  for (const Member& m : members) {
    std::u16string n(m.name);
    LPOLESTR names[1] = {n.data()};
    DISPID id = 0;
    EXPECT_EQ(control_->Dispatch()->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, m.id) << tqv::text::WideToAnsi(n);
  }
  EXPECT_EQ(control_->DispatchIid(), IID__QmtViewCtl);
  EXPECT_EQ(control_->EventIid(), DIID___QmtViewCtl);

  Put(kLanguage, "de");
  Put(kViewType, "0");
  EXPECT_EQ(View()->Language(), "de");
  EXPECT_EQ(View()->ViewType(), "0");
  tqv::com::Variant flag;
  // Reading a property goes through Call with DISPATCH_PROPERTYGET; the result comes back as a
  // VT_BOOL.
  EXPECT_EQ(Call(kHasWritableParameter, {}, &flag, DISPATCH_PROPERTYGET), S_OK);
  EXPECT_EQ(flag.vt, VT_BOOL);
  EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  // A property put passes the new value as its single argument, here a VT_BOOL.
  EXPECT_EQ(control_->Invoke(kHasWritableParameter, DISPATCH_PROPERTYPUT, {on}), S_OK);
  EXPECT_TRUE(View()->HasWritableParameter());
  // With no rows, CheckParameters returns -1.
  EXPECT_EQ(CallLong(kCheckParameters), -1) << "no rows";
  EXPECT_TRUE(Exceptions().empty());
}

TEST_F(QmtViewTest, NodesCarryTheirImagesAndClicksRaiseEventsWithTheId) {
  MakeView();
  Tree();
  // An id starting with "_" is added under node 100.
  Call(kAddNode, {std::string("_7"), std::string("100\nUnderscored\nSDoc\nSelSDoc")});
  ASSERT_TRUE(Exceptions().empty());
  HWND tree = Child(kIdTree);
  HTREEITEM root = View()->NodeItem("T1");
  ASSERT_NE(root, nullptr);
  // Adding the root node selects it.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), root)
      << "a root node selects the first node";
  EXPECT_EQ(ImageOf(tree, root, false), IconIndex("Term"));
  HTREEITEM config = View()->NodeItem("100");
  EXPECT_EQ(ImageOf(tree, config, false), IconIndex("ClsdFold"));
  EXPECT_EQ(ImageOf(tree, config, true), IconIndex("OpenFold"));
  EXPECT_NE(View()->NodeItem("_7"), nullptr) << "an ID that begins with '_' works";
  EXPECT_FALSE(View()->NodeTag("100"));

  sink_->events.clear();
  // Selecting by path opens each closed parent on the way, raising one NodeExpand per parent with
  // its full path and id. Then one NodeClick carries the target's path and id, passed by
  // reference.
  ASSERT_TRUE(automation::SelectTreeItem(tree, "Bay 1\\Terminal configuration\\Identification"));
  std::vector<Event> expands = sink_->Take(kNodeExpand);
  std::vector<Event> clicks = sink_->Take(kNodeClick);
  ASSERT_EQ(expands.size(), 2u) << "the two parents were opened on the way";
  EXPECT_EQ(expands[0].texts, (std::vector<std::string>{"Bay 1", "T1"}));
  EXPECT_EQ(expands[1].texts, (std::vector<std::string>{"Bay 1\\Terminal configuration", "100"}));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].texts, (std::vector<std::string>{"Bay 1\\Terminal configuration\\Identification", "110"}));
  EXPECT_TRUE(clicks[0].byReference);

  sink_->events.clear();
  ASSERT_TRUE(automation::SelectTreeItem(tree, "Bay 1\\Terminal configuration\\Underscored"));
  clicks = sink_->Take(kNodeClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].texts[1], "_7");

  sink_->events.clear();
  // Clicking a node that has children raises NodeExpand, and no NodeClick at all.
  ASSERT_TRUE(automation::SelectTreeItem(tree, "Bay 1\\Terminal configuration"));
  expands = sink_->Take(kNodeExpand);
  ASSERT_FALSE(expands.empty());
  EXPECT_EQ(expands.back().texts, (std::vector<std::string>{"Bay 1\\Terminal configuration", "100"}))
      << "a click on a node with children raises NodeExpand";
  EXPECT_TRUE(sink_->Take(kNodeClick).empty());
}

// Node calls made by the host raise no events. ExpandNode selects the node, even one without
// children. ClearNode removes only the children, RemoveNode removes the node with its descendants,
// and a removed key may be added again. For missing ids these three stay silent, while SetNodeText
// raises an Exception whose description starts "SetNodeText: ".
TEST_F(QmtViewTest, ProgrammaticNodeChangesRaiseNoEvents) {
  MakeView();
  Tree();
  sink_->events.clear();
  HWND tree = Child(kIdTree);
  Call(kExpandNode, {std::string("100")});
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), View()->NodeItem("100"));
  Call(kExpandNode, {std::string("110")});
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), View()->NodeItem("110"))
      << "a node without children is selected too";
  Call(kSetNodeText, {std::string("110"), std::string("Identity")});
  char buf[64] = {};
  TVITEMA it;
  it.mask = TVIF_TEXT;
  it.hItem = View()->NodeItem("110");
  it.pszText = buf;
  it.cchTextMax = sizeof buf;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "Identity");
  Call(kClearNode, {std::string("100")});
  EXPECT_EQ(View()->NodeItem("110"), nullptr);
  EXPECT_NE(View()->NodeItem("100"), nullptr);
  Call(kAddNode, {std::string("110"), std::string("100\nIdentification\nDoc\nSelDoc")});
  EXPECT_NE(View()->NodeItem("110"), nullptr) << "a removed key can be used again";
  Call(kRemoveNode, {std::string("100")});
  EXPECT_EQ(View()->NodeItem("100"), nullptr);
  EXPECT_EQ(View()->NodeItem("110"), nullptr);
  for (const char* missing : {"nothing", "100"}) {
    Call(kExpandNode, {std::string(missing)});
    Call(kClearNode, {std::string(missing)});
    Call(kRemoveNode, {std::string(missing)});
  }
  Call(kClearTree, {});
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(sink_->events.empty()) << "errors of ExpandNode, ClearNode and RemoveNode are ignored";
  Call(kSetNodeText, {std::string("gone"), std::string("x")});
  auto ex = Exceptions();
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].texts[1].rfind("SetNodeText: ", 0), 0u) << ex[0].texts[1];
}

// Update fills the list with the selected node's children. A click on an item opens a window of
// one second. A double click inside the window opens that child, raising NodeClick and selecting
// it in the tree; after 1300 ms the window has closed and a double click does nothing.
TEST_F(QmtViewTest, ChildrenListOpensANodeOnADoubleClickWithinTheSecond) {
  MakeView();
  Tree();
  Call(kExpandNode, {std::string("100")});
  Call(kUpdate, {});
  HWND list = Child(kIdListView);
  ASSERT_TRUE(IsWindowVisible(list));
  ASSERT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
  LVITEMA li;
  char text[64] = {};
  li.mask = LVIF_TEXT | LVIF_IMAGE;
  li.iItem = 1;
  li.pszText = text;
  li.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
  EXPECT_STREQ(text, "Rated values");
  EXPECT_EQ(li.iImage, IconIndex("Doc"));

  sink_->events.clear();
  ASSERT_TRUE(automation::SelectListViewItem(list, 1));
  EXPECT_TRUE(View()->ItemClickPending());
  // The point is meant to fall on item 1, one list row lower than the point used for item 0
  // further down.
  PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20 + 16 + 4));
  automation::Pump();
  auto clicks = sink_->Take(kNodeClick);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].texts[1], "120");
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(Child(kIdTree), TVM_GETNEXTITEM, TVGN_CARET, 0)),
            View()->NodeItem("120"));

  Call(kExpandNode, {std::string("100")});
  Call(kUpdate, {});
  sink_->events.clear();
  ASSERT_TRUE(automation::SelectListViewItem(list, 0));
  PumpFor(1300);
  EXPECT_FALSE(View()->ItemClickPending()) << "the window closes after 1000 ms";
  PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20 + 4));
  automation::Pump();
  EXPECT_TRUE(sink_->events.empty()) << "a double click after the window does nothing";
}

// Children are listed in the order they were added while the node's tag is false. Clicking any
// column but the first changes nothing. The first click on column 0 sets the tag and sorts
// descending, the next sorts ascending, and Update keeps the node sorted.
TEST_F(QmtViewTest, FirstColumnClickKeepsTheNodesChildrenSortedTheOtherWay) {
  MakeView();
  Call(kAddNode, {std::string("R"), std::string("\nRoot\nTerm\nTerm")});
  for (const char* name : {"Bravo", "Alpha", "Charlie"})
    Call(kAddNode, {std::string(name), "R\n" + std::string(name) + "\nDoc\nSelDoc"});
  Call(kUpdate, {});
  HWND list = Child(kIdListView);
  auto texts = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < SendMessageA(list, LVM_GETITEMCOUNT, 0, 0); ++i) {
      char buf[64] = {};
      LVITEMA li;
      li.mask = LVIF_TEXT;
      li.iItem = i;
      li.pszText = buf;
      li.cchTextMax = sizeof buf;
      SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&li));
      out.push_back(buf);
    }
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Bravo", "Alpha", "Charlie"})) << "unsorted while the tag is false";
  automation::ClickColumnHeader(list, 1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Bravo", "Alpha", "Charlie"})) << "other columns do nothing";
  automation::ClickColumnHeader(list, 0);
  EXPECT_TRUE(View()->NodeTag("R"));
  EXPECT_EQ(texts(), (std::vector<std::string>{"Charlie", "Bravo", "Alpha"}));
  automation::ClickColumnHeader(list, 0);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  Call(kUpdate, {});
  EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"})) << "the node stays sorted";
}

TEST_F(QmtViewTest, TitlesShowAsWrittenAndABadRowTextIndexIsAnException) {
  MakeView();
  // The first argument is the title type and the second the index. Type 0 doubles ampersands so
  // the label shows them as written, type 2 passes the text unchanged, type 1 sets a list column
  // header, and type 4 sets a row text. An unknown type such as 9 is ignored.
  Call(kSetTitles, {0L, 0L, std::string("Bay & Feeder")});
  EXPECT_EQ(View()->Title(0).caption, "Bay && Feeder");
  EXPECT_EQ(ShownCaption(View()->Title(0).caption), "Bay & Feeder");
  Call(kSetTitles, {2L, 1L, std::string("&Present")});
  EXPECT_EQ(View()->ParamTitle(1).caption, "&Present") << "type 2 passes the text unchanged";
  Call(kSetTitles, {1L, 1L, std::string("Type")});
  char buf[32] = {};
  LVCOLUMNA col;
  col.mask = LVCF_TEXT;
  col.pszText = buf;
  col.cchTextMax = sizeof buf;
  SendMessageA(Child(kIdListView), LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  EXPECT_STREQ(buf, "Type");
  Call(kSetTitles, {4L, 1L, std::string("Range:")});
  EXPECT_EQ(View()->RowText(1), "Range:");
  Call(kSetTitles, {9L, 0L, std::string("ignored")});
  EXPECT_TRUE(Exceptions().empty());

  // Row text index 3 is out of range. This raises a subscript Exception carrying four texts, with
  // source "QmtView", passed by reference.
  Call(kSetTitles, {4L, 3L, std::string("Nothing")});
  auto ex = Exceptions();
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].number, kErrSubscript);
  EXPECT_EQ(ex[0].texts.size(), 4u) << "source, description, help file, help context";
  EXPECT_EQ(ex[0].texts[0], "QmtView");
  EXPECT_TRUE(ex[0].byReference);
}

// Rows are stacked 375 twips apart from top 0, and each row's control id is kIdFirstField plus its
// row number. The value tips are built from the row texts set with type 4: index 1 gives "Range"
// and index 2 gives "Step".
TEST_F(QmtViewTest, RowsTakeTheirValuesAndTheFirstFailingRowIsReported) {
  MakeView();
  Call(kSetTitles, {4L, 1L, std::string("Range")});
  Call(kSetTitles, {4L, 2L, std::string("Step")});
  Call(kAddParameter, {std::string("1201"), Info(kRated)});
  Call(kAddParameter, {std::string("1303"), Info(kGroups)});
  Call(kAddParameter, {std::string("2102"), Info(kLength)});
  ASSERT_TRUE(Exceptions().empty());
  // RowCount is one more than the rows added, and that extra row stays after ClearForm; added rows
  // are Row(1) onward.
  ASSERT_EQ(View()->RowCount(), 4u);
  ParameterField* first = View()->Row(1);
  EXPECT_EQ(first->Place().Top(), 0);
  EXPECT_EQ(View()->Row(2)->Place().Top(), 375);
  EXPECT_EQ(View()->Row(3)->Place().Top(), 750);
  EXPECT_EQ(first->ValueToolTip(), "Range 1 - 5, Step 1");
  EXPECT_EQ(GetDlgCtrlID(first->Window()), kIdFirstField + 1);
  tqv::com::Variant flag;
  Call(kHasWritableParameter, {}, &flag, DISPATCH_PROPERTYGET);
  EXPECT_EQ(flag.boolVal, VARIANT_TRUE);

  sink_->events.clear();
  // SetParameterValue counts from 0, so index 0 is Row(1). Setting a value this way raises no
  // ParameterChanged, while typing does.
  Call(kSetParameterValue, {0L, std::string("5")});
  EXPECT_EQ(TextOf(first->TextBox()), "5") << "index 0 is the first row";
  EXPECT_TRUE(sink_->Take(kParameterChanged).empty());
  automation::TypeText(View()->Row(3)->TextBox(), "7");
  auto changed = sink_->Take(kParameterChanged);
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.back().texts, (std::vector<std::string>{"2102", "7.0"}));

  // Row 2 gets "abc" and row 3 gets "-1". CheckParameters stops at the first row that fails,
  // Row(2), and returns its number, so only one "Illegal value" box appears.
  Call(kSetParameterValue, {1L, std::string("abc")});
  Call(kSetParameterValue, {2L, std::string("-1")});
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(CallLong(kCheckParameters), 2);
  auto boxes = automation::Transcript();
  int shown = 0;
  for (const auto& b : boxes) shown += b.caption == "Illegal value" ? 1 : 0;
  EXPECT_EQ(shown, 1) << "row 3 is not checked";
  EXPECT_EQ(boxes.back().text, "Not a numeric value");

  // Index 7 is beyond the rows, which raises a no-array-element Exception.
  Call(kSetParameterValue, {7L, std::string("1")});
  auto ex = Exceptions();
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].number, kErrNoArrayElement);

  // ClearForm leaves only the extra row: CheckParameters is back to -1 and HasWritableParameter to
  // false.
  Call(kClearForm, {});
  EXPECT_EQ(View()->RowCount(), 1u);
  EXPECT_EQ(CallLong(kCheckParameters), -1);
  Call(kHasWritableParameter, {}, &flag, DISPATCH_PROPERTYGET);
  EXPECT_EQ(flag.boolVal, VARIANT_FALSE);
}

TEST_F(QmtViewTest, ListLinesOfViewTypeOneTakeTheEntryApart) {
  MakeView();
  Put(kViewType, "1");
  // In view type 1 the present-value field is split at the spaces into three columns after the
  // description, and the trailing tab of the first line is not kept. No rows are made.
  Call(kAddParameter, {std::string("9001"), Info({"", "", "Differential", "", "", "", "", "", "1;2 PDIF On\t", ""})});
  Call(kAddParameter, {std::string("9002"), Info({"", "", "Distance", "", "", "", "", "", "3;4 PDIS Off", ""})});
  ASSERT_TRUE(Exceptions().empty());
  EXPECT_EQ(View()->RowCount(), 1u) << "no rows in view type 1";
  HWND lines = Child(kIdParamView1);
  ASSERT_EQ(SendMessageA(lines, LVM_GETITEMCOUNT, 0, 0), 2);
  auto cell = [&](int item, int sub) {
    char buf[64] = {};
    LVITEMA li;
    li.iSubItem = sub;
    li.pszText = buf;
    li.cchTextMax = sizeof buf;
    SendMessageA(lines, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&li));
    return std::string(buf);
  };
  EXPECT_EQ(cell(0, 0), "Differential");
  EXPECT_EQ(cell(0, 1), "1;2");
  EXPECT_EQ(cell(0, 2), "PDIF");
  EXPECT_EQ(cell(0, 3), "On");
  EXPECT_EQ(View()->ParamLineToolTip(0), "Differential");
  // Successive clicks on a column sort it one way and then the other, so the first line's cell
  // shows PDIF and then PDIS.
  automation::ClickColumnHeader(lines, 2);
  EXPECT_EQ(cell(0, 2), "PDIF");
  automation::ClickColumnHeader(lines, 2);
  EXPECT_EQ(cell(0, 2), "PDIS") << "alternate clicks sort the other way";
  // SelectView 1 shows the lines and hides the children list and the row view; 2 and 3 both show
  // the children list.
  Call(kSelectView, {1L});
  EXPECT_TRUE(IsWindowVisible(lines));
  EXPECT_FALSE(IsWindowVisible(Child(kIdListView)));
  EXPECT_FALSE(IsWindowVisible(Child(kIdView)));
  Call(kSelectView, {2L});
  EXPECT_FALSE(IsWindowVisible(lines));
  EXPECT_TRUE(IsWindowVisible(Child(kIdListView)));
  Call(kSelectView, {3L});
  EXPECT_TRUE(IsWindowVisible(Child(kIdListView)));

  // A line without the spaces to split at raises an Exception with the number checked next.
  Call(kAddParameter, {std::string("9003"), Info({"", "", "Broken", "", "", "", "", "", "1;2PDIF", ""})});
  auto ex = Exceptions();
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_EQ(ex[0].number, 5);
  Call(kClearForm, {});
  EXPECT_EQ(SendMessageA(lines, LVM_GETITEMCOUNT, 0, 0), 0);
}

// A bad node or parameter does not fail the host's call, which still returns S_OK; it is reported
// through one Exception event whose description starts with the given prefix. Parameter errors
// name the row number being added, counting 1 to 5 across these calls, and end in a quote.
TEST_F(QmtViewTest, BadInfoStringsRaiseExceptionWithTheirDescriptions) {
  MakeView();
  Tree();
  std::string withoutGroup;
  for (const auto& f : kRated) withoutGroup += f + "\n";
  struct Case {
    DISPID member;
    std::string id;
    std::string info;
    long number;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {kAddNode, "900", "nowhere\nOrphan\nDoc\nSelDoc", kErrElementNotFound, "AddNode: Element not found"},
      {kAddNode, "110", "100\nTwice\nDoc\nSelDoc", kErrKeyNotUnique, "AddNode: Key is not unique in collection"},
      {kAddNode, "901", "100\nPicture\nNoSuchIcon\n", kErrElementNotFound, "AddNode: Element not found"},
      {kAddParameter, "1201", withoutGroup, kErrTypeMismatch, "Error in parameter field 1: 'Type mismatch"},
      {kAddParameter, "1201", Info(kRated, "one"), kErrTypeMismatch, "Error in parameter field 2: 'Type mismatch"},
      {kAddParameter, "1201", Info(kRated, "-2"), kErrSubscript, "Error in parameter field 3: 'Subscript out of range"},
      {kAddParameter, "2101", Info({"Op", "", "", "0 - 1", "1", "INT", "RW", "0=Off\tOn\t", "1", "1"}), kErrInvalidCall,
       "Error in parameter field 4: 'Invalid procedure call or argument"},
      {kAddParameter, "", "", kErrTypeMismatch, "Error in parameter field 5: 'Type mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    sink_->events.clear();
    EXPECT_EQ(Call(c.member, {c.id, c.info}), S_OK) << "the host's call itself succeeds";
    auto ex = Exceptions();
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].number, c.number);
    EXPECT_EQ(ex[0].texts[1].rfind(c.prefix, 0), 0u) << ex[0].texts[1];
    if (c.member == kAddParameter) { EXPECT_EQ(ex[0].texts[1].back(), '\''); }
  }
  // Five rows were added despite the errors, plus the extra row, giving 6.
  EXPECT_EQ(View()->RowCount(), 6u) << "the rows stay, empty";
  EXPECT_TRUE(IsWindow(control_->Window()));
}

// The control is 800 by 480 pixels and the splitter starts at 3500 twips. Dragging far left stops
// at 500. The tree then takes the splitter's position as its width, and the list starts 40 twips
// after it (540) with width ScaleWidth − 550. Dragging far right stops at ScaleWidth − 500.
TEST_F(QmtViewTest, SplitterDraggedFarLeftStopsAt500AndTheLayoutFollows) {
  MakeView(800, 480);
  HWND view = control_->Window();
  EXPECT_EQ(View()->Splitter().left, 3500);
  const int y = 100;
  const POINT from{ToPixels(View()->Splitter().left) + 1, y};
  automation::Drag(view, from, POINT{ToPixels(100), y});
  EXPECT_FALSE(View()->SplitterDragging());
  EXPECT_FALSE(IsWindowVisible(Child(kIdSplitterBar)));
  EXPECT_EQ(View()->Splitter().left, 500);
  EXPECT_EQ(View()->TreeView().Width(), 500);
  EXPECT_EQ(View()->ListView().Left(), 540);
  EXPECT_EQ(View()->ListView().Width(), View()->Control().ScaleWidth() - 550);

  automation::Drag(view, POINT{ToPixels(500) + 1, y}, POINT{799, y});
  EXPECT_EQ(View()->Splitter().left, View()->Control().ScaleWidth() - 500);
  // SetSplitter moves the title layout with it: title 0 becomes 2500 twips wide and title 1 starts
  // 40 twips further on.
  Call(kSetSplitter, {2500L});
  EXPECT_EQ(View()->Splitter().left, 2500);
  EXPECT_EQ(View()->Title(0).r.width, 2500);
  EXPECT_EQ(View()->Title(1).r.left, 2540);
}

TEST_F(QmtViewTest, NarrowControlIsWidenedTo3000AndRowsWidthNeverShrinks) {
  // A control 2000 twips wide is laid out at least 3000 twips wide.
  MakeView(ToPixels(2000), 300);
  EXPECT_EQ(View()->Control().ScaleWidth(), 3000);
  CloseView();
  MakeView();
  Call(kAddParameter, {std::string("1201"), Info(kRated)});
  Call(kSelectView, {1L});
  // RowsWidth covers the first row's full extent and is the width of the rows' area. Shrinking the
  // control or clearing the form never makes it smaller.
  const long width = View()->RowsWidth();
  EXPECT_GE(width, View()->Row(1)->Place().Left() + View()->Row(1)->Place().Width());
  EXPECT_EQ(View()->Parameters().Place().Width(), width);
  automation::Resize(control_->Window(), 250, 200);
  EXPECT_EQ(View()->RowsWidth(), width);
  Call(kClearForm, {});
  automation::Resize(control_->Window(), 700, 400);
  EXPECT_EQ(View()->RowsWidth(), width) << "also after ClearForm";
}

// Twenty rows do not fit into 260 pixels, and the rows are wider than the view, so both scroll
// bars and the fill piece appear. A vertical line step is one row (375 twips), a page is five
// rows, and a horizontal step is 614 twips.
TEST_F(QmtViewTest, ScrollBarsAppearWhenTheRowsDoNotFitAndMoveTheRows) {
  MakeView(500, 260);
  Call(kSelectView, {1L});
  for (int i = 0; i < 20; ++i) Call(kAddParameter, {std::to_string(i), Info(kRated)});
  HWND v = Child(kIdVScroll), h = Child(kIdHScroll);
  EXPECT_TRUE(IsWindowVisible(v));
  EXPECT_TRUE(IsWindowVisible(h)) << "the rows are wider than the view";
  EXPECT_TRUE(IsWindowVisible(Child(kIdFill)));
  EXPECT_EQ(View()->VSmallChange(), 375);
  EXPECT_EQ(View()->VLargeChange(), 375 * 5);
  EXPECT_EQ(View()->HSmallChange(), 614);
  automation::Scroll(v, SB_CTL, SB_LINEDOWN);
  EXPECT_EQ(View()->Parameters().Place().Top(), View()->RowsTop() - 375);
  // A horizontal step moves the rows and their titles left together by 614 twips.
  automation::Scroll(h, SB_CTL, SB_LINEDOWN);
  EXPECT_EQ(View()->Parameters().Place().Left(), View()->RowsLeft() - 614);
  EXPECT_EQ(View()->ParamTitles().Place().Left(), View()->Parameters().Place().Left());
  // Two steps up after one step down must stop at the first row's top.
  automation::Scroll(v, SB_CTL, SB_LINEUP);
  automation::Scroll(v, SB_CTL, SB_LINEUP);
  EXPECT_EQ(View()->Parameters().Place().Top(), View()->RowsTop()) << "not above the first row";
  // With the rows cleared and the view updated, nothing overflows and the vertical bar hides.
  Call(kClearForm, {});
  Call(kUpdate, {});
  EXPECT_FALSE(IsWindowVisible(v));
  EXPECT_TRUE(Exceptions().empty());
}

// The user's separator is read once for the rows of a fill: a fill after the
// form was cleared follows a changed setting.
TEST_F(QmtViewTest, EachFillsRowsUseTheUsersSeparatorAsItStandsForThatFill) {
  // The separator is set before the view is made, so both rows of this fill read ",".
  SetUserDecimal(",");
  MakeView();
  Call(kAddParameter, {std::string("2102"), Info(kLength)});
  Call(kAddParameter, {std::string("2103"), Info(kLength)});
  ASSERT_TRUE(Exceptions().empty());
  EXPECT_EQ(View()->Row(1)->Controller().NumericSeparator(), ',');
  EXPECT_EQ(View()->Row(2)->Controller().NumericSeparator(), ',');
  // FormatValueIsNumeric turns a point into the row's separator: "50.5" becomes "50,5".
  EXPECT_EQ(View()->Row(2)->Controller().FormatValueIsNumeric("50.5"), "50,5");

  // The setting changes, then the form is cleared and filled again, so the new row reads "." and
  // turns "50,5" into "50.5".
  SetUserDecimal(".");
  Call(kClearForm, {});
  Call(kAddParameter, {std::string("2102"), Info(kLength)});
  ASSERT_TRUE(Exceptions().empty());
  EXPECT_EQ(View()->Row(1)->Controller().NumericSeparator(), '.');
  EXPECT_EQ(View()->Row(1)->Controller().FormatValueIsNumeric("50,5"), "50.5");
}

}  // namespace
