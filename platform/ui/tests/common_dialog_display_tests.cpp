// The common dialogs on a real X11 display (an Xvfb of the test's own):
// with no scripted answer they wait for the person, who answers them with
// xdotool's keys and clicks from another thread while the call waits.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/automation.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> out;
  LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[260] = "";
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.push_back(t);
  }
  return out;
}

// The text of the box the dialog puts up over dlg (its caption's), read
// and answered with Enter; false when no box came or it stayed.
bool AnswerTheBox(Person& p, HWND dlg, const char* caption, std::string& text) {
  HWND box = p.WaitForWindow(caption, dlg);
  if (!box) return false;
  HWND label = FindWindowExA(box, nullptr, "Static", nullptr);
  char t[1024] = "";
  if (label) GetWindowTextA(label, t, sizeof t);
  text = t;
  p.Keys(box, {"Return"});
  return tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 10000);
}

class CommonDialogDisplayTest : public tqv::testing::PersonDisplayTest {
 protected:
  void SetUp() override {
    PersonDisplayTest::SetUp();
    if (IsSkipped()) return;
    data_ = machine_.driveC() / "Data";
    std::filesystem::create_directories(data_ / "Sub");
    for (const char* f : {"a.ini", "b.txt", "Sub/c.ini", "Sub/d.txt"}) std::ofstream(data_ / f) << "x";
  }
  std::filesystem::path data_;
};

// A file dialog request that starts in C:\Data and answers into file.
OPENFILENAMEA InData(char (&file)[260], DWORD flags, const char* filter, const char* defaultExtension) {
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = defaultExtension;
  ofn.lpstrInitialDir = "C:\\Data";
  ofn.Flags = flags;
  return ofn;
}

TEST_F(CommonDialogDisplayTest, OpenFileListsFoldersAndFilteredFilesAndTakesATypedName) {
  std::vector<std::string> top, sub;
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Open fault data");
    if (!dlg) return;
    HWND list = GetDlgItem(dlg, 1120);
    top = ListItems(list);
    // Into the folder by its typed name, then a file by its name without
    // the extension (the default one is added).
    p.Type(dlg, "Sub\n");
    tqv::testing::WaitUntil([&] { return ListItems(list).size() == 2; }, 10000);
    sub = ListItems(list);
    p.Type(dlg, "c\n");
  });
  char file[260] = "";
  OPENFILENAMEA ofn = InData(file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                             "Fault files (*.ini)\0*.ini\0All files\0*.*\0", "ini");
  ofn.lpstrTitle = "Open fault data";
  BOOL ok = GetOpenFileNameA(&ofn);
  person.Join();
  EXPECT_EQ(top, (std::vector<std::string>{"[..]", "[Sub]", "a.ini"}));
  EXPECT_EQ(sub, (std::vector<std::string>{"[..]", "c.ini"}));
  ASSERT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\Data\\Sub\\c.ini");
  EXPECT_EQ(ofn.nFileOffset, 12);
  EXPECT_EQ(ofn.nFileExtension, 14);
}

// The list is reached with Tab from the name field and with the letter of
// "Look in", whose field it is (though the name field comes first).
TEST_F(CommonDialogDisplayTest, TheListIsWalkedWithTheKeyboard) {
  for (const char* toTheList : {"Tab", "alt+i"}) {
    SCOPED_TRACE(toTheList);
    std::vector<std::string> sub;
    Person person([&](Person& p) {
      HWND dlg = p.WaitForWindow("Open");
      if (!dlg) return;
      HWND list = GetDlgItem(dlg, 1120);
      // To the list, down to "[Sub]" and Enter goes into it; down to
      // "c.ini" puts its name into the name field and Enter opens it.
      p.Keys(dlg, {toTheList, "Down", "Down", "Return"});
      tqv::testing::WaitUntil([&] { return ListItems(list).size() == 3; }, 10000);
      sub = ListItems(list);
      p.Keys(dlg, {"Down", "Down", "Return"});
    });
    char file[260] = "";
    OPENFILENAMEA ofn = InData(file, OFN_FILEMUSTEXIST, "All files\0*.*\0", nullptr);
    BOOL ok = GetOpenFileNameA(&ofn);
    person.Join();
    EXPECT_EQ(sub, (std::vector<std::string>{"[..]", "c.ini", "d.txt"}));
    ASSERT_TRUE(ok);
    EXPECT_STREQ(file, "C:\\Data\\Sub\\c.ini");
  }
}

// In the list with nothing selected Home selects the first item and End
// the last; Page Down and Page Up go a page at a time, as far as the ends;
// Enter then opens the file chosen.
TEST_F(CommonDialogDisplayTest, HomeEndAndThePageKeysChooseInTheListFromNothingSelected) {
  for (int i = 0; i < 30; ++i) std::ofstream(data_ / ("log" + std::to_string(100 + i) + ".txt")) << "x";
  struct Case {
    std::vector<std::string> keys;
    int item;  // the item opened: its index, -1 the last
  };
  const std::vector<Case> cases = {
      {{"Tab", "Home", "Down", "Down"}, 2},
      {{"Tab", "End"}, -1},
      {{"Tab", "End", "Home", "Down", "Down", "Down"}, 3},
      {{"Tab", "Next", "Next", "Next", "Next"}, -1},
      {{"Tab", "End", "Prior", "Prior", "Prior", "Prior", "Down", "Down"}, 2},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const std::string& k : c.keys) keys += k + " ";
    SCOPED_TRACE(keys);
    std::string want;
    Person person([&](Person& p) {
      HWND dlg = p.WaitForWindow("Open");
      if (!dlg) return;
      std::vector<std::string> items = ListItems(GetDlgItem(dlg, 1120));
      if (items.size() != 34) return;
      want = "C:\\Data\\" + (c.item < 0 ? items.back() : items[static_cast<size_t>(c.item)]);
      std::vector<std::string> all = c.keys;
      all.push_back("Return");
      p.Keys(dlg, all);
      // Still open: Enter did not open a file; the dialog is cancelled.
      if (!tqv::testing::WaitUntil([&] { return !IsWindow(dlg); }, 10000)) p.Keys(dlg, {"Escape"});
    });
    char file[260] = "";
    OPENFILENAMEA ofn = InData(file, OFN_FILEMUSTEXIST, "All files\0*.*\0", nullptr);
    GetOpenFileNameA(&ofn);
    person.Join();
    EXPECT_EQ(std::string(file), want);
  }
}

// The labels' letters lead to the field after each label: "File name",
// "Drives" (where an "x" picks no drive) and "Files of type", whose Down
// picks the second filter; the name typed first is the one opened.
TEST_F(CommonDialogDisplayTest, TheLabelsLettersLeadToTheFieldsAfterThem) {
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Open");
    if (!dlg) return;
    p.Keys(dlg, {"alt+n"});
    p.Type(dlg, "b.txt");
    p.Keys(dlg, {"alt+v"});
    p.Type(dlg, "x");
    p.Keys(dlg, {"alt+t", "Down", "Return"});
  });
  char file[260] = "";
  // Any name is taken, so a wrong one ends the dialog as well.
  OPENFILENAMEA ofn = InData(file, 0, "Fault files (*.ini)\0*.ini\0Texts (*.txt)\0*.txt\0", nullptr);
  BOOL ok = GetOpenFileNameA(&ofn);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\Data\\b.txt");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
}

TEST_F(CommonDialogDisplayTest, OpenFileRefusesAMissingFileAndCancelAnswersCancelled) {
  std::atomic<bool> complained{false};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Open");
    if (!dlg) return;
    p.Type(dlg, "missing.ini\n");
    HWND box = p.WaitForWindow("Open", dlg);
    if (!box) return;
    complained = true;
    p.Keys(box, {"Return"});
    tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 10000);
    p.Keys(dlg, {"Escape"});
  });
  char file[260] = "";
  OPENFILENAMEA ofn = InData(file, OFN_FILEMUSTEXIST, nullptr, nullptr);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  person.Join();
  EXPECT_TRUE(complained.load());
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "");
}

TEST_F(CommonDialogDisplayTest, SaveFileAddsTheExtensionAndAsksBeforeReplacing) {
  std::atomic<int> questions{0};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Save As");
    if (!dlg) return;
    // b.txt is there: No keeps the dialog open, a new name closes it.
    p.Type(dlg, "b\n");
    HWND box = p.WaitForWindow("Save As", dlg);
    if (!box) return;
    ++questions;
    p.Keys(box, {"Tab", "Return"});
    tqv::testing::WaitUntil([&] { return !IsWindow(box); }, 10000);
    p.Keys(dlg, {"End", "BackSpace"});
    p.Type(dlg, "report\n");
  });
  char file[260] = "";
  OPENFILENAMEA ofn = InData(file, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "txt (*.txt)\0*.txt\0", "txt");
  BOOL ok = GetSaveFileNameA(&ofn);
  person.Join();
  EXPECT_EQ(questions.load(), 1);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(file, "C:\\Data\\report.txt");
}

TEST_F(CommonDialogDisplayTest, SaveFileRefusesAnInvalidNameAndAReadOnlyFile) {
  std::filesystem::permissions(data_ / "b.txt", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  std::vector<std::string> complaints;
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Save As");
    if (!dlg) return;
    for (const char* typed : {"a|b\n", "b\n"}) {
      p.Type(dlg, typed);
      std::string text;
      if (!AnswerTheBox(p, dlg, "Save As", text)) return;
      complaints.push_back(text);
    }
    p.Keys(dlg, {"Escape"});
  });
  char file[260] = "";
  OPENFILENAMEA ofn = InData(file, OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN, nullptr, "txt");
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  person.Join();
  ASSERT_EQ(complaints.size(), 2u);
  EXPECT_EQ(complaints[0], "a|b\nThe file name is not valid.");
  EXPECT_EQ(complaints[1], "b.txt\nThis file is set to read-only.\nTry again with a different file name.");
}

// A file whose full path does not fit the caller's buffer: the dialog says
// so and stays open (closing would hand back nothing, and the caller would
// treat the person's choice as a cancel); a name that fits then closes it.
TEST_F(CommonDialogDisplayTest, APathLongerThanTheCallersBufferIsRefusedWithAWordAndTheDialogStaysOpen) {
  const std::string first(150, 'f'), second(150, 's');
  std::filesystem::create_directories(data_ / first / second);
  std::ofstream(data_ / first / second / "deep.ini") << "x";
  const std::string deepFolder = "C:\\Data\\" + first + "\\" + second;
  struct Case {
    bool save;
    const char* caption;
    const char* typed;
    const char* refused;
  } cases[] = {
      {false, "Open", "deep.ini\n", "deep.ini"},
      {true, "Save As", "new\n", "new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    std::vector<std::string> complaints;
    Person person([&](Person& p) {
      HWND dlg = p.WaitForWindow(c.caption);
      if (!dlg) return;
      p.Type(dlg, c.typed);
      std::string text;
      if (!AnswerTheBox(p, dlg, c.caption, text)) return;
      complaints.push_back(text);
      // The name is selected again: what is typed replaces it.
      p.Type(dlg, "C:\\Data\\a.ini\n");
    });
    char file[260] = "";
    OPENFILENAMEA ofn = InData(file, OFN_HIDEREADONLY, "All (*.*)\0*.*\0", "txt");
    ofn.lpstrInitialDir = deepFolder.c_str();
    const BOOL ok = c.save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    person.Join();
    ASSERT_EQ(complaints.size(), 1u) << "the dialog closed without a word, error " << CommDlgExtendedError();
    EXPECT_EQ(complaints[0],
              std::string(c.refused) + "\nThe path is too long.\nChoose a shorter name or a folder nearer the root.");
    EXPECT_TRUE(ok);
    EXPECT_STREQ(file, "C:\\Data\\a.ini");
  }
}

TEST_F(CommonDialogDisplayTest, PrintListsThePrintersAndTakesCopiesAndThePrinter) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  ASSERT_TRUE(tqv::print::InstallPrinter("Tqv PDF Printer", "winspool", "PDF:", false));
  std::vector<std::string> printers, laser, pdf;
  // What the dialog tells of the printer chosen: status, type, where, comment.
  auto details = [](HWND dlg) {
    std::vector<std::string> out;
    for (int id : {1099, 1098, 1101, 1100}) {
      char t[260] = "";
      GetDlgItemTextA(dlg, id, t, sizeof t);
      out.push_back(t);
    }
    return out;
  };
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Print");
    if (!dlg) return;
    HWND combo = GetDlgItem(dlg, 1139);
    LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      char t[260] = "";
      SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
      printers.push_back(t);
    }
    laser = details(dlg);
    // The printer list has the focus: Down picks the next printer; then
    // two copies, landscape, and Enter.
    p.Keys(dlg, {"Down"});
    tqv::testing::WaitUntil([&] { return details(dlg)[1] == "winspool"; }, 20000);
    pdf = details(dlg);
    p.Click(GetDlgItem(dlg, 1154));
    p.Keys(dlg, {"End", "BackSpace", "2"});
    p.Click(GetDlgItem(dlg, 1066));
    p.Keys(dlg, {"Return"});
  });
  PRINTDLGA pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
  BOOL ok = PrintDlgA(&pd);
  person.Join();
  EXPECT_EQ(printers, (std::vector<std::string>{"Laser", "Tqv PDF Printer"}));
  const std::string comment = "PDF files in " + tqv::print::SpoolDir();
  EXPECT_EQ(laser, (std::vector<std::string>{"Ready", "HPPCL", "LPT1:", comment}));
  EXPECT_EQ(pdf, (std::vector<std::string>{"Ready", "winspool", "PDF:", comment}));
  ASSERT_TRUE(ok);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));
  EXPECT_EQ(tqv::ui::testing::ChosenDeviceThenFree(pd), "Tqv PDF Printer");
}

TEST_F(CommonDialogDisplayTest, PrintTakesAPageRange) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Print");
    if (!dlg) return;
    p.Click(GetDlgItem(dlg, 1058));
    p.Click(GetDlgItem(dlg, 1153));
    p.Keys(dlg, {"End", "BackSpace", "3", "Return"});
  });
  PRINTDLGA pd;
  pd.nMinPage = 1;
  pd.nMaxPage = 9;
  pd.Flags = PD_NOSELECTION;
  BOOL ok = PrintDlgA(&pd);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(pd.Flags & (PD_PAGENUMS | PD_SELECTION), PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 1);
  EXPECT_EQ(pd.nToPage, 3);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

// Page Setup over margins of 20 mm, answered by the person's steps.
BOOL PageSetupOf20mmMargins(PAGESETUPDLGA* psd, const std::function<void(Person&, HWND)>& steps) {
  Person person([&](Person& p) {
    if (HWND dlg = p.WaitForWindow("Page Setup")) steps(p, dlg);
  });
  psd->Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd->rtMargin = RECT{2000, 2000, 2000, 2000};
  BOOL ok = PageSetupDlgA(psd);
  person.Join();
  return ok;
}

TEST_F(CommonDialogDisplayTest, PageSetupTakesMarginsAndOrientation) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  PAGESETUPDLGA psd;
  ASSERT_TRUE(PageSetupOf20mmMargins(&psd, [](Person& p, HWND dlg) {
    p.Click(GetDlgItem(dlg, 1057));  // landscape
    p.Click(GetDlgItem(dlg, 1155));  // left margin
    p.Keys(dlg, {"End", "BackSpace", "BackSpace"});
    p.Type(dlg, "12.5\n");
  }));
  EXPECT_EQ(psd.rtMargin.left, 1250);
  EXPECT_EQ(psd.rtMargin.top, 2000);
  EXPECT_GT(psd.ptPaperSize.x, psd.ptPaperSize.y);  // landscape paper
  auto* mode = static_cast<DEVMODEA*>(GlobalLock(psd.hDevMode));
  EXPECT_EQ(mode->dmOrientation, DMORIENT_LANDSCAPE);
  GlobalUnlock(psd.hDevMode);
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

// The labels' letters lead to their margins and select the text, so that
// what the person types replaces it; so does Tab. "L" marks one control
// only (Left), "A" picks Landscape.
TEST_F(CommonDialogDisplayTest, PageSetupsLabelsLeadToTheirMarginsAndTabSelectsTheText) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  PAGESETUPDLGA psd;
  ASSERT_TRUE(PageSetupOf20mmMargins(&psd, [](Person& p, HWND dlg) {
    p.Keys(dlg, {"alt+t"});
    p.Type(dlg, "12");
    p.Keys(dlg, {"alt+b"});
    p.Type(dlg, "13");
    p.Keys(dlg, {"alt+l"});
    p.Type(dlg, "11");
    p.Keys(dlg, {"Tab"});
    p.Type(dlg, "14");
    p.Keys(dlg, {"alt+a", "Return"});
  }));
  EXPECT_EQ(psd.rtMargin.left, 1100);
  EXPECT_EQ(psd.rtMargin.top, 1200);
  EXPECT_EQ(psd.rtMargin.right, 1400);
  EXPECT_EQ(psd.rtMargin.bottom, 1300);
  EXPECT_GT(psd.ptPaperSize.x, psd.ptPaperSize.y) << "Alt+A picks Landscape";
  GlobalFree(psd.hDevMode);
  GlobalFree(psd.hDevNames);
}

TEST_F(CommonDialogDisplayTest, ColorTakesACellOfTheGridAndKeepsACustomColour) {
  COLORREF custom[16] = {};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Color");
    if (!dlg) return;
    p.Click(GetDlgItem(dlg, 720 + 8));  // the second row's first cell: red
    p.Click(GetDlgItem(dlg, 712));      // add to custom colours
    p.Click(GetDlgItem(dlg, IDOK));
  });
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(0, 0, 255);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  BOOL ok = ChooseColorA(&cc);
  person.Join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(cc.rgbResult, RGB(255, 0, 0));
  EXPECT_EQ(custom[0], RGB(255, 0, 0));
}

// Green typed into its field, reached by a click (the old text deleted
// by hand) or by the label's letter (which selects the old text: the
// letter leads to the field, not to the first swatch).
TEST_F(CommonDialogDisplayTest, AColourTypedAsRedGreenAndBlue) {
  const struct {
    const char* how;
    bool click;
    std::vector<std::string> keys;
  } cases[] = {
      {"a click", true, {"End", "BackSpace", "BackSpace"}},
      {"Alt+G", false, {"alt+g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Person person([&](Person& p) {
      HWND dlg = p.WaitForWindow("Color");
      if (!dlg) return;
      if (c.click) p.Click(GetDlgItem(dlg, 707));
      p.Keys(dlg, c.keys);
      p.Type(dlg, "200\n");
    });
    CHOOSECOLORA cc;
    cc.rgbResult = RGB(10, 20, 30);
    cc.Flags = CC_RGBINIT;
    BOOL ok = ChooseColorA(&cc);
    person.Join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(cc.rgbResult, RGB(10, 200, 30));
  }
}

TEST_F(CommonDialogDisplayTest, PrintSetupOffersThePrinterAndTheOrientationOnly) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  std::atomic<bool> noCopies{false};
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Print Setup");
    if (!dlg) return;
    noCopies = GetDlgItem(dlg, 1154) == nullptr && GetDlgItem(dlg, 1056) == nullptr;
    p.Click(GetDlgItem(dlg, 1066));  // landscape
    p.Keys(dlg, {"Return"});
  });
  PRINTDLGA pd;
  pd.Flags = PD_PRINTSETUP | PD_RETURNDC;
  BOOL ok = PrintDlgA(&pd);
  person.Join();
  EXPECT_TRUE(noCopies.load());
  ASSERT_TRUE(ok);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

TEST_F(CommonDialogDisplayTest, ScriptedAnswersComeFirstAndShowNothing) {
  tqv::ui::automation::Begin();
  tqv::ui::automation::AnswerOpenFile("C:\\Data\\a.ini");
  tqv::ui::automation::AnswerColor(true, RGB(1, 2, 3));
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  EXPECT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\Data\\a.ini");
  CHOOSECOLORA cc;
  EXPECT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  for (const auto& shown : tqv::ui::automation::Transcript()) EXPECT_NE(shown.kind, "Dialog") << shown.caption;
  EXPECT_TRUE(tqv::ui::automation::End().empty());
}

}  // namespace
