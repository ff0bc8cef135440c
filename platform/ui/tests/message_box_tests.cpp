// Message boxes, pop-up menus and common dialogs answered by the script.
#include <filesystem>

#include "platform/fs/files.h"
#include "platform/profile/profile.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::testing::UiTest;

// Two answers are queued before either box shows, and they are used in order. IDNO goes to the
// Yes/No/Cancel box and IDRETRY to the Retry/Cancel box. The transcript then holds one entry per
// box in call order, keeping the raw type flags that DescribeMessageBoxType turns into words.
TEST_F(UiTest, MessageBoxReturnsTheScriptedButtonAndIsRecorded) {
  automation::AnswerMessageBox(IDNO);
  automation::AnswerMessageBox(IDRETRY);
  int r = MessageBoxA(nullptr, "Save the changed settings?", "Zentrix - Disturbance Evaluator",
                      MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SYSTEMMODAL);
  // Default button 2 of a Yes/No/Cancel box is also No, so the return value alone cannot tell a
  // scripted answer from the policy's fallback. The expected flag checked below is what proves the
  // queued IDNO was used.
  EXPECT_EQ(r, IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Printer not ready", "Print", MB_RETRYCANCEL | MB_ICONEXCLAMATION), IDRETRY);
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].kind, "MessageBox");
  EXPECT_EQ(shown[0].caption, "Zentrix - Disturbance Evaluator");
  EXPECT_EQ(shown[0].text, "Save the changed settings?");
  EXPECT_EQ(shown[0].answer, IDNO);
  EXPECT_TRUE(shown[0].expected);
  EXPECT_EQ(automation::DescribeMessageBoxType(shown[0].type),
            "YesNoCancel, Question, default button 2, system modal");
  // MB_ICONEXCLAMATION is described as "Warning". The zero parts of the flags, default button 1
  // and no system modality, add nothing to the text.
  EXPECT_EQ(automation::DescribeMessageBoxType(shown[1].type), "RetryCancel, Warning");
}

// Faults are not raised at the box. They are collected and handed back by End in the order they
// arose, with the leftover answer last. Begin is called after End so the test goes on under a
// fresh script before the log is read.
TEST_F(UiTest, UnexpectedOrImpossibleAnswersFailTheScript) {
  // No answer queued: the policy presses the default button, and it is reported.
  EXPECT_EQ(MessageBoxA(nullptr, "Overwrite?", "Q", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // An answer the box does not offer.
  automation::AnswerMessageBox(IDRETRY);
  // An MB_OK box cannot return IDRETRY, so it returns IDOK, its only button, and the mismatch is
  // reported with the box's text "Done".
  EXPECT_EQ(MessageBoxA(nullptr, "Done", "Info", MB_OK), IDOK);
  // An answer never used.
  automation::AnswerMessageBox(IDOK);
  auto problems = automation::End();
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_NE(problems[0].find("Overwrite?"), std::string::npos);
  EXPECT_NE(problems[1].find("Done"), std::string::npos);
  // The IDOK queued after the last box is never taken, and End reports it as unused.
  EXPECT_NE(problems[2].find("unused"), std::string::npos);
  automation::Begin();
  // The policy is logged in the temporary folder.
  std::string log;
  // The policy's log names the unanswered box by its text in double quotes, as the search below
  // expects.
  EXPECT_TRUE(tqv::fs::ReadFileBytes("C:\\Temp\\ui-answers.log", log));
  EXPECT_NE(log.find("\"Overwrite?\""), std::string::npos);
}

// With no display and no queued answers, every common dialog returns FALSE at once, as a cancel.
// CommDlgExtendedError stays 0, and the caller's file name and color are left untouched. The
// installed printer makes the print and page-setup calls fail for lack of an answer rather than
// for lack of a printer, which would give PDERR_NODEFAULTPRN as the print test below shows. Each
// of the five calls counts as one unexpected dialog, and none is recorded as a "Dialog" entry.
TEST_F(UiTest, WithoutADisplayUnansweredCommonDialogsAreCancelledAtOnce) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  char file[MAX_PATH] = "kept.txt";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  PRINTDLGA pd;
  PAGESETUPDLGA psd;
  CHOOSECOLORA cc;
  cc.rgbResult = RGB(1, 2, 3);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // The same structure is passed again, so the save dialog sees the name the open dialog left
  // unchanged.
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_FALSE(PrintDlgA(&pd));
  EXPECT_FALSE(PageSetupDlgA(&psd));
  EXPECT_FALSE(ChooseColorA(&cc));
  // A code of 0 after all five calls means each one was cancelled, not failed.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "kept.txt");
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  EXPECT_EQ(pd.hDevMode, nullptr);
  // Each is reported as unexpected, none as a dialog shown.
  auto problems = automation::End();
  EXPECT_EQ(problems.size(), 5u);
  for (const auto& s : automation::Transcript()) EXPECT_NE(s.kind, "Dialog");
  automation::Begin();
}

// Two open answers are queued: an existing path, then an empty string that makes the next open
// dialog return FALSE as a cancel. On success the dialog fills lpstrFile with the full path and
// lpstrFileTitle with the bare name. It also sets offsets into lpstrFile: for ".../in.cfg", file +
// nFileOffset is "in.cfg" and file + nFileExtension is "cfg", the part after the dot.
TEST_F(UiTest, FileDialogsAreAnswered) {
  std::string existing = (machine_.root() / "in.cfg").string();
  // The file must exist, because OFN_FILEMUSTEXIST only accepts an answer naming a real file.
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(existing, "x"));
  automation::AnswerOpenFile(existing);
  automation::AnswerOpenFile("");
  char file[MAX_PATH] = "";
  char title[64] = "";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof(title);
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(file), existing);
  EXPECT_STREQ(title, "in.cfg");
  EXPECT_STREQ(file + ofn.nFileOffset, "in.cfg");
  EXPECT_STREQ(file + ofn.nFileExtension, "cfg");
  EXPECT_FALSE(GetOpenFileNameA(&ofn));  // cancelled
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // Saving over an existing file asks first.
  automation::AnswerSaveFile((machine_.root() / "in").string());
  automation::AnswerMessageBox(IDNO);
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.lpstrDefExt = "cfg";
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  auto shown = automation::Transcript();
  // The overwrite question is the fourth entry, after the three file dialogs, the cancelled one
  // included.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3].kind, "MessageBox");
  EXPECT_NE(shown[3].text.find("in.cfg already exists."), std::string::npos);
}

// With PD_RETURNDC, PrintDlgA creates a device context for the chosen printer. The scripted two
// copies appear as nCopies 2, and landscape shows as a page wider in HORZRES than it is tall in
// VERTRES.
TEST_F(UiTest, PrintDialogGivesAPrinterContext) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  automation::PrintAnswer answer;
  answer.copies = 2;
  answer.landscape = true;
  automation::AnswerPrintDialog(answer);
  PRINTDLGA pd;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
  ASSERT_TRUE(PrintDlgA(&pd));
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_GT(GetDeviceCaps(pd.hDC, HORZRES), GetDeviceCaps(pd.hDC, VERTRES));
  EXPECT_EQ(tqv::ui::testing::ChosenDeviceThenFree(pd), "Laser");
  // Without printers the dialog reports it and shows nothing.
  WriteProfileStringA("devices", nullptr, nullptr);
  WriteProfileStringA("windows", "device", nullptr);
  PRINTDLGA none;
  EXPECT_FALSE(PrintDlgA(&none));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
}

// The hook returns TRUE only for the check box's WM_COMMAND, so the dialog's own handling is
// skipped for that one message. Everything else returns FALSE.
UINT_PTR PrintHook(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  // The program's own check box: print to file turns the printer list off.
  if (msg == WM_COMMAND && LOWORD(wParam) == 219) {
    // 219 is the "Print to &file" check box and 1139 the printer combo box in the template
    // registered by the next test.
    BOOL toFile = IsDlgButtonChecked(dlg, 219) == BST_CHECKED;
    EnableWindow(GetDlgItem(dlg, 1139), !toFile);
    return TRUE;
  }
  return FALSE;
}

// The program's template, registered under integer resource 1538, replaces the standard print
// dialog. The toolkit still fills combo box 1139 with both installed printers, selects the default
// "Laser", and focuses it. Clicking 219 twice runs PrintHook, which disables the list and then
// enables it again. Choosing "Plotter" and then OK makes it the returned device.
TEST_F(UiTest, PrintDialogWithTheProgramsOwnTemplate) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  ASSERT_TRUE(tqv::print::InstallPrinter("Plotter", "PLOT", "COM2:", false));
  DialogTemplate t;
  t.caption = "Print";
  t.cx = 200;
  t.cy = 120;
  // Every item sits at 0,0 with the same size, because the script finds controls by id, not by
  // position.
  auto item = [](const char* cls, const char* text, int id, DWORD style) {
    return MakeDialogItem(cls, text, id, style, 0, 0, 80, 12);
  };
  t.items = {item("ComboBox", "", 1139, CBS_DROPDOWNLIST | WS_TABSTOP), item("Edit", "", 1154, WS_BORDER),
             item("Button", "Print to &file", 219, BS_AUTOCHECKBOX), item("Button", "OK", IDOK, BS_DEFPUSHBUTTON),
             item("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON)};
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(1538), t);
  // The callback runs once the dialog is up and acts as the person at the keyboard.
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(automation::Describe(GetDlgItem(dlg, 1139)), "ComboBox#1139 text=\"Laser\" items=2 cursel=0 focused");
    automation::Click(GetDlgItem(dlg, 219));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1139)));
    automation::Click(GetDlgItem(dlg, 219));
    EXPECT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, 1139), "Plotter"));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  PRINTDLGA pd;
  pd.Flags = PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTHOOK | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE;
  pd.lpPrintTemplateName = MAKEINTRESOURCEA(1538);
  pd.lpfnPrintHook = PrintHook;
  ASSERT_TRUE(PrintDlgA(&pd));
  EXPECT_EQ(tqv::ui::testing::ChosenDeviceThenFree(pd), "Plotter");
}

// The template's All (1056) and Selection (1057) radio buttons mirror PD_SELECTION both ways. On
// the way in, the flag picks which radio is checked; on the way out, the checked radio sets or
// clears the flag.
TEST_F(UiTest, PrintDialogTemplateShowsAndTakesThePrintRange) {
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  DialogTemplate t;
  t.caption = "Print";
  t.items = {MakeDialogItem("ComboBox", "", 1139, CBS_DROPDOWNLIST, 0, 0, 80, 12),
             MakeDialogItem("Button", "&All", 1056, BS_AUTORADIOBUTTON | WS_GROUP, 0, 20, 40, 12),
             MakeDialogItem("Button", "&Selection", 1057, BS_AUTORADIOBUTTON, 40, 20, 40, 12),
             MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON, 0, 40, 40, 12)};
  tqv::ui::RegisterDialogTemplate("RangeTemplate", t);
  // Each case gives the input flags, the radio expected to be checked, a radio to click (0 for
  // none), and the PD_SELECTION bit expected back. Example: PD_SELECTION in checks 1057; clicking
  // 1056 then returns 0.
  const struct {
    DWORD flags;
    int shown;
    int click;
    DWORD result;
  } cases[] = {{PD_SELECTION, 1057, 1056, 0}, {0, 1056, 1057, PD_SELECTION}, {PD_SELECTION, 1057, 0, PD_SELECTION}};
  for (const auto& c : cases) {
    // The lambda captures c by reference. It runs inside this iteration's PrintDlgA, so c still
    // refers to the current case.
    automation::OnNextDialog([&](HWND dlg) {
      EXPECT_EQ(IsDlgButtonChecked(dlg, c.shown), BST_CHECKED);
      if (c.click) automation::Click(GetDlgItem(dlg, c.click));
      automation::Click(GetDlgItem(dlg, IDOK));
    });
    PRINTDLGA pd;
    pd.Flags = PD_ENABLEPRINTTEMPLATE | PD_NOPAGENUMS | c.flags;
    pd.lpPrintTemplateName = "RangeTemplate";
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.Flags & PD_SELECTION, c.result) << c.flags;
    // Each successful PrintDlgA hands back hDevMode and hDevNames, which are freed before the next
    // case.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
  }
  automation::OnNextDialog([](HWND dlg) {
    // PD_NOSELECTION leaves the Selection radio disabled.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1057)));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  PRINTDLGA none;
  none.Flags = PD_ENABLEPRINTTEMPLATE | PD_NOSELECTION;
  none.lpPrintTemplateName = "RangeTemplate";
  ASSERT_TRUE(PrintDlgA(&none));
  GlobalFree(none.hDevMode);
  GlobalFree(none.hDevNames);
}

TEST_F(UiTest, ColorAndPageSetupAndPopupMenus) {
  // AnswerColor(true, …) confirms the color dialog with that color.
  automation::AnswerColor(true, RGB(1, 2, 3));
  CHOOSECOLORA cc;
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  ASSERT_TRUE(tqv::print::InstallPrinter("Laser", "HPPCL", "LPT1:", true));
  automation::AnswerPageSetup(true);
  PAGESETUPDLGA psd;
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS;
  ASSERT_TRUE(PageSetupDlgA(&psd));
  // PSD_INHUNDREDTHSOFMILLIMETERS reports the paper size in 0.01 mm. A4 is 210 mm wide, which at
  // 300 dpi is 2480 pixels. Converted back, 2480 × 2540 / 300 gives about 20997, inside the
  // tolerance of 5.
  EXPECT_NEAR(psd.ptPaperSize.x, 21000, 5);  // A4 through 300 dpi
  // Either handle may come back null, so each is freed only when it is set.
  if (psd.hDevMode) GlobalFree(psd.hDevMode);
  if (psd.hDevNames) GlobalFree(psd.hDevNames);

  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 10, "&Copy");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 11, "&Delete");
  // With TPM_RETURNCMD the chosen command id is returned, here 10 for Copy.
  automation::AnswerPopupMenu(10);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, nullptr, nullptr), 10);
  // An answer of 0 dismisses the menu without a choice, and TrackPopupMenu returns 0.
  automation::AnswerPopupMenu(0);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 5, 0, nullptr, nullptr), 0);
  DestroyMenu(menu);
}

}  // namespace
