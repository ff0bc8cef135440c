// Comment and header windows: the registry, saving with its zero byte,
// long comments kept whole, the question on close, the header window and
// the header pasted through the clipboard.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/memory/hglobal.h"
#include "platform/session/clipboard.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_comment.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;
namespace fs = std::filesystem;

class CommentTest : public WindowTest {
 protected:
  // Window n with a native recording of its own, whose comment is NAME.TXT.
  void OpenNative(int n, const std::string& name) {
    ASSERT_EQ(Open(n, "SRC" + name, SineRecording(100)), 1);
    ASSERT_EQ(ZXsetSaveAs(n, name + ".ZTH", Folder(), 1), 0);
    ASSERT_EQ(DistWinClose(n), 1);
    ASSERT_EQ(DistWinOpen(n, name + ".ZTH", Folder(), "ZTX native files (*.ZTH)", "", 0), 1);
  }
  DM_ID Edit() const { return Id("WiComment.EdEdit"); }
  std::string Clipboard() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HGLOBAL h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
      text = static_cast<const char*>(GlobalLock(h));
      GlobalUnlock(h);
    }
    CloseClipboard();
    return text;
  }
};

TEST_F(CommentTest, ACommentSavesWithItsZeroByteAndLoadsUnchanged) {
  OpenNative(1, "ONE");
  ASSERT_EQ(DistWinComment(1), 1);
  EXPECT_TRUE(ZXkitGetBool(Id("WiComment"), DM_Attr::visible));
  EXPECT_EQ(ZXkitGetText(Id("WiComment"), DM_Attr::title), ZXtext("StComment"));
  EXPECT_TRUE(fs::exists(start_ / "ONE.TXT"));  // made empty for a recording without one
  ZXkitSetText(Edit(), DM_Attr::content, "abc");
  EXPECT_EQ(DistWinSaveComment(), 1);
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "ONE.TXT"), std::string("abc\0", 4));
  ZXkitSetText(Edit(), DM_Attr::content, "");
  ASSERT_EQ(DistWinComment(1), 1);
  EXPECT_EQ(ZXkitGetText(Edit(), DM_Attr::content), "abc");
  const size_t boxes = automation::Transcript().size();
  EXPECT_EQ(DistWinQueryComment(1), 1);
  EXPECT_EQ(automation::Transcript().size(), boxes) << "unchanged: no question";
  // A comment written without the zero byte (by hand, by another program)
  // reads as its text and counts as unchanged too.
  tqv::testing::WriteFile(start_ / "ONE.TXT", "xyz");
  ASSERT_EQ(DistWinComment(1), 1);
  EXPECT_EQ(ZXkitGetText(Edit(), DM_Attr::content), "xyz");
  EXPECT_EQ(DistWinQueryComment(1), 1);
  EXPECT_EQ(automation::Transcript().size(), boxes) << "unchanged: no question";
}

TEST_F(CommentTest, OnlyTheWindowWhoseCommentIsShownAsksOnClose) {
  OpenNative(1, "ONE");
  OpenNative(2, "TWO");
  ASSERT_EQ(DistWinComment(1), 1);
  ASSERT_EQ(DistWinComment(2), 1);
  EXPECT_EQ(ZXcommentFile(), (start_ / "TWO.TXT").string());
  ZXkitSetText(Edit(), DM_Attr::content, "changed");
  EXPECT_EQ(DistWinQueryComment(1), 1);  // the comment shown is window 2's
  automation::AnswerMessageBox(IDYES);
  EXPECT_EQ(DistWinQueryComment(2), 1);
  EXPECT_EQ(automation::Transcript().back().text, ZXformatText(ZXtext("StSaveChanges"), {std::string("TWO.TXT")}));
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "TWO.TXT"), std::string("changed\0", 8));
  // A hidden comment window asks nothing.
  ZXkitSetText(Edit(), DM_Attr::content, "again");
  ZXkitSetBool(Id("WiComment"), DM_Attr::visible, false);
  EXPECT_EQ(DistWinQueryComment(2), 1);
}

TEST_F(CommentTest, ALongCommentIsLoadedAndSavedWhole) {
  OpenNative(1, "LONG");
  std::string text(150000, 'x');
  text += "the end";
  tqv::testing::WriteFile(start_ / "LONG.TXT", text);
  ASSERT_EQ(DistWinComment(1), 1);
  EXPECT_EQ(ZXkitGetText(Edit(), DM_Attr::content), text);
  ZXkitSetText(Edit(), DM_Attr::content, text + "!");
  DistWinSaveComment();
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "LONG.TXT"), text + "!" + std::string(1, '\0'));
}

TEST_F(CommentTest, TheHeaderIsShownAndPastedThroughTheClipboard) {
  OpenNative(1, "HDR");
  ASSERT_EQ(DistWinHeader(1), 1);
  const std::string header = tqv::testing::ReadFile(start_ / "HEADER.TMP");
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(ZXkitGetText(Id("WiEdit.EdEdit"), DM_Attr::content), header);
  EXPECT_EQ(ZXkitGetText(Id("WiEdit"), DM_Attr::title), ZXtext("StHeader"));
  // Without the comment window open, the clipboard's text is replaced all the same.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(old), "old", 4);
  GlobalUnlock(old);
  SetClipboardData(CF_TEXT, old);
  CloseClipboard();
  ASSERT_EQ(DistWinIncHeader(1), 1);
  EXPECT_EQ(Clipboard(), header);
  // With the comment open the header goes in at the caret.
  ASSERT_EQ(DistWinComment(1), 1);
  ZXkitSetText(Edit(), DM_Attr::content, "Note: ");
  SendMessageA(WindowOf(Edit()), EM_SETSEL, 6, 6);
  ASSERT_EQ(DistWinIncHeader(1), 1);
  automation::Pump();
  EXPECT_EQ(ZXkitGetText(Edit(), DM_Attr::content), "Note: " + header);
}

// A COMTRADE channel's line of the header text shows its ratio and its unit
// apart: the multiplier 0.01 A as "0.0100" and "A", never with the
// character that stands between them taken as the digits "32"; 0.005 kV
// in V.
TEST_F(CommentTest, TheHeaderShowsTheRatioAndTheUnitApart) {
  TestRecording rec = SineRecording(50);
  rec.analogue[0].multiplier = 0.01;
  rec.analogue.push_back({"UL1", "kV", 0.005, [](int i) { return i; }});
  ASSERT_EQ(Open(1, "RATIO", rec), 1);
  ASSERT_EQ(DistWinHeader(1), 1);
  const std::string header = tqv::testing::ReadFile(start_ / "HEADER.TMP");
  EXPECT_EQ(header.find("0.010032"), std::string::npos) << header;
  EXPECT_EQ(header.find("5.0032"), std::string::npos) << header;
  EXPECT_NE(header.find("  1 IL1        0.0100   A  "), std::string::npos) << header;
  // 0.005 kV: in V, so that value and unit agree (not "5.00 kV").
  EXPECT_NE(header.find("  2 UL1        5.00   V  "), std::string::npos) << header;
  EXPECT_EQ(ZXkitGetText(Id("WiEdit.EdEdit"), DM_Attr::content), header);
}


// The peak of the process's resident memory, in bytes.
std::uint64_t PeakMemory() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return std::uint64_t(usage.ru_maxrss) * 1024;
}

// A file read whole that is larger than its kind can be (a sparse gigabyte)
// is refused unread, and the log names it with why: a comment shows what
// the window showed and asks nothing (nothing is written over it), a
// template loads nothing, a folder list shows no descriptions.
TEST_F(CommentTest, AGigabyteCommentTemplateOrDescriptionFileIsRefusedUnread) {
  OpenNative(1, "BIG");
  const auto sparse = [](const fs::path& file) {
    tqv::testing::WriteFile(file, "");
    fs::resize_file(file, std::uintmax_t{1} << 30);
  };
  const std::uint64_t before = PeakMemory();
  const struct {
    const char* what;
    fs::path file;
    std::function<void()> use;
    std::uint64_t bound;
  } cases[] = {
      {"a comment", start_ / "BIG.TXT",
       [&] {
         ZXkitSetText(Edit(), DM_Attr::content, "shown before");
         EXPECT_EQ(DistWinComment(1), 1);
         EXPECT_EQ(ZXkitGetText(Edit(), DM_Attr::content), "shown before");
         const size_t boxes = automation::Transcript().size();
         EXPECT_EQ(DistWinQueryComment(1), 1);
         EXPECT_EQ(automation::Transcript().size(), boxes) << "asked to save over it";
       },
       std::uint64_t{16} << 20},
      {"a template", start_ / "BIG.TPL",
       [&] {
         automation::AnswerMessageBox(IDOK);
         automation::AnswerMessageBox(IDOK);
         EXPECT_EQ(ZXwinLoadTemplate(1, "BIG.TPL"), 1);
       },
       std::uint64_t{1} << 20},
      {"a folder's descriptions", start_ / "prj" / "choices.dsc",
       [&] {
         fs::create_directories(start_ / "prj" / "S001");
         EXPECT_EQ(ZXbrowserFolders((start_ / "prj").string(), 1), (std::vector<std::string>{"..", "S001"}));
       },
       std::uint64_t{16} << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sparse(c.file);
    c.use();
    EXPECT_EQ(fs::file_size(c.file), std::uintmax_t{1} << 30);
    const std::string log = tqv::testing::ReadFile(start_ / "zentrix.log");
    EXPECT_NE(log.find(c.file.filename().string() + " holds 1073741824 bytes, more than such a file can (" +
                       std::to_string(c.bound) + ")"),
              std::string::npos)
        << log;
  }
  EXPECT_LT(PeakMemory() - before, std::uint64_t{256} << 20) << "a gigabyte was read";
}

}  // namespace
}  // namespace zxtest
