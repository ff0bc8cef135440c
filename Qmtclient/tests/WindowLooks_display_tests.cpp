// What a person sees of the parameter setting window on an X11 display (an
// Xvfb of the test's own): the Difference List's rows, the letters of the
// Edit menu, the About box's picture, a text field at its limit, the
// setting-group box's dropped list and an element opened from the list of
// the right-hand side.
#include <atomic>
#include <vector>

#include "Qmtclient/AboutDlg.h"
#include "Qmtclient/DifferenceList.h"
#include "Qmtclient/tests/window_fixture.h"
#include "platform/gdi/record.h"
#include "platform/text/mnemonic.h"
#include "platform/ui/tests/display_person.h"

namespace {

using namespace qmt::testing;
using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;

// The program's Xvfb is registered once, by CompressDisplay_tests.cpp.

// The pixels of a window's client area as the screen shows them (its
// top-level window grabbed); empty while it does not show.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  POINT at{};  // the client area's origin in the grab
  std::uint32_t Pixel(int x, int y) const { return px[static_cast<size_t>(at.y + y) * width + at.x + x] & 0xFFFFFF; }
  bool Dark(int x, int y) const {
    const std::uint32_t p = Pixel(x, y);
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128;
  }
};
Shot Grab(HWND control) {
  Shot s;
  const std::string id = Person::Id(GetAncestorRoot(control));
  if (id == "0") return s;
  s.px = tqv::testing::GrabWindow(XvfbEnvironment::server.display, std::stoul(id), &s.width, &s.height);
  s.at = Person::InRoot(control, POINT{0, 0});
  RECT c;
  GetClientRect(control, &c);
  if (s.at.x + c.right > s.width || s.at.y + c.bottom > s.height) s.px.clear();
  return s;
}

// A descendant window of the class and control id.
HWND Descendant(HWND root, const char* className, int id) {
  for (int i = 0;; ++i) {
    HWND h = tqv::ui::automation::FindByClass(root, className, i);
    if (!h || GetDlgCtrlID(h) == id) return h;
  }
}

class WindowLooksTest : public WindowTest {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    WindowTest::SetUp();
    automation::End();  // a person answers: no script
  }
  static bool Serve(HWND w, const std::function<bool()>& done, int ms = 60000) {
    return tqv::testing::ServeUntil(done, [w](MSG* m) { return IsDialogMessageA(w, m) != FALSE; }, ms);
  }
};

// The Difference List's first column is hidden (width 0): its rows begin
// with the parameter, no dot or letter stands left of it.
TEST_F(WindowLooksTest, TheDifferenceListsRowsBeginWithTheirParameter) {
  text_->texts = {{848, "Ready"}, {854, "Differences"}, {2040, "Difference List"}};
  const std::string zpt = (machine_.root() / "Id17.zpt").string();
  {
    ComPtr<IStorage> file;
    ASSERT_EQ(StgCreateDocfile(tqv::text::AnsiToWide(zpt).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                               0, file.Put()),
              S_OK);
    const std::string bytes = StringStreamBytes("General\n2101\t50.0\t51.0\tLine length\n2102\t80\t81\tLine angle\n");
    ComPtr<IStream> s;
    ASSERT_EQ(file->CreateStream(u"cmp", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
    ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
    ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);
  }
  qmt::CDifferenceList list(nullptr);
  list.m_compoundFile = zpt;
  list.SetLanguageServer(text_.Get());
  std::atomic<bool> looked{false};
  int inkedLeft = -1, inkedText = -1;
  automation::OnNextDialog([&](HWND d) {
    HWND rows = automation::FindByClass(d, "SysListView32");
    Person person([&](Person&) { WaitUntil([&] { return looked.load(); }, 60000); });
    // Rows 1 to 3 (the header and the two differences) below the titles.
    Serve(d, [&] {
      const Shot s = Grab(rows);
      if (s.px.empty()) return false;
      inkedLeft = inkedText = 0;
      for (int y = 20 + 16; y < 20 + 4 * 16; ++y) {
        for (int x = 0; x < 4; ++x) inkedLeft += s.Dark(x, y) ? 1 : 0;
        for (int x = 4; x < 60; ++x) inkedText += s.Dark(x, y) ? 1 : 0;
      }
      // A frame taken while the list is still being painted shows the
      // window's unpainted black beside the first texts: the look waits
      // for the rows as painted.
      return inkedText > 0 && inkedLeft == 0;
    }, 20000);
    looked = true;
    person.Join();
    EndDialog(d, IDOK);
  });
  list.DoModal();
  EXPECT_GT(inkedText, 0) << "the rows' texts";
  EXPECT_EQ(inkedLeft, 0) << "ink left of the parameter column";
}

// Alt+E opens Edit; the zone plotter's item answers H and Synchronization
// S, letters no other item of the menu marks.
TEST_F(WindowLooksTest, TheEditMenusItemsAnswerTheirLetters) {
  std::vector<std::string> edit;
  std::atomic<bool> pressed{false};
  ASSERT_EQ(RunWindow([&](HWND w) {
              HMENU menu = GetSubMenu(GetMenu(w), 1);
              for (int j = 0; j < GetMenuItemCount(menu); ++j) {
                char text[128] = {};
                GetMenuStringA(menu, static_cast<UINT>(j), text, sizeof text, MF_BYPOSITION);
                edit.push_back(text);
              }
              // The zone plotter's folder is not set up: its command says so
              // in a box, which the person closes.
              Person person([&](Person& p) {
                if (!WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
                p.Keys(w, {"alt+e", "h"});
                pressed = true;
                HWND box = nullptr;
                WaitUntil([&] { return (box = FindWindowA(nullptr, "QmtClient Error")) || (box = FindWindowA(nullptr, "Error")); },
                          20000);
                if (box && WaitUntil([&] { return Person::Viewable(box); }, 20000)) {
                  p.Keys(box, {"Return"});
                } else {
                  p.Keys(w, {"Escape", "Escape"});  // a menu left open, no command run
                }
              });
              Serve(w, [&] {
                for (const auto& shown : automation::Transcript())
                  if (shown.kind == "MessageBox" && shown.text.find("Hexmirepath") != std::string::npos) return true;
                return false;
              }, 30000);
              person.Join();
            }),
            S_OK);
  ASSERT_TRUE(pressed.load());
  bool box = false;
  for (const auto& shown : automation::Transcript()) box = box || shown.text.find("Hexmirepath") != std::string::npos;
  EXPECT_TRUE(box) << "Alt+E, H did not run the zone plotter's command";
  std::vector<char> letters;
  for (const std::string& t : edit) letters.push_back(tqv::text::MnemonicLetter(t));
  ASSERT_EQ(edit.size(), 7u);
  EXPECT_EQ(tqv::text::WithoutMnemonicMark(edit[5]), "Hexmire");
  EXPECT_EQ(letters[5], 'H');
  EXPECT_EQ(tqv::text::WithoutMnemonicMark(edit[6]), "Synchronization");
  EXPECT_EQ(letters[6], 'S');
}

// The About box shows its picture over its upper part: the tool's icon and
// name on the icon's colour, no empty frame.
TEST_F(WindowLooksTest, TheAboutBoxShowsItsPicture) {
  std::atomic<int> coloured{0}, white{0}, all{0};
  ASSERT_EQ(RunWindow([&](HWND w) {
              std::atomic<bool> closed{false};
              // The person looks at the box while its loop runs, then closes it.
              Person person([&](Person& p) {
                HWND about = p.WaitForWindow("About QMT");
                if (!about) return;
                HWND picture = GetDlgItem(about, qmt::CAboutDlg::IDC_PICTURE);
                RECT c{};
                GetClientRect(picture, &c);
                WaitUntil([&] {
                  const Shot s = Grab(picture);
                  if (s.px.empty()) return false;
                  int blue = 0, light = 0;
                  for (int y = 0; y < c.bottom; ++y) {
                    for (int x = 0; x < c.right; ++x) {
                      blue += s.Pixel(x, y) == 0x005493 ? 1 : 0;
                      light += s.Pixel(x, y) == 0xFFFFFF ? 1 : 0;
                    }
                  }
                  coloured = blue;
                  white = light;
                  all = c.right * c.bottom;
                  return blue > all / 2 && light > 0;
                }, 20000);
                p.Keys(about, {"Return"});
                closed = true;
              });
              PostMessageA(w, WM_COMMAND, qmt::ID_APP_ABOUT, 0);
              Serve(w, [&] { return closed.load() && !FindWindowA(nullptr, "About QMT"); }, 60000);
              person.Join();
            }),
            S_OK);
  EXPECT_GT(coloured.load(), all.load() / 2) << "the picture's field";
  EXPECT_GT(white.load(), 0) << "the picture's name";
}

// A text parameter of at most 32 characters: the 33rd character typed is
// not taken, and the display's bell says so.
TEST_F(WindowLooksTest, ATextFieldAtItsLimitRingsTheBell) {
  Script().elements["110"].parameters = {{"1104", "Bay name\n\nBay name\n0 - 32\n1\nSTR\nRW\n\n\nBay\t\n"}};
  tqv::testing::BellWatch bells;
  ASSERT_TRUE(bells.Start(XvfbEnvironment::server.display));
  const std::string name = "BayNameThatIsMuchTooLongForItsCo";  // 32 characters
  std::string shown;
  ASSERT_EQ(RunWindow([&](HWND w) {
              ASSERT_TRUE(Select("Terminal 7\\Terminal configuration\\Identification"));
              HWND box = ValueBox("Bay");
              ASSERT_NE(box, nullptr);
              std::atomic<bool> typed{false};
              Person person([&](Person& p) {
                if (!WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
                p.Click(box);
                p.Keys(w, {"ctrl+a"});
                p.Type(w, name);
                const int before = bells.Rung();
                p.Type(w, "X");
                WaitUntil([&] { return bells.Rung() > before; }, 10000);
                typed = true;
              });
              Serve(w, [&] { return typed.load(); }, 60000);
              person.Join();
              char text[64] = {};
              GetWindowTextA(box, text, sizeof text);
              shown = text;
            }),
            S_OK);
  EXPECT_EQ(shown, name);
  EXPECT_GE(bells.Rung(), 1) << "no bell at the field's limit";
}

// The setting-group box's dropped list shows its items in the box's own
// font, as its field shows the chosen one.
TEST_F(WindowLooksTest, TheSettingGroupsDroppedListUsesTheBoxsFont) {
  std::vector<int> field, dropped;
  ASSERT_EQ(RunWindow([&](HWND w) {
              // An element with values per setting group: the box is enabled.
              ASSERT_TRUE(Select("Terminal 7\\Distance protection"));
              HWND combo = GetDlgItem(ToolBar(), qmt::ID_TOOLBAR_COMBO);
              ASSERT_NE(combo, nullptr);
              ASSERT_TRUE(IsWindowEnabled(combo));
              ASSERT_GT(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
              if (SendMessageA(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageA(combo, CB_SETCURSEL, 0, 0);
              std::atomic<bool> looked{false};
              Person person([&](Person& p) {
                if (!WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
                RECT c;
                GetClientRect(combo, &c);
                p.ClickAt(w, Person::InRoot(combo, POINT{c.right - 8, 10}));
                WaitUntil([&] { return looked.load(); }, 30000);
                p.Keys(w, {"Escape"});
              });
              // The fonts of the texts a window draws as it stands (a paint of
              // its own, recorded).
              auto heights = [](HWND h) {
                std::vector<int> out;
                SendMessageA(h, WM_PAINT, 0, 0);
                for (const tqv::gdi::Record& r : tqv::ui::LastDrawing(h))
                  if (r.op == tqv::gdi::Op::Text && !r.text.empty()) out.push_back(r.font.height);
                return out;
              };
              Serve(w, [&] {
                HWND drop = FindWindowA("TqvDropList", nullptr);
                if (!drop || !Person::Viewable(drop)) return false;
                field = heights(combo);
                dropped = heights(drop);
                return !field.empty() && !dropped.empty();
              }, 30000);
              looked = true;
              Serve(w, [&] { return !FindWindowA("TqvDropList", nullptr); }, 20000);
              person.Join();
            }),
            S_OK);
  ASSERT_FALSE(field.empty());
  ASSERT_FALSE(dropped.empty());
  for (int h : dropped) EXPECT_EQ(h, field.front());
}

// A double click on an element in the list beside the tree opens it: its
// node in the tree is selected and expanded, showing its children.
TEST_F(WindowLooksTest, AnElementOpenedFromTheListIsExpandedInTheTree) {
  UINT state = 0;
  bool selected = false;
  ASSERT_EQ(RunWindow([&](HWND w) {
              HWND list = Descendant(w, "SysListView32", 3);
              ASSERT_NE(list, nullptr);
              // The root shows its children in the list.
              ASSERT_TRUE(Select("Terminal 7"));
              std::atomic<bool> clicked{false};
              int row = -1;
              for (int i = 0; i < static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); ++i) {
                char text[64] = {};
                LVITEMA item{};
                item.pszText = text;
                item.cchTextMax = sizeof text;
                SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                if (std::string(text) == "Distance protection") row = i;
              }
              ASSERT_GE(row, 0);
              RECT r{};
              SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
              const POINT at = Person::InRoot(list, POINT{30, (r.top + r.bottom) / 2});
              Person person([&](Person& p) {
                if (!WaitUntil([&] { return Person::Viewable(w); }, 20000)) return;
                Person::Run({"xdotool", "mousemove", "--window", Person::Id(w), std::to_string(at.x),
                             std::to_string(at.y), "click", "--repeat", "2", "--delay", "120", "1"});
                clicked = true;
              });
              Serve(w, [&] {
                const auto caret = reinterpret_cast<HTREEITEM>(SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0));
                char text[64] = {};
                TVITEMA item{};
                item.mask = TVIF_TEXT | TVIF_STATE;
                item.hItem = caret;
                item.pszText = text;
                item.cchTextMax = sizeof text;
                item.stateMask = TVIS_EXPANDED;
                selected = caret && SendMessageA(Tree(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) &&
                           std::string(text) == "Distance protection";
                state = selected ? item.state : 0;
                return clicked.load() && selected && (state & TVIS_EXPANDED);
              }, 30000);
              person.Join();
            }),
            S_OK);
  EXPECT_TRUE(selected) << "the element's node is not the one selected";
  EXPECT_TRUE(state & TVIS_EXPANDED) << "the element's node stays collapsed";
}

}  // namespace
