// The print server's dialogs on their own: snapshots in English and German,
// and the header and footer editing (limits, the change flag, the bitmap
// line of the layout, the eleven environment keys).
#include <filesystem>
#include <vector>

#include "inkwell/HeaderFooterDlg.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/PrintDialogs.h"
#include "object_fixture.h"
#include "platform/profile/profile.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using inktest::ObjectTest;
namespace automation = tqv::ui::automation;

// Read through ANSI calls, at most 255 characters, so German labels come back in the ANSI code
// page.
std::string Text(HWND dlg, int id) {
  char text[256] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}
std::string Caption(HWND dlg) {
  char text[256] = {};
  GetWindowTextA(dlg, text, sizeof text);
  return text;
}

// The snapshots go beside the test programs, for a person to look at.
std::filesystem::path SnapshotPath(const std::string& name) {
  auto dir = tqv::testing::BuildBin().parent_path() / "tests" / "snapshots";
  // The folder is made if needed, so the first snapshot of a new build finds it.
  std::filesystem::create_directories(dir);
  return dir / name;
}

// Dialog tests with a real text server: Connect loads the text database in one language and fills
// both text tables, Equip hands them to a dialog before DoModal, and the checks run inside the
// modal loop from automation callbacks.
class DialogTest : public ObjectTest {
 protected:
  // The text server and tables the print object hands its dialogs.
  void Connect(const char* language) {
    // PutVoid fills texts_, so a second Connect needs texts_ set to nullptr first, as the snapshot
    // test does for each language.
    ASSERT_EQ(CoCreateInstance(CLSID_LanguageServer, nullptr, CLSCTX_LOCAL_SERVER, IID_ILanguageServer,
                               texts_.PutVoid()),
              S_OK);
    ASSERT_EQ(texts_->OpenTextDatabase(tqv::com::Bstr::FromAnsi((inktest::BuiltShare() / "Resource" / "QmtTexts.db").string())),
              S_OK);
    texts_->SetLanguage(tqv::com::Bstr::FromAnsi(language));
    FillPrintDialogTexts(printTexts_);
    FillHeaderDialogTexts(headerTexts_);
  }
  template <class Dialog>
  void Equip(Dialog& d) {
    d.SetLanguageServer(texts_.Get());
    d.SetTextTables(&printTexts_, &headerTexts_);
  }
  void Snapshot(HWND dlg, const std::string& name) {
    const auto path = SnapshotPath(name);
    ASSERT_TRUE(tqv::ui::SaveWindowPng(dlg, path.string()));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
  }
  // Each check box of the row shows its label whole, as drawn with the
  // dialog's font beside the box, without reaching into the next one.
  void ExpectRowLabelsFit(HWND dlg, const std::vector<int>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      HWND box = GetDlgItem(dlg, ids[i]);
      ASSERT_TRUE(box);
      RECT r;
      GetWindowRect(box, &r);
      HDC dc = GetDC(box);
      // The box's own font is selected so the label is measured as drawn, not in the device
      // context's default font.
      if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0))) SelectObject(dc, font);
      const std::string label = Text(dlg, ids[i]);
      // Screen coordinates: box left plus 18 plus the drawn width, so a box at 100 with a 60-pixel
      // label ends at 178.
      const int textRight = r.left + kCheckBoxTextLeft + tqv::gdi::DrawnTextExtent(dc, label);
      ReleaseDC(box, dc);
      SCOPED_TRACE(label);
      EXPECT_LE(textRight, r.right);
      if (i + 1 < ids.size()) {
        RECT next;
        GetWindowRect(GetDlgItem(dlg, ids[i + 1]), &next);
        // The ids run left to right, so each label must also end before the next box begins.
        EXPECT_LE(textRight, next.left);
      }
    }
  }
  static constexpr int kCheckBoxTextLeft = 18;  // the toolkit's box and gap before the label
  // The printer's details (status, type, where, comment) are shown whole on their one line.
  void ExpectPrinterDetailsFit(HWND dlg) {
    for (int id : {1099, 1098, 1101, 1100}) {
      HWND field = GetDlgItem(dlg, id);
      ASSERT_TRUE(field);
      RECT c;
      GetClientRect(field, &c);
      HDC dc = GetDC(field);
      if (HFONT font = reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0))) SelectObject(dc, font);
      const std::string text = Text(dlg, id);
      RECT laid{0, 0, 0, 0};  // as the field lays its line out
      // DT_CALCRECT widens the empty rectangle to the line's extent, so laid.right is its width;
      // DT_NOPREFIX keeps an ampersand in the measured text.
      DrawTextA(dc, text.c_str(), -1, &laid, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      const int width = laid.right;
      ReleaseDC(field, dc);
      SCOPED_TRACE(text);
      // An empty detail would pass the width check, so it fails on its own.
      EXPECT_FALSE(text.empty());
      EXPECT_LE(width, c.right);
    }
  }
  void TearDown() override {
    // The server reference is let go before the base teardown runs.
    texts_ = nullptr;
    ObjectTest::TearDown();
  }
  ComPtr<ILanguageServer> texts_;
  DialogTextTable printTexts_{}, headerTexts_{};
};

TEST_F(DialogTest, SnapshotsInEnglishAndGerman) {
  // The print dialogs get a printer to list and to show details of.
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  const struct {
    const char* language;
    const char* printCaption;
    const char* group3;
    const char* terminal;
    const char* headerCaption;
    const char* company;
  } cases[] = {{"en", "Print", "Setting Group 3", "Terminal values", "Header/ Footer information", "&Company name (Max 24 ch):"},
               {"de", "Drucken", "Parametersatz 3", "Gerätewerte", "Kopf-/Fußzeileninformation", "&Firmenname (max. 24 Z.):"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    texts_ = nullptr;
    Connect(c.language);
    // The expected texts are UTF-8 in the source while the dialogs are read through ANSI calls;
    // the English ones pass unchanged.
    const std::string group3 = tqv::text::Utf8ToAnsi(c.group3), terminal = tqv::text::Utf8ToAnsi(c.terminal);
    const std::string headerCaption = tqv::text::Utf8ToAnsi(c.headerCaption);
    CQmtPrintDialog print(false, 0x140009, nullptr);
    Equip(print);
    // Set up before DoModal, which blocks until the callback's Cancel click closes the dialog.
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(Caption(dlg), c.printCaption);
      EXPECT_EQ(Text(dlg, 207), group3);
      EXPECT_EQ(Text(dlg, 245), terminal);
      ExpectRowLabelsFit(dlg, {201, 205, 207, 208});
      ExpectPrinterDetailsFit(dlg);
      Snapshot(dlg, std::string("inkwell-1538-") + c.language + ".png");
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_EQ(print.DoModal(), IDCANCEL);

    CPrintSetupDlg setup(nullptr);
    Equip(setup);
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(Caption(dlg), c.printCaption);
      EXPECT_EQ(Text(dlg, 236), group3);
      ExpectRowLabelsFit(dlg, {234, 235, 236, 237});
      Snapshot(dlg, std::string("inkwell-203-") + c.language + ".png");
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_EQ(setup.DoModal(), IDCANCEL);

    CHeaderFooterDlg header(nullptr);
    // The header dialog takes only the header table, through SetTextTable.
    header.SetLanguageServer(texts_.Get());
    header.SetTextTable(&headerTexts_);
    header.m_companyName = "ACME Power";
    header.m_bitmapFile = "C:\\Program Files\\Tqv\\Qmt\\Print\\Logo.bmp";
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(Caption(dlg), headerCaption);
      EXPECT_EQ(Text(dlg, 210), tqv::text::Utf8ToAnsi(c.company));
      EXPECT_EQ(Text(dlg, 234), "ACME Power");
      EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 231)));
      Snapshot(dlg, std::string("inkwell-201-") + c.language + ".png");
      automation::Click(GetDlgItem(dlg, IDCANCEL));
    });
    EXPECT_EQ(header.DoModal(), IDCANCEL);
  }
}

TEST_F(DialogTest, RefusedTextsEmptyTheirLabelsAndOthersKeepTheTemplate) {
  // The empty table makes every GetText fail, while each number asked is still recorded.
  auto refusing = inktest::NewTextServer({});
  CPrintSetupDlg setup(nullptr);
  setup.SetLanguageServer(refusing.Get());
  FillPrintDialogTexts(printTexts_);
  setup.SetTextTables(&printTexts_, &headerTexts_);
  automation::OnNextDialog([&](HWND dlg) {
    // Refused texts leave the caption, a row label and the OK button empty.
    EXPECT_EQ(Caption(dlg), "");
    EXPECT_EQ(Text(dlg, 234), "");
    EXPECT_EQ(Text(dlg, IDOK), "");
    EXPECT_EQ(Text(dlg, 1154), "");  // not in the table
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  setup.DoModal();
  EXPECT_EQ(refusing->asked.front(), 2364);
  EXPECT_EQ(refusing->asked.size(), 1u + 26u);  // caption and every row with a control in 203
}

// Each edit test starts from English texts, two bitmap files, a layout with one BITMAP line and an
// environment file of three keys; m_station differs from the file's STATION_BAY so a test can tell
// which one was used.
class HeaderEditTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Connect("en");
    // The bitmap files hold only the BM signature; the tests use them as paths the dialog accepts.
    Write("C:\\Logo.bmp", "BM");
    Write("C:\\Other.bmp", "BM");
    Write(inktest::kLayoutFile, layout_);
    Write(inktest::kEnvFile, "[ENV_VAR]\r\nCOMP_NAME = ACME\r\nSTATION_BAY = Env station\r\nREPONSIBLE_DEPT = RD\r\n");
    dlg_.SetLanguageServer(texts_.Get());
    dlg_.SetTextTables(&printTexts_, &headerTexts_);
    dlg_.m_station = "Reg station";
  }
  // Tests compare the whole layout file with this text to show it stayed or changed only in its
  // path.
  const std::string layout_ = "[RECT]\r\n1\r\n1 2 3 4 5\r\n[BITMAP]\r\n1\r\n100 100 900 300 C:\\Logo.bmp\r\n[SOURCE]\r\n1 2 3 4\r\n";
  CQmtPrintDialog dlg_{false, 0x140009, nullptr};
};

TEST_F(HeaderEditTest, OkWithoutTypingChangesNothing) {
  // Set to 1 first, so the reset to 0 shows that OK without typing counts as no change.
  dlg_.m_headerChanged = 1;
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(Text(dlg, 234), "ACME");
    EXPECT_EQ(Text(dlg, 270), "Reg station");  // the client's station, not the file's
    EXPECT_EQ(Text(dlg, 279), "C:\\Logo.bmp");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 0);
  EXPECT_EQ(Read(inktest::kLayoutFile), layout_);
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "STATION_BAY"), "Env station");
  // Cancel keeps the flag as it was.
  dlg_.m_headerChanged = 1;
  automation::OnNextDialog([](HWND dlg) {
    // A keystroke before Cancel writes nothing: COMP_NAME still reads ACME.
    automation::TypeText(GetDlgItem(dlg, 234), "x");
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 1);
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "COMP_NAME"), "ACME");
}

TEST_F(HeaderEditTest, TypingAndDeletingACharacterWritesAllElevenKeys) {
  automation::OnNextDialog([](HWND dlg) {
    // Typing and deleting a character leaves the text as it was yet counts as a change: the flag
    // goes to 1 and all eleven keys are written.
    automation::TypeText(GetDlgItem(dlg, 278), "x");
    automation::PressKey(GetDlgItem(dlg, 278), VK_BACK);
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 1);
  const std::string env = Read(inktest::kEnvFile);
  for (const char* key : {"COMP_NAME", "APPROVED_BY", "CUSTOMER", "CUSTOMER_REF", "DOCUMENT", "DOCUMENT_NO", "HEADER",
                          "LANGUAGE", "PREPARED_BY", "REVISION", "STATION_BAY"})
    EXPECT_NE(env.find(std::string("\n") + key), std::string::npos) << key << "\n" << env;
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "STATION_BAY"), "Reg station");
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "COMP_NAME"), "ACME");
  EXPECT_EQ(Read(inktest::kLayoutFile), layout_);  // the same bitmap line: the file stays as it was
}

TEST_F(HeaderEditTest, AChangeWritesElevenKeysAndTheBitmapLineOnly) {
  automation::OnNextDialog([](HWND dlg) {
    // The limits: a station of 60 characters is taken whole (the field takes
    // 70), a company name stops at 24.
    SetDlgItemTextA(dlg, 270, "");
    // Fields are emptied first so only what is typed counts: 60 of 60 characters stay, 24 of 30.
    automation::TypeText(GetDlgItem(dlg, 270), std::string(60, 's'));
    SetDlgItemTextA(dlg, 234, "");
    automation::TypeText(GetDlgItem(dlg, 234), std::string(30, 'c'));
    // A pattern finds files, but it is no file the page could show.
    SetDlgItemTextA(dlg, 279, "C:\\*.bmp");
    automation::Click(GetDlgItem(dlg, IDOK));
    // The pattern is refused with a warning and the dialog stays open for the path to be mended.
    EXPECT_TRUE(IsWindow(dlg));
    SetDlgItemTextA(dlg, 279, "C:\\Other.bmp");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  // Answered ahead, since EditHeaderFooter blocks until both the warning and the dialog are
  // closed.
  automation::AnswerMessageBox(IDOK);
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 1);
  ASSERT_EQ(automation::Transcript().size(), 2u);
  EXPECT_EQ(automation::Transcript()[1].text, "The bitmap file was not found.");
  EXPECT_EQ(automation::DescribeMessageBoxType(automation::Transcript()[1].type), "OK, Warning");
  std::string expected = layout_;
  // 11 is the length of C:\Logo.bmp; the four numbers of the line stay.
  expected.replace(expected.find("C:\\Logo.bmp"), 11, "C:\\Other.bmp");
  EXPECT_EQ(Read(inktest::kLayoutFile), expected);
  for (const char* key : {"COMP_NAME", "APPROVED_BY", "CUSTOMER", "CUSTOMER_REF", "DOCUMENT", "DOCUMENT_NO", "HEADER",
                          "LANGUAGE", "PREPARED_BY", "REVISION", "STATION_BAY"}) {
    char value[128] = {};
    // The default tells an absent key from one written with an empty value.
    GetPrivateProfileStringA("ENV_VAR", key, "<missing>", value, sizeof value, inktest::kEnvFile);
    EXPECT_NE(std::string(value), "<missing>") << key;
  }
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "COMP_NAME"), std::string(24, 'c'));
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "STATION_BAY"), std::string(60, 's'));
  EXPECT_EQ(ReadEnvValue(inktest::kEnvFile, "REPONSIBLE_DEPT"), "RD");  // the dialog has no field for it
}

TEST_F(HeaderEditTest, AnEmptyBitmapFieldLeavesTheNumbersAndABlank) {
  automation::OnNextDialog([](HWND dlg) {
    SetDlgItemTextA(dlg, 279, "");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_NE(Read(inktest::kLayoutFile).find("\r\n100 100 900 300 \r\n[SOURCE]"), std::string::npos);
}

TEST_F(HeaderEditTest, WithoutPathsTheDialogIsNotShown) {
  CReg base;
  ASSERT_EQ(base.Open(kQmtBaseKey), 0);
  // Without PagelayoutPath, EditHeaderFooter shows the registry message, answered ahead, instead
  // of the dialog, and leaves the flag at 1.
  base.DeleteValue("PagelayoutPath");
  automation::AnswerMessageBox(IDOK);
  dlg_.m_headerChanged = 1;
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 1);
  ASSERT_EQ(automation::Transcript().size(), 1u);
  EXPECT_EQ(automation::Transcript()[0].text, "The print settings could not be read from the registry.");
}

TEST_F(HeaderEditTest, ALayoutWithoutBitmapSectionIsNotWritten) {
  const std::string plain = "[RECT]\r\n1\r\n1 2 3 4 5\r\n";
  Write(inktest::kLayoutFile, plain);
  automation::OnNextDialog([](HWND dlg) {
    // With no BITMAP section the path starts empty, and a typed path has no line to go to: the
    // flag is set yet the layout stays.
    EXPECT_EQ(Text(dlg, 279), "");
    SetDlgItemTextA(dlg, 279, "C:\\Other.bmp");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  dlg_.EditHeaderFooter(nullptr);
  EXPECT_EQ(dlg_.m_headerChanged, 1);
  EXPECT_EQ(Read(inktest::kLayoutFile), plain);
}

}  // namespace
