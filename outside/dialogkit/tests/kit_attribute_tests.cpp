// Attributes written and read back, the toolkit windows that follow them,
// list contents, reset to the dialog file's value, and objects created at
// run time in a scrolled group.
#include <gtest/gtest.h>

#include "outside/dialogkit/tests/kit_fixture.h"
#include "platform/ui/automation.h"

namespace {

using dmtest::KitTest;
using dmtest::Log;
namespace automation = tqv::ui::automation;

// A 256-byte buffer, so longer window texts come back truncated.
std::string WindowText(HWND hwnd) {
  char buffer[256] = "";
  GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

// Converts the screen rectangle into the parent's client coordinates, so positions compare
// directly with raster units; a top above the parent comes out negative.
RECT ChildRectInParent(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(GetParent(child), &tl);
  ScreenToClient(GetParent(child), &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// One attribute write, and the text expected when the same attribute is read back.
struct RoundTrip {
  const char* path;
  DM_Attr attr;
  DM_Value value;
  std::string expected;
};

}  // namespace

TEST_F(KitTest, AttributesWrittenAreReadBack) {
  StartToy();
  // A window's client area is its raster size, below its menu bar.
  EXPECT_EQ(Int("WiToy", DM_Attr::realwidth), 40 * 8);
  // 20 units of the 16-pixel raster, 320 pixels, while the height attribute stays in units.
  EXPECT_EQ(Int("WiToy", DM_Attr::realheight), 20 * 16);
  EXPECT_EQ(Int("WiToy", DM_Attr::height), 20);
  const RoundTrip cases[] = {
      {"StStatus", DM_Attr::text, DM_Value::Str("Station 7"), "Station 7"},
      {"WiToy", DM_Attr::title, DM_Value::Str("Recording 1"), "Recording 1"},
      {"EdName", DM_Attr::content, DM_Value::Str("xyz"), "xyz"},
      {"PbGo", DM_Attr::visible, DM_Value::Bool(false), "false"},
      {"CbFlag", DM_Attr::sensitive, DM_Value::Int(0), "false"},
      {"CbFlag", DM_Attr::active, DM_Value::Str("true"), "true"},
      {"CaDraw", DM_Attr::userdata, DM_Value::Int(3 * 65536 + 300), "196908"},
      {"StStatus", DM_Attr::xleft, DM_Value::Int(3), "3"},
      {"StStatus", DM_Attr::ytop, DM_Value::Int(-1), "-1"},
      {"StStatus", DM_Attr::width, DM_Value::Int(12), "12"},
      {"LbItems", DM_Attr::height, DM_Value::Int(5), "5"},
      {"EdName", DM_Attr::maxchars, DM_Value::Int(5), "5"},
      {"EdName", DM_Attr::font, DM_Value::Str("FoSmall"), std::to_string(DM_PathToID(0, "FoSmall"))},
      {"SbPos", DM_Attr::maxvalue, DM_Value::Int(80), "80"},
      {"SbPos", DM_Attr::curvalue, DM_Value::Int(30), "30"},
      {"SbPos", DM_Attr::pagemotion, DM_Value::Int(12), "12"},
      {"GrRows", DM_Attr::vheight, DM_Value::Int(20), "20"},
      {"MiHello", DM_Attr::active, DM_Value::Bool(true), "true"},
      {"WiToy", DM_Attr::iconic, DM_Value::Bool(true), "true"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(DM_SetValue(Id(c.path), c.attr, 0, c.value)) << c.path;
    EXPECT_EQ(Text(c.path, c.attr), c.expected) << c.path;
  }
  // The toolkit windows follow.
  EXPECT_EQ(WindowText(Hwnd("StStatus")), "Station 7");
  EXPECT_EQ(WindowText(Hwnd("WiToy")), "Recording 1");
  EXPECT_EQ(WindowText(Hwnd("EdName")), "xyz");
  EXPECT_FALSE(IsWindowVisible(Hwnd("PbGo")));
  EXPECT_FALSE(IsWindowEnabled(Hwnd("CbFlag")));
  EXPECT_EQ(SendMessageA(Hwnd("CbFlag"), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(Hwnd("EdName"), EM_GETLIMITTEXT, 0, 0), 5);
  EXPECT_TRUE(IsIconic(Hwnd("WiToy")));
  // xleft 3, ytop -1 and width 12 on the 8 x 16 raster give 24, -16 and 96 pixels.
  RECT r = ChildRectInParent(Hwnd("StStatus"));  // raster 8 x 16
  EXPECT_EQ(r.left, 24);
  EXPECT_EQ(r.top, -16);
  EXPECT_EQ(r.right - r.left, 96);
  EXPECT_EQ(Int("StStatus", DM_Attr::realwidth), 96);
  EXPECT_EQ(Int("CaDraw", DM_Attr::realheight), 96);
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(Hwnd("SbPos"), SB_CTL, &si);
  EXPECT_EQ(si.nMax, 80);
  EXPECT_EQ(si.nPos, 30);
}

TEST_F(KitTest, TheObjectModelIsReadableThroughAttributes) {
  StartToy();
  EXPECT_EQ(Int("WiToy", DM_Attr::objclass), DM_CL_WINDOW);
  EXPECT_EQ(Int("WiToy.GrRows", DM_Attr::objclass), DM_CL_GROUP);
  EXPECT_EQ(Text("WiToy.StStatus", DM_Attr::name), "StStatus");
  EXPECT_EQ(static_cast<DM_ID>(Int("StStatus", DM_Attr::parent)), Id("WiToy"));
  EXPECT_EQ(static_cast<DM_ID>(Int("WiToy", DM_Attr::child, 1)), Id("MnFile"));
  EXPECT_EQ(Int("MnFile", DM_Attr::childcount), 5);  // items, the separator and the submenu
  // A window's origin and maximum size are its dialog-file placement + 1.
  DM_SetValue(Id("WiToy"), DM_Attr::xleft, 0, DM_Value::Int(9));
  // These stay after xleft was set to 9, so they come from the dialog file's placement, not from
  // the current one.
  EXPECT_EQ(Int("WiToy", DM_Attr::xorigin), 3);
  EXPECT_EQ(Int("WiToy", DM_Attr::yorigin), 3);
  EXPECT_EQ(Int("WiToy", DM_Attr::maxwidth), 41);
  EXPECT_EQ(Int("WiToy", DM_Attr::maxheight), 21);
  // A name alone finds the object; a path below a window too.
  EXPECT_EQ(DM_PathToID(Id("WiToy"), "StStatus"), Id("StStatus"));
  EXPECT_EQ(DM_PathToID(0, "WiSecond.StInfo"), Id("StInfo"));
  // StInfo lies in WiSecond, and a dotted path gets no fallback to the bare name.
  EXPECT_EQ(DM_PathToID(0, "WiToy.StInfo"), 0u);
  EXPECT_EQ(DM_PathToID(0, "Nothing"), 0u);
}

TEST_F(KitTest, WrongAttributesAndValuesAreRefused) {
  StartToy();
  int codes[32];
  // Empties the errors left from startup, so each case below sees exactly its own error.
  DM_QueryError(codes, 32);
  struct Bad {
    const char* path;
    DM_Attr attr;
    DM_Value value;
    int code;
  };
  const Bad cases[] = {
      {"StStatus", DM_Attr::activeitem, DM_Value::Int(1), DM_ERR_ATTRIBUTE},
      {"StStatus", DM_Attr::realwidth, DM_Value::Int(1), DM_ERR_ATTRIBUTE},
      {"WiToy", DM_Attr::yorigin, DM_Value::Int(1), DM_ERR_ATTRIBUTE},
      {"LbItems", DM_Attr::activeitem, DM_Value::Int(4), DM_ERR_VALUE},
      {"StStatus", DM_Attr::width, DM_Value::Int(-2), DM_ERR_VALUE},
      {"EdName", DM_Attr::font, DM_Value::Str("RED"), DM_ERR_VALUE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DM_SetValue(Id(c.path), c.attr, 0, c.value), 0) << c.path << "." << static_cast<int>(c.attr);
    // DM_QueryError returns the count and clears the list, so the next case starts empty.
    ASSERT_EQ(DM_QueryError(codes, 32), 1);
    EXPECT_EQ(codes[0], c.code) << c.path;
  }
  // An unknown object with no output value is refused.
  EXPECT_EQ(DM_GetValue(0, DM_Attr::text, 0, nullptr), 0);
  // The refused activeitem 4 left the file's one-based 2 in place.
  EXPECT_EQ(Int("LbItems", DM_Attr::activeitem), 2);  // unchanged
}

TEST_F(KitTest, ResetPutsBackTheDialogFilesValue) {
  StartToy();
  DM_SetValue(Id("StStatus"), DM_Attr::width, 0, DM_Value::Int(5));
  DM_SetValue(Id("WiToy"), DM_Attr::iconic, 0, DM_Value::Bool(true));
  DM_SetValue(Id("StHello"), DM_Attr::text, 0, DM_Value::Str("Moin"));
  EXPECT_EQ(WindowText(Hwnd("StGreeting")), "Moin");  // shown where the text is used
  for (auto [path, attr] : {std::pair{"StStatus", DM_Attr::width}, {"WiToy", DM_Attr::iconic}, {"StHello", DM_Attr::text}})
    EXPECT_TRUE(DM_ResetValue(Id(path), attr));
  EXPECT_EQ(Int("StStatus", DM_Attr::width), 30);
  EXPECT_FALSE(IsIconic(Hwnd("WiToy")));
  EXPECT_EQ(Text("StGreeting", DM_Attr::text), "Hello");
  EXPECT_EQ(WindowText(Hwnd("StGreeting")), "Hello");
}

TEST_F(KitTest, ListContentsCarryTheMarkedItem) {
  StartToy();
  HWND list = Hwnd("LbItems");
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);  // "two" from the file
  // activeitem counts from 1 while the list box counts from 0: "blue" is item 2 in the model and
  // selection 1 in the list box.
  ASSERT_TRUE(DM_SetContent(Id("LbItems"), {{"red", false}, {"blue", true}, {"green", true}, {"white", false}}));
  EXPECT_EQ(Int("LbItems", DM_Attr::itemcount), 4);
  EXPECT_EQ(Int("LbItems", DM_Attr::activeitem), 2);  // the first marked item
  EXPECT_EQ(Text("LbItems", DM_Attr::content, 3), "green");
  // Index 0 reads the text of the active item.
  EXPECT_EQ(Text("LbItems", DM_Attr::content), "blue");
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
  // Items written one by one, the count cut, the mark moved.
  DM_SetValue(Id("LbItems"), DM_Attr::content, 5, DM_Value::Str("black"));
  DM_SetValue(Id("LbItems"), DM_Attr::content, 1, DM_Value::Str("pink"));
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 5);
  // Cutting the list to one item drops the marked item 2, so nothing stays marked.
  DM_SetValue(Id("LbItems"), DM_Attr::itemcount, 0, DM_Value::Int(1));
  EXPECT_EQ(Int("LbItems", DM_Attr::activeitem), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
  DM_SetContent(Id("LbItems"), {{"one", false}, {"two", false}});
  EXPECT_EQ(Int("LbItems", DM_Attr::activeitem), 0);
  // A person's choice updates the model and runs the rule, which reads it.
  Log().clear();
  // Choosing "two" through the toolkit sets activeitem to its one-based position and runs the
  // list's rule.
  ASSERT_TRUE(automation::SelectListItem(list, "two"));
  EXPECT_EQ(Int("LbItems", DM_Attr::activeitem), 2);
  EXPECT_EQ(Log(), std::vector<std::string>{"pick two"});
}

TEST_F(KitTest, ControlsReportAPersonsActionsThroughTheirRules) {
  StartToy();
  Log().clear();
  // Two clicks turn the check box on and then off, giving the "flag true" and "flag false"
  // entries.
  automation::Click(Hwnd("CbFlag"));
  automation::Click(Hwnd("CbFlag"));
  automation::Click(Hwnd("RbB"));
  EXPECT_EQ(Text("RbA", DM_Attr::active), "false");
  EXPECT_EQ(SendMessageA(Hwnd("RbA"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  automation::Scroll(Hwnd("SbPos"), SB_CTL, SB_PAGEDOWN);
  automation::Scroll(Hwnd("SbPos"), SB_CTL, SB_THUMBPOSITION, 49);
  automation::Scroll(Hwnd("SbPos"), SB_CTL, SB_LINEDOWN);
  // Going by the log, 50 is the scroll bar's end: this fourth scroll adds no entry.
  automation::Scroll(Hwnd("SbPos"), SB_CTL, SB_LINEDOWN);  // at the end: nothing changes
  EXPECT_EQ(Log(), (std::vector<std::string>{"flag true", "flag false", "B", "count 10", "count 49", "count 50"}));
}

// Canvases on the raster's lines: a row of h units is (h - 1) x 16 + 1
// pixels, the next one placed h - 1 units lower shares its last line, one
// at -1 has only its first line above the group; scrolled, they move by
// whole units.
TEST_F(KitTest, CanvasesOnTheRastersLinesShareOneLine) {
  StartToy();
  DM_ID group = Id("GrRows");
  std::vector<RECT> rects;
  // Tops go -1, 1, 2 (each row h - 1 units below the last). At raster 16, PixelLine gives -1, 31
  // and 47, and heights 3, 2 and 4 give 33, 17 and 49 pixels, so each row starts on the previous
  // row's last line.
  int top = -1;
  for (int height : {3, 2, 4}) {
    DM_ID row = DM_CreateObject(Id("CaLineRowModel"), group);
    ASSERT_NE(row, 0u);
    DM_SetValue(row, DM_Attr::ytop, 0, DM_Value::Int(top));
    DM_SetValue(row, DM_Attr::height, 0, DM_Value::Int(height));
    DM_Value real;
    ASSERT_TRUE(DM_GetValue(row, DM_Attr::realheight, 0, &real));
    EXPECT_EQ(real.AsInt(), (height - 1) * 16 + 1) << height;
    DM_ToolkitData data;
    ASSERT_TRUE(DM_GetToolkitData(row, DM_ToolkitItem::Window, &data));
    rects.push_back(ChildRectInParent(data.hwnd));
    top += height - 1;
  }
  EXPECT_EQ(rects[0].top, -1);
  EXPECT_EQ(rects[1].top, rects[0].bottom - 1);
  EXPECT_EQ(rects[2].top, rects[1].bottom - 1);
  EXPECT_EQ(rects[2].bottom - rects[2].top, 3 * 16 + 1);
  DM_SetValue(group, DM_Attr::vheight, 0, DM_Value::Int(11));
  DM_SetValue(group, DM_Attr::yorigin, 0, DM_Value::Int(2));
  DM_ToolkitData data;
  DM_Value child;
  ASSERT_TRUE(DM_GetValue(group, DM_Attr::childcount, 0, &child));
  // child is counted from 1, so the child count as index reaches the last child created, the
  // 4-unit row.
  ASSERT_TRUE(DM_GetValue(group, DM_Attr::child, static_cast<int>(child.AsInt()), &child));
  ASSERT_TRUE(DM_GetToolkitData(child.AsObject(), DM_ToolkitItem::Window, &data));
  // yorigin 2 moves the rows up 2 x 16 = 32 pixels.
  EXPECT_EQ(ChildRectInParent(data.hwnd).top, rects[2].top - 2 * 16);
}

TEST_F(KitTest, CanvasesCreatedAtRunTimeInAScrolledGroup) {
  StartToy();
  DM_ID group = Id("GrRows");
  std::vector<DM_ID> rows;
  for (int i = 0; i < 5; ++i) {
    DM_ID row = DM_CreateObject(Id("CaRowModel"), group);
    ASSERT_NE(row, 0u);
    DM_SetValue(row, DM_Attr::userdata, 0, DM_Value::Int(65536 + i + 1));
    // The tops come out as -1, 1, 3, 5 and 7; rows[2] at 3 units lies 48 pixels down, and height 3
    // gives 48 pixels since this model does not use shared lines.
    DM_SetValue(row, DM_Attr::ytop, 0, DM_Value::Int(-1 + i * 2));
    DM_SetValue(row, DM_Attr::height, 0, DM_Value::Int(3));
    rows.push_back(row);
  }
  DM_ID edit = DM_CreateObject(Id("EdRowModel"), group);
  ASSERT_NE(edit, 0u);
  // A static text cannot hold created objects, so creation yields 0.
  EXPECT_EQ(DM_CreateObject(Id("CaRowModel"), Id("StStatus")), 0u);  // not a container
  DM_ToolkitData data;
  ASSERT_TRUE(DM_GetToolkitData(rows[2], DM_ToolkitItem::Window, &data));
  EXPECT_EQ(GetParent(data.hwnd), Hwnd("GrRows"));
  RECT r = ChildRectInParent(data.hwnd);
  EXPECT_EQ(r.top, 3 * 16);
  EXPECT_EQ(r.bottom - r.top, 48);
  DM_Value v;
  DM_GetValue(edit, DM_Attr::maxchars, 0, &v);
  EXPECT_EQ(v.AsInt(), 5);
  // A virtual height above the group's height scrolls; the rows move with it.
  DM_SetValue(group, DM_Attr::vheight, 0, DM_Value::Int(11));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(Hwnd("GrRows"), SB_VERT, &si));
  // nMax is vheight - 1, and a page of 6 units means the group shows 6 units.
  EXPECT_EQ(si.nMax, 10);
  EXPECT_EQ(si.nPage, 6u);
  automation::Scroll(Hwnd("GrRows"), SB_VERT, SB_LINEDOWN);
  automation::Scroll(Hwnd("GrRows"), SB_VERT, SB_PAGEDOWN);  // limited to vheight - height
  // One line plus a page would reach 7; the scroll is limited to vheight 11 minus height 6, that
  // is 5.
  EXPECT_EQ(Int("GrRows", DM_Attr::yorigin), 5);
  EXPECT_EQ(ChildRectInParent(data.hwnd).top, (3 - 5) * 16);
  DM_SetValue(group, DM_Attr::yorigin, 0, DM_Value::Int(0));
  EXPECT_EQ(ChildRectInParent(data.hwnd).top, 3 * 16);
  // Created canvases paint through their model's function with their own user data.
  dmtest::PaintLog().clear();
  InvalidateRect(data.hwnd, nullptr, TRUE);
  UpdateWindow(data.hwnd);
  // rows[2] got user data 65536 + 2 + 1 = 65539, and the function painting the canvas reports this
  // number.
  EXPECT_EQ(dmtest::PaintLog(), std::vector<std::string>{"paint 65539 dc"});
}
