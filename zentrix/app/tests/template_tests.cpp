// Display templates: reading, defaults for uncovered channels, writing,
// NORMAL.TPL's protection, the slots, a round trip, the options file, the
// offer on close and the template dialog's table.
#include <gtest/gtest.h>

#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_signal.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_template_dialogs.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

std::string LastBox() {
  auto t = automation::Transcript();
  return t.empty() ? std::string() : t.back().text;
}

TEST(TemplateParse, TakesLinesPerChannelAddsDefaultsAndCutsTheScale) {
  const std::string text =
      "\nSIGNAL=A1 CHANNEL=1 SCALE=12.7 COLOUR=3 HANDLE=2 VISIBLE=N CHHEIGHT=7 SEQNO=4"
      "\nsignal=a2 channel=2 visible=y"
      "\nthis line is no signal"
      "\nSIGNAL=A3 SEQNO=1"
      "\nSIGNAL=A4 CHANNEL=4";
  bool added = false;
  std::vector<ZXtmplEntry> e = ZXtmplParse(text, 3, 2, added);
  ASSERT_EQ(e.size(), 5u);  // three analogue lines taken, two digital entries added
  EXPECT_TRUE(added);
  // Sorted by kind and row: A3 (row 1), A2 (row 2), A1 (row 4), D1, D2.
  EXPECT_EQ(e[0].number, 3);
  EXPECT_EQ(e[0].channel, 3);  // no CHANNEL: the largest so far plus one
  EXPECT_EQ(e[1].number, 2);
  EXPECT_EQ(e[1].visible, 1);
  EXPECT_EQ(e[1].height, 5);
  EXPECT_EQ(e[2].number, 1);
  EXPECT_EQ(e[2].scale, 12);
  EXPECT_EQ(e[2].colour, 3);
  EXPECT_EQ(e[2].handle, 2);
  EXPECT_EQ(e[2].visible, 0);
  EXPECT_EQ(e[2].height, 7);
  EXPECT_EQ(e[2].seqno, 4);
  for (int i : {3, 4}) {
    EXPECT_EQ(e[static_cast<size_t>(i)].kind, ZX_KIND_DIGITAL);
    EXPECT_EQ(e[static_cast<size_t>(i)].number, i - 2);
    EXPECT_EQ(e[static_cast<size_t>(i)].channel, i - 2);
    EXPECT_EQ(e[static_cast<size_t>(i)].height, 2);
    EXPECT_EQ(e[static_cast<size_t>(i)].scale, 100);
  }
  // A covering file adds nothing; the text written reads back the same.
  std::vector<ZXtmplEntry> again = ZXtmplParse(ZXtmplFormat(e), 3, 2, added);
  EXPECT_FALSE(added);
  EXPECT_EQ(ZXtmplFormat(again), ZXtmplFormat(e));
  const std::string written = ZXtmplFormat(e);
  EXPECT_EQ(written.substr(0, written.find('\n', 1)),
            "\nSIGNAL=A1 CHANNEL=1 SCALE=12.000000 COLOUR=3 HANDLE=2 VISIBLE=N CHHEIGHT=7 SEQNO=4");
}

TEST(TemplateNames, ArePlainFileNames) {
  for (const char* ok : {"MINE.TPL", "a b.tpl", "x"}) EXPECT_TRUE(ZXtmplNameOk(ok)) << ok;
  for (const char* bad : {"", "..", "..\\x.tpl", "sub/x.tpl", "C:x.tpl", "a..b"}) EXPECT_FALSE(ZXtmplNameOk(bad)) << bad;
  EXPECT_EQ(ZXtmplWithExtension("mine"), "mine.TPL");
  EXPECT_EQ(ZXtmplWithExtension("mine.old"), "mine.TPL");
}

TEST_F(WindowTest, NormalTplIsNeitherSavedNorDeleted) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXtmplSaveAs(1, "normal.tpl"), ZX_TMPL_NOT_NORMAL);
  EXPECT_EQ(LastBox(), ZXtext("StErrNotNormal"));
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXtmplSaveAs(1, "normal"), ZX_TMPL_NOT_NORMAL);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(TmplDelete("NORMAL.TPL"), 0);
  EXPECT_EQ(LastBox(), ZXtext("StErrDeleteFile"));
  EXPECT_TRUE(std::filesystem::exists(start_ / "NORMAL.TPL"));
  // Other templates go; a name with a folder part is refused.
  Write("OLD.TPL", "\n");
  EXPECT_EQ(TmplDelete("old.tpl [2]"), 1);
  EXPECT_FALSE(std::filesystem::exists(start_ / "OLD.TPL"));
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(TmplDelete("..\\x.tpl"), 0);
}

TEST_F(WindowTest, AFourthTemplateSlotIsRefused) {
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(Open(n, "REC" + std::to_string(n), SineRecording(100)), 1);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXtmplOpen(0, "NORMAL.TPL"), 1);
  EXPECT_EQ(LastBox(), ZXtext("StErrOpenTmpl"));
}

TEST_F(WindowTest, ASavedLayoutLoadsIntoTheSameWindowAndSavesToTheSameBytes) {
  TestRecording rec = SineRecording(100);
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 7; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  ZXsigSetColour(1, 0, 2, 1);
  ZXsigSetHandle(1, 0, 1, 3);
  ZXsigSetVisible(1, 1, 1, 0);
  ZXsigSetScale(1, 0, 1, 40);
  ZXsigSetScale(1, 0, 2, 25);  // templates keep whole scales
  ZXkitSetInt(ZXrowFind(1, 0, 2)->canvas, DM_Attr::height, 12);
  ASSERT_EQ(ZXwinSaveTemplate(1, "MINE", 0, 0), 0);
  const std::string first = tqv::testing::ReadFile(start_ / "MINE.TPL");
  ASSERT_FALSE(first.empty());
  auto snapshot = [] {
    std::vector<std::string> out;
    for (int digital = 0; digital < 2; ++digital) {
      for (ZXchannelRow* row : ZXwinRows(1, digital)) {
        std::string line = std::to_string(row->number) + " h" + std::to_string(ZXkitGetInt(row->canvas, DM_Attr::height));
        for (int s : row->signals) {
          const ZXdispSignal* sig = ZXsigFind(1, digital, s);
          line += " " + std::to_string(s) + ":" + std::to_string(sig->colour) + "/" + std::to_string(sig->handle) + "/" +
                  std::to_string(sig->visible) + "/" + std::to_string(sig->scale) + "/" + std::to_string(sig->channel);
        }
        out.push_back(line);
      }
    }
    return out;
  };
  std::vector<std::string> before = snapshot();
  ASSERT_EQ(ZXwinLoadTemplate(1, "MINE.TPL"), 0);
  EXPECT_EQ(snapshot(), before);
  std::string name;
  ZXtmplGetName(1, name);
  EXPECT_EQ(name, "MINE.TPL");
  ASSERT_EQ(ZXwinSaveTemplate(1, "MINE2", 0, 0), 0);
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "MINE2.TPL"), first);
}

TEST_F(WindowTest, SavingAsTheFoldersDisplayTemplateWritesTheOptionsFile) {
  std::filesystem::create_directories(start_ / "data");
  WriteComtrade(start_ / "data", "REC", SineRecording(100));
  ASSERT_EQ(DistWinOpen(1, "REC.CFG", (start_ / "data").string() + "/", "CFG COMTRADE files (*.CFG)", "", 0), 1);
  ASSERT_EQ(DbSaveTmplSave(1, "FAULTS", 1, 1), 0);
  const std::string opf = tqv::testing::ReadFile(start_ / "data" / "ZENTRIX.OPF");
  EXPECT_NE(opf.find("DISPLAY_TMPL=FAULTS.TPL"), std::string::npos) << opf;
  EXPECT_NE(opf.find("PRINTOUT_TMPL=FAULTS.TPL"), std::string::npos) << opf;
  // The folder's display template is taken when the next window opens.
  ZXkitSetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::height, 14);
  ZXsigSetColour(1, 0, 1, 4);
  ASSERT_EQ(ZXwinSaveTemplate(1, "FAULTS", 0, 0), 0);
  ASSERT_EQ(DistWinClose(1), 1);
  ASSERT_EQ(DistWinOpen(1, "REC.CFG", (start_ / "data").string() + "/", "CFG COMTRADE files (*.CFG)", "", 0), 1);
  std::string name;
  ZXtmplGetName(1, name);
  EXPECT_EQ(name, "FAULTS.TPL");
  EXPECT_EQ(ZXsigFind(1, 0, 1)->colour, 4);
  // The load dialog shows the current name, the templates and the folder's defaults.
  ASSERT_EQ(DbLoadTmplFill(1, DM_PathToID(0, "LbTmplLoad"), DM_PathToID(0, "StTmplLoadName"),
                           DM_PathToID(0, "StTmplDisplay"), DM_PathToID(0, "StTmplPrintout")),
            1);
  EXPECT_EQ(ZXkitGetText(DM_PathToID(0, "StTmplDisplay"), DM_Attr::text), "FAULTS.TPL");
  EXPECT_EQ(ZXkitGetInt(DM_PathToID(0, "LbTmplLoad"), DM_Attr::itemcount), 2);  // NORMAL.TPL and FAULTS.TPL
}

TEST_F(WindowTest, ClosingOffersAChangedTemplateButNeverNormalTpl) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXsigSetColour(1, 0, 1, 2);
  ASSERT_EQ(DistWinClose(1), 1);  // NORMAL.TPL changed: no question
  Write("MINE.TPL", "\nSIGNAL=A1 CHANNEL=1 SCALE=100.000000 COLOUR=12 HANDLE=0 VISIBLE=Y CHHEIGHT=10 SEQNO=1");
  ASSERT_EQ(Open(1, "REC", SineRecording(100), "MINE.TPL"), 1);
  ZXsigSetColour(1, 0, 1, 2);
  automation::AnswerMessageBox(IDYES);
  ASSERT_EQ(DistWinClose(1), 1);
  EXPECT_EQ(LastBox(), ZXformatText(ZXtext("StSaveTmplFileOK"), {std::string("MINE.TPL")}));
  EXPECT_NE(tqv::testing::ReadFile(start_ / "MINE.TPL").find("COLOUR=2 "), std::string::npos);
}

TEST_F(WindowTest, TheTemplateDialogEditsChannelsAndAttributes) {
  TestRecording rec = SineRecording(100);
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 7; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  DM_ID list = DM_PathToID(0, "LbTmplSignals");
  ASSERT_EQ(DbTmplSignalFill(1, list, 2), 1);
  EXPECT_EQ(ZXkitGetInt(list, DM_Attr::itemcount), 3);
  EXPECT_EQ(ZXkitGetText(list, DM_Attr::content, 1), "A1");
  EXPECT_EQ(ZXkitGetText(list, DM_Attr::content, 3), "D1");
  EXPECT_EQ(ZXkitGetInt(list, DM_Attr::activeitem), 2);
  auto id = [](const char* n) { return DM_PathToID(0, n); };
  ASSERT_EQ(DbTmplAttributesFill(1, id("EdTmplName"), id("EdTmplScale"), id("EdTmplChannel"), id("LbTmplColours"),
                                 id("LbTmplHandles"), id("CbTmplVisible")),
            1);
  EXPECT_EQ(ZXkitGetText(id("EdTmplName"), DM_Attr::content), "IL1");
  EXPECT_EQ(ZXkitGetText(id("EdTmplScale"), DM_Attr::content), "100");
  EXPECT_EQ(ZXkitGetText(id("EdTmplChannel"), DM_Attr::content), "1");
  EXPECT_EQ(ZXkitGetInt(id("LbTmplColours"), DM_Attr::activeitem), ZXcolourFind("RED") + 1);
  EXPECT_TRUE(ZXkitGetBool(id("CbTmplVisible"), DM_Attr::active));
  // A1 shows channel 2 now, in dark blue, dotted, at scale 60.
  ASSERT_EQ(DbTmplAttributesUpdate(1, "Phase L1 current xxxx", "60", "2", ZXcolourFind("DARKBLUE") + 1, 3, 1), 1);
  // A digital signal keeps its channel; a channel that is not there is refused.
  automation::AnswerMessageBox(IDOK);
  ASSERT_EQ(DbTmplAttributesUpdate(3, "TRIP", "0", "2", 1, 1, 1), 1);
  EXPECT_EQ(LastBox(), ZXtext("StNoChannel"));
  ASSERT_EQ(DbTmplApply(1), 1);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  EXPECT_EQ(sig->channel, 2);
  EXPECT_EQ(sig->colour, ZXcolourFind("DARKBLUE"));
  EXPECT_EQ(sig->handle, 2);
  EXPECT_EQ(sig->scale, 60);
  EXPECT_EQ(sig->name, "Phase L1 current x");
  EXPECT_EQ(ZXsigFind(1, 1, 1)->channel, 1);
  ASSERT_EQ(DbTmplSetSelected(1, 2), 1);
  EXPECT_EQ(ZXwinFind(1)->selSignal, 2);
}

// The template dialog as a person uses it: a scale typed into it is kept
// whole through a saved template (which keeps a whole 16-bit number), or
// refused with the reason and the signal keeps its scale; what was typed
// stays in the field to be put right.
TEST_F(WindowTest, AScaleTypedIntoTheTemplateDialogIsKeptWholeOrRefusedWithTheReason) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  struct Case {
    const char* typed;
    double scale;  // the signal's scale after Apply; the template's too
    bool refused;
  };
  const Case cases[] = {
      {"70000", 100, true},   {"-40000", 100, true}, {"32768", 100, true}, {"abc", 100, true},
      {"", 100, true},        {"32767", 32767, false}, {"-32768", -32768, false}, {" 250 ", 250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    ZXsigSetScale(1, 0, 1, 100);
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "Template|Edit..."));
    ASSERT_TRUE(IsWindowVisible(hwnd("WiTmplEdit")));
    ASSERT_TRUE(automation::SelectListItem(hwnd("LbTmplSignals"), "A1"));
    SetWindowTextA(hwnd("EdTmplScale"), "");
    automation::TypeText(hwnd("EdTmplScale"), c.typed);
    const size_t boxes = automation::Transcript().size();
    if (c.refused) automation::AnswerMessageBox(IDOK);
    automation::Click(hwnd("PbTmplUpdate"));
    automation::Click(hwnd("PbTmplApply"));
    automation::Click(hwnd("PbTmplEditClose"));
    if (c.refused) {
      EXPECT_EQ(automation::Transcript().size(), boxes + 1);
      EXPECT_EQ(LastBox(), ZXformatText(ZXtext("StErrTmplScale"), {std::string(c.typed)}));
      EXPECT_EQ(ZXkitGetText(Id("EdTmplScale"), DM_Attr::content), c.typed) << "what was typed stays";
    } else {
      EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
    }
    EXPECT_EQ(ZXsigFind(1, 0, 1)->scale, c.scale);
    ASSERT_EQ(ZXwinSaveTemplate(1, "MINE", 0, 0), 0);
    ZXsigSetScale(1, 0, 1, 1);
    ASSERT_EQ(ZXwinLoadTemplate(1, "MINE.TPL"), 0);
    EXPECT_EQ(ZXsigFind(1, 0, 1)->scale, c.scale) << "read back";
  }
}

// A channel typed into the template dialog that is no whole number
// ("1,5", "2x") is no channel: it is said and the signal keeps its channel
// (before, its leading number was taken: "1,5" pointed the signal at
// channel 1 without a word).
TEST_F(WindowTest, AChannelTypedIntoTheTemplateDialogThatIsNoWholeNumberIsSaid) {
  TestRecording rec = SineRecording(100);
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 7; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  for (const char* typed : {"2,5", "2x", "2.0"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "Template|Edit..."));
    ASSERT_TRUE(automation::SelectListItem(hwnd("LbTmplSignals"), "A1"));
    SetWindowTextA(hwnd("EdTmplChannel"), "");
    automation::TypeText(hwnd("EdTmplChannel"), typed);
    automation::AnswerMessageBox(IDOK);
    automation::Click(hwnd("PbTmplUpdate"));
    automation::Click(hwnd("PbTmplApply"));
    automation::Click(hwnd("PbTmplEditClose"));
    EXPECT_EQ(LastBox(), ZXtext("StNoChannel"));
    EXPECT_EQ(ZXsigFind(1, 0, 1)->channel, 1);
  }
  // A whole number of a channel there is taken, blanks around it too.
  ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "Template|Edit..."));
  ASSERT_TRUE(automation::SelectListItem(hwnd("LbTmplSignals"), "A1"));
  SetWindowTextA(hwnd("EdTmplChannel"), "");
  automation::TypeText(hwnd("EdTmplChannel"), " 2 ");
  const size_t boxes = automation::Transcript().size();
  automation::Click(hwnd("PbTmplUpdate"));
  automation::Click(hwnd("PbTmplApply"));
  automation::Click(hwnd("PbTmplEditClose"));
  EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
  EXPECT_EQ(ZXsigFind(1, 0, 1)->channel, 2);
}

// The folder's options file names its templates by their first word, so
// a name with a blank saved as the folder's display or printout template
// would read back as another name ("MY FAULTS.TPL" as "MY"): it is said,
// nothing is saved and the dialog stays with the name typed. Saved
// without a tick, the same name is a template as any other.
TEST_F(WindowTest, ANameWithABlankIsSaidBeforeItBecomesTheFoldersTemplate) {
  std::filesystem::create_directories(start_ / "data");
  WriteComtrade(start_ / "data", "REC", SineRecording(100));
  ASSERT_EQ(DistWinOpen(1, "REC.CFG", (start_ / "data").string() + "/", "CFG COMTRADE files (*.CFG)", "", 0), 1);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  auto save = [&](const char* name, bool display, bool printout) {
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "Template|Save..."));
    ASSERT_TRUE(IsWindowVisible(hwnd("WiTmplSave")));
    SetWindowTextA(hwnd("EdTmplSaveName"), "");
    automation::TypeText(hwnd("EdTmplSaveName"), name);
    ASSERT_TRUE(automation::SetCheck(hwnd("CbTmplDisplay"), display));
    ASSERT_TRUE(automation::SetCheck(hwnd("CbTmplPrintout"), printout));
    automation::Click(hwnd("PbTmplSave"));
  };
  struct Case {
    bool display;
    bool printout;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.display ? "display" : "printout");
    const std::string said = ZXformatText(ZXtext("StErrTmplNameBlank"), {std::string("MY FAULTS")});
    automation::AnswerByText(said, IDOK);
    save("MY FAULTS", c.display, c.printout);
    EXPECT_EQ(LastBox(), said);
    EXPECT_TRUE(IsWindowVisible(hwnd("WiTmplSave"))) << "the dialog stays";
    EXPECT_EQ(ZXkitGetText(Id("EdTmplSaveName"), DM_Attr::content), "MY FAULTS");
    EXPECT_FALSE(std::filesystem::exists(start_ / "data" / "ZENTRIX.OPF"));
    automation::Click(hwnd("PbTmplSaveCancel"));
  }
  const size_t boxes = automation::Transcript().size();
  save("MY FAULTS", false, false);
  EXPECT_EQ(automation::Transcript().size(), boxes) << "no box";
  EXPECT_FALSE(IsWindowVisible(hwnd("WiTmplSave")));
  std::string name;
  ZXtmplGetName(1, name);
  EXPECT_EQ(name, "MY FAULTS.TPL");
}

}  // namespace
}  // namespace zxtest
