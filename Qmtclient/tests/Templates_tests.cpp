// Templates: the entries of the template dialogs, the two dialogs driven as
// a user would (with PNG snapshots), and what OpenTemplate hands the module
// for a choice, a cancel and a template named by a caller.
#include <cstdlib>

#include "Qmtclient/TemplateDlg.h"
#include "Qmtclient/tests/client_fixture.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace qmt::testing;

TEST(TemplateDlgTest, EntriesAreFoundByTheirExactNameAndTheFirstOneWins) {
  qmt::CTemplateDlg dlg(qmt::CTemplateOpenDlg::Template(), nullptr);
  for (const char* t : {"Line 1\tBasic", "Line 2\tLong line\tignored", "Line 1\tSecond", "Bare", ""}) dlg.AddTemplate(t);
  const struct {
    const char* name;
    int index;
    const char* description;
  } cases[] = {
      {"Line 1", 0, "Basic"}, {"Line 2", 1, "Long line"}, {"Bare", 3, ""}, {"", 4, ""},
      {"line 1", -1, "untouched"}, {"Line", -1, "untouched"},
  };
  for (const auto& c : cases) {
    std::string description = "untouched";
    EXPECT_EQ(dlg.FindTemplate(c.name, &description), c.index) << c.name;
    EXPECT_EQ(description, c.description) << c.name;
  }
  EXPECT_EQ(dlg.Separator(), "\t");
  EXPECT_EQ(dlg.ResultIndex(), "0");
}

class TemplateTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"Fake").Get()), S_OK);
    Dialog().InstanceInfo().SetInstanceID(u"T1");
    Script().templates = {"Line 2\tLong line\t", "Line 1\tBasic\t"};
    text_->texts = {{858, "The template will replace the values.\\nContinue?"}, {845, "Template"}, {2070, "Open a template"}};
    Journal().clear();
  }
  std::filesystem::path Snapshot(const char* name) {
    const char* keep = std::getenv("TQV_KEEP_SNAPSHOT_DIR");
    return keep ? std::filesystem::path(keep) / name : machine_.root() / name;
  }
  bool SetDataCalled() const {
    for (const auto& e : Journal())
      if (e.find("SetData") != std::string::npos) return true;
    return false;
  }
};

TEST_F(TemplateTest, TheOpenDialogGivesTheChosenEntryAfterTheQuestion) {
  automation::OnNextDialog([&](HWND d) {
    EXPECT_EQ(WindowText(d), "Open a template");
    HWND list = automation::FindControl(d, 222);
    // Sorted, the first one chosen, Open enabled.
    const auto items = automation::Items(list);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].columns[0], "Line 1");
    EXPECT_EQ(WindowText(automation::FindControl(d, 221)), "Basic");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    ASSERT_TRUE(tqv::ui::SaveWindowPng(d, Snapshot("template-open.png").string()));
    ASSERT_TRUE(automation::SelectListItem(list, "Line 2"));
    EXPECT_EQ(WindowText(automation::FindControl(d, 221)), "Long line");
    ASSERT_TRUE(automation::SelectListItem(list, "Line 1"));
    automation::Click(GetDlgItem(d, IDOK));
  });
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Dialog().ChooseTemplate(true), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Template|The template will replace the values.\nContinue?"});
  EXPECT_EQ(Journal().front(), "1:SelectData 96 T1 0");
  // "Line 1" had index 1 in the list the module handed over.
  EXPECT_EQ(Script().receivedContains, "1\n");
  EXPECT_EQ(Script().received["1"], "Line 1\tBasic\t");
  EXPECT_GT(std::filesystem::file_size(Snapshot("template-open.png")), 500u);
}

TEST_F(TemplateTest, CancellingTheDialogOrTheQuestionHandsNothingOver) {
  const struct {
    const char* name;
    bool cancelDialog;
  } cases[] = {{"the dialog", true}, {"the question", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal().clear();
    automation::Begin();
    automation::OnNextDialog([&](HWND d) { automation::Click(GetDlgItem(d, c.cancelDialog ? IDCANCEL : IDOK)); });
    if (!c.cancelDialog) automation::AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(Dialog().ChooseTemplate(true), 2);
    EXPECT_FALSE(SetDataCalled());
  }
}

TEST_F(TemplateTest, TheSaveDialogTakesANameAndKnowsTheExistingOnesByCase) {
  Script().templates.clear();
  const struct {
    const char* name;
    std::vector<std::string> library;
    const char* typed;
    const char* description;
    std::string id;
    const char* text;
  } cases[] = {
      {"an empty library", {}, "Line 1", "Basic", "-1", "Line 1\tBasic\t"},
      {"an existing name", {"Line 2\tLong\t", "Line 1\tBasic\t"}, "Line 1", nullptr, "1", "Line 1\tBasic\t"},
      {"the name in other case", {"Line 1\tBasic\t"}, "LINE 1", "Other", "-1", "LINE 1\tOther\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script().templates = c.library;
    automation::Begin();
    automation::OnNextDialog([&](HWND d) {
      // The combo box is its own edit field.
      HWND combo = automation::FindControl(d, 222);
      if (c.library.empty()) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "no name yet";
      }
      SetWindowTextA(combo, "");
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(222, CBN_EDITUPDATE), reinterpret_cast<LPARAM>(combo));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "an empty name";
      automation::TypeText(combo, c.typed);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
      if (c.description) {
        HWND description = automation::FindControl(d, 221);
        SetWindowTextA(description, "");
        automation::TypeText(description, c.description);
      } else {
        EXPECT_EQ(WindowText(automation::FindControl(d, 221)), "Basic") << "the entry's description is shown";
      }
      if (c.library.empty()) {
        ASSERT_TRUE(tqv::ui::SaveWindowPng(d, Snapshot("template-save.png").string()));
      }
      automation::Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(Dialog().ChooseTemplate(false), 1);
    EXPECT_TRUE(Boxes().empty()) << "saving asks nothing";
    EXPECT_EQ(Script().receivedContains, c.id + "\n");
    EXPECT_EQ(Script().received[c.id], c.text);
  }
}

// The tab parts the name from the description in the library: a pasted
// description with a tab would come back cut at it. Save refuses it and
// keeps the dialog, with what was pasted, for the person to mend.
TEST_F(TemplateTest, TheSaveDialogRefusesADescriptionWithATabAndKeepsIt) {
  Script().templates.clear();
  automation::Begin();
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([&](HWND d) {
    automation::TypeText(automation::FindControl(d, 222), "Line 1");
    HWND description = automation::FindControl(d, 221);
    ASSERT_TRUE(tqv::ui::SetClipboardText(description, "Long\tline"));
    SetFocus(description);
    automation::PressKey(description, 'V', automation::kControl);
    EXPECT_EQ(automation::ReadText(description), "Long\tline");
    automation::Click(GetDlgItem(d, IDOK));
    if (Boxes().empty()) return;  // the dialog took it: the checks below say what came of it
    EXPECT_EQ(GetFocus(), description);
    EXPECT_EQ(automation::ReadText(description), "Long\tline") << "nothing pasted is lost";
    SendMessageA(description, EM_SETSEL, 0, -1);
    automation::TypeText(description, "Long line");
    automation::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(Dialog().ChooseTemplate(false), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Save Template|A template description cannot hold a tab."});
  EXPECT_EQ(Script().receivedContains, "-1\n");
  EXPECT_EQ(Script().received["-1"], "Line 1\tLong line\t");
}

// Names and descriptions longer than any fixed buffer: the library's
// entries are listed and chosen whole, and what is typed is saved whole.
TEST_F(TemplateTest, LongNamesAndDescriptionsAreListedChosenAndSavedWhole) {
  const std::string name = "Z" + std::string(1500, 'n');
  const std::string description = "D" + std::string(1500, 'd');
  Script().templates = {"Line 1\tBasic\t", name + "\t" + description + "\t"};

  automation::OnNextDialog([&](HWND d) {
    HWND list = automation::FindControl(d, 222);
    ASSERT_TRUE(automation::SelectListItem(list, name));
    EXPECT_EQ(automation::ReadText(automation::FindControl(d, 221)), description);
    automation::Click(GetDlgItem(d, IDOK));
  });
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Dialog().ChooseTemplate(true), 1);
  EXPECT_EQ(Script().receivedContains, "1\n");
  EXPECT_EQ(Script().received["1"], name + "\t" + description + "\t");

  automation::Begin();
  Script().receivedContains.clear();
  const std::string typed = "New " + std::string(1500, 't');
  automation::OnNextDialog([&](HWND d) {
    HWND combo = automation::FindControl(d, 222);
    SetWindowTextA(combo, "");
    automation::TypeText(combo, typed);
    HWND field = automation::FindControl(d, 221);
    ASSERT_TRUE(tqv::ui::SetClipboardText(field, description));
    SendMessageA(field, EM_SETSEL, 0, -1);
    automation::PressKey(field, 'V', automation::kControl);
    automation::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(Dialog().ChooseTemplate(false), 1);
  EXPECT_EQ(Script().receivedContains, "-1\n");
  EXPECT_EQ(Script().received["-1"], typed + "\t" + description + "\t");
}

TEST_F(TemplateTest, ANamedTemplateIsResolvedInTheLibrary) {
  const struct {
    const char* name;
    bool open;
    const char16_t* template_;
    const char16_t* description;
    HRESULT result;
    std::string id;
    const char* text;
  } cases[] = {
      {"apply an existing one", true, u"Line 1", nullptr, 1, "1", "Line 1\tBasic\t"},
      {"save over an existing one", false, u"Line 2", u"Longer", 1, "0", "Line 2\tLonger\t"},
      {"save a new one without description", false, u"Line 3", nullptr, 1, "-1", "Line 3\t\t"},
      {"apply an unknown one", true, u"Line 9", nullptr, E_INVALIDARG, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    Script().receivedContains.clear();
    Journal().clear();
    if (!c.text) automation::AnswerMessageBox(IDOK);
    const Bstr name(c.template_);
    const Bstr description = c.description ? Bstr(c.description) : Bstr();
    EXPECT_EQ(Session().OpenTemplate(name.Get(), description.Get(), c.open), c.result);
    if (!c.text) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Template Line 9 is not in the template library."});
      EXPECT_FALSE(SetDataCalled());
      continue;
    }
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Script().receivedContains, c.id + "\n");
    EXPECT_EQ(Script().received[c.id], c.text);
  }
}

TEST_F(TemplateTest, TheTemplateCallOpensTheInstanceAndNeedsAName) {
  EXPECT_EQ(Session().Template(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"Line 1").Get(), nullptr, 1), 1);
  EXPECT_EQ(Script().received["1"], "Line 1\tBasic\t");
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Session().Template(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"").Get(), nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|A template needs a name."});
}

// The tab parts a name from its description in the module's library: a
// caller's name or description with a tab would be stored and come back cut
// at it (a name "A\tB" as the name "A" with the description "B"). Saving
// such a template fails with E_INVALIDARG and one box, and hands nothing to
// the module; a line feed is held whole in the entry's own stream.
TEST_F(TemplateTest, SavingANameOrDescriptionWithATabFailsAndStoresNothing) {
  const struct {
    const char* name;
    const char16_t* template_;
    const char16_t* description;
    const char* box;   // the refusal, or null when saved
    const char* text;  // the entry handed over when saved
  } cases[] = {
      {"a tab in the description", u"Line 3", u"Long\tline", "Error|A template description cannot hold a tab.",
       nullptr},
      {"a tab in the name", u"Line 2\tBasic", u"Other", "Error|A template name cannot hold a tab.", nullptr},
      {"a tab in both", u"A\tB", u"C\tD", "Error|A template name cannot hold a tab.", nullptr},
      {"a line feed in the description", u"Line 3", u"Two\nlines", nullptr, "Line 3\tTwo\nlines\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    Script().receivedContains.clear();
    Script().received.clear();
    Journal().clear();
    if (c.box) automation::AnswerMessageBox(IDOK);
    const HRESULT hr = Session().Template(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(c.template_).Get(),
                                          Bstr(c.description).Get(), 0);
    if (c.box) {
      EXPECT_EQ(hr, E_INVALIDARG);
      EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
      EXPECT_FALSE(SetDataCalled()) << "nothing is stored";
      EXPECT_TRUE(Script().received.empty());
    } else {
      EXPECT_EQ(hr, 1);
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(Script().receivedContains, "-1\n");
      EXPECT_EQ(Script().received["-1"], c.text);
    }
  }
}

}  // namespace
