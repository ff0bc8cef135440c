// The help browser on a small help tree, called directly and through the
// dialog's help window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"
#include "zentrix/app/tests/zx_app_fixture.h"
#include "zentrix/app/zx_help.h"
#include "zentrix/app/zx_kit.h"

namespace {

using zxtest::AppTest;
namespace automation = tqv::ui::automation;

class Help : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The main index: a first line with "#", two items, a line without ","
    // (no item, but counted when selecting) and a comment line.
    Write("zxhelp.hlp",
          "# Zentrix help\n"
          "intro,Introduction\n"
          "a line without a comma\n"
          "windows.txt,Disturbance windows\n"
          "# the end\n");
    Write("intro.hlp", "Zentrix shows recordings.\nA second line.\n");
    Write("windows.hlp", "#Windows\nzoom,Zooming\n");
    Write("zoom.hlp", "No hash here, so this is a text.\n");
    ASSERT_NE(Start(), 0u);
  }

  std::vector<std::string> Items(const char* list) {
    std::vector<std::string> out;
    DM_ID id = Id(list);
    for (int i = 1; i <= ZXkitGetInt(id, DM_Attr::itemcount); ++i) out.push_back(ZXkitGetText(id, DM_Attr::content, i));
    return out;
  }
  bool Visible(const char* path) { return ZXkitGetBool(Id(path), DM_Attr::visible); }
  int Initiate(const std::string& topic) {
    return ZXhelpInitiate(topic, Id("GrHelpList"), Id("LbHelpItems"), Id("GrHelpText"), Id("EdHelpText"));
  }
  HWND Hwnd(const char* path) {
    DM_ToolkitData d;
    DM_GetToolkitData(Id(path), DM_ToolkitItem::Window, &d);
    return d.hwnd;
  }
};

TEST_F(Help, AnIndexFillsTheListAndATextFillsTheTextField) {
  ASSERT_EQ(Initiate("zxhelp"), 1);
  EXPECT_TRUE(Visible("GrHelpList"));
  EXPECT_FALSE(Visible("GrHelpText"));
  EXPECT_EQ(Items("LbHelpItems"), (std::vector<std::string>{"Introduction", "Disturbance windows"}));
  // Item 1 is the first line without "#".
  ASSERT_EQ(ZXhelpSelect(1), 1);
  EXPECT_FALSE(Visible("GrHelpList"));
  EXPECT_TRUE(Visible("GrHelpText"));
  EXPECT_EQ(ZXkitGetText(Id("EdHelpText"), DM_Attr::content), "Zentrix shows recordings.\nA second line.\n");
  // A first line without "#" is a text, whatever else the file holds.
  ASSERT_EQ(Initiate("zoom"), 1);
  EXPECT_TRUE(Visible("GrHelpText"));
  EXPECT_EQ(ZXkitGetText(Id("EdHelpText"), DM_Attr::content), "No hash here, so this is a text.\n");
}

TEST_F(Help, ALineWithoutACommaIsNoItemButCountsWhenSelecting) {
  Initiate("zxhelp.");
  // Line 2 without "#" is "a line without a comma": its topic has no file,
  // so nothing changes (a box says so).
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXhelpSelect(2), 0);
  EXPECT_TRUE(Visible("GrHelpList"));
  EXPECT_EQ(Items("LbHelpItems").size(), 2u);
  // Line 3 names windows.txt: its extension gives way to the help extension,
  // and it is an index.
  ASSERT_EQ(ZXhelpSelect(3), 1);
  EXPECT_EQ(Items("LbHelpItems"), std::vector<std::string>{"Zooming"});
  EXPECT_EQ(ZXhelpSelect(9), 0);
}

TEST_F(Help, UnreadableFilesAndTopicsOutsideTheHelpFolderChangeNothing) {
  Write("sub/secret.hlp", "not help\n");
  Initiate("zxhelp");
  automation::AnswerMessageBox(IDOK);  // the box naming the missing file
  EXPECT_EQ(Initiate("missing"), 0);
  EXPECT_EQ(Initiate("sub\\secret"), 0);
  EXPECT_EQ(Initiate("..\\evaluator\\intro"), 0);
  EXPECT_TRUE(Visible("GrHelpList"));
  EXPECT_EQ(Items("LbHelpItems").size(), 2u);
}

// A help file that is not there is said in a box naming it, whichever way
// the help asked for it; a topic that names no help file (a folder part)
// says nothing.
TEST_F(Help, AHelpFileThatIsNotThereIsSaidInABox) {
  ASSERT_EQ(Initiate("zxhelp"), 1);
  auto lastBox = [] {
    const auto shown = automation::Transcript();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (it->kind == "MessageBox") return it->caption + "|" + it->text;
    return std::string("<none>");
  };
  auto saysMissing = [&](const std::string& file) {
    const std::string box = lastBox();
    const std::string tail = file + " is not there or cannot be read.";
    return box.rfind("Zentrix - Operator Message|The help file ", 0) == 0 && box.size() > tail.size() &&
           box.substr(box.size() - tail.size()) == tail;
  };
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Initiate("missing"), 0);
  EXPECT_TRUE(saysMissing("missing.hlp")) << lastBox();
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXhelpSelect(2), 0);  // "a line without a comma": its topic has no file
  EXPECT_TRUE(saysMissing("a line without a comma.hlp")) << lastBox();
  const size_t before = automation::Transcript().size();
  EXPECT_EQ(Initiate("sub\\secret"), 0);
  EXPECT_EQ(automation::Transcript().size(), before) << lastBox();
  std::filesystem::remove(start_ / "zxhelp.hlp");
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXhelpShowItems(Id("LbTopics")), 0);
  EXPECT_TRUE(saysMissing("zxhelp.hlp")) << lastBox();
}

TEST_F(Help, TheHelpFolderComesFromTheSettings) {
  Write("docs/zxhelp.hlp", "#\nother,Other help\n");
  Write("zentrix.ini", "HELP_DIR=" + (start_ / "docs").string() + "\n");
  Initiate("zxhelp");
  EXPECT_EQ(Items("LbHelpItems"), std::vector<std::string>{"Other help"});
}

TEST_F(Help, TopicsListTheMainIndexAndTheLinesOfATopic) {
  ASSERT_EQ(ZXhelpShowItems(Id("LbTopics")), 1);
  EXPECT_EQ(Items("LbTopics"), (std::vector<std::string>{"Introduction", "Disturbance windows"}));
  ASSERT_EQ(ZXhelpShowText(1, Id("LbTopicText")), 1);
  EXPECT_EQ(Items("LbTopicText"), (std::vector<std::string>{"Zentrix shows recordings.", "A second line."}));
  automation::AnswerMessageBox(IDOK);  // its topic names a help file that is not there
  EXPECT_EQ(ZXhelpShowText(2, Id("LbTopicText")), 0);
}

TEST_F(Help, TheHelpWindowWorksFromTheMenu) {
  HWND main = Hwnd("WiZentrix");
  DM_ToolkitData contents;
  ASSERT_TRUE(DM_GetToolkitData(Id("MiHelpContents"), DM_ToolkitItem::MenuCommand, &contents));
  ASSERT_TRUE(automation::PickMenuItem(main, contents.command));
  ASSERT_TRUE(IsWindowVisible(Hwnd("WiHelp")));
  EXPECT_TRUE(IsWindowVisible(Hwnd("LbHelpItems")));
  ASSERT_TRUE(automation::SelectListItem(Hwnd("LbHelpItems"), "Introduction"));
  automation::Click(Hwnd("PbHelpShow"));
  EXPECT_TRUE(IsWindowVisible(Hwnd("EdHelpText")));
  EXPECT_FALSE(IsWindowVisible(Hwnd("LbHelpItems")));
  if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) tqv::ui::SaveWindowPng(Hwnd("WiHelp"), keep);
  automation::Click(Hwnd("PbHelpContents"));
  EXPECT_TRUE(IsWindowVisible(Hwnd("LbHelpItems")));
  automation::Click(Hwnd("PbHelpClose"));
  EXPECT_FALSE(IsWindowVisible(Hwnd("WiHelp")));
  // Topics: choosing an item lists its lines.
  DM_ToolkitData topics;
  ASSERT_TRUE(DM_GetToolkitData(Id("MiHelpTopics"), DM_ToolkitItem::MenuCommand, &topics));
  ASSERT_TRUE(automation::PickMenuItem(main, topics.command));
  ASSERT_TRUE(automation::SelectListItem(Hwnd("LbTopics"), "Introduction"));
  EXPECT_EQ(Items("LbTopicText").size(), 2u);
}

}  // namespace
