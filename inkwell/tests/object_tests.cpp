// The print object InkwellBase in this process, with scripted dialogs: the
// data exchange, PreparePrinter's dialogs, checks and stored choices, and
// Print on the printer or into the print file.
#include <functional>
#include <utility>

#include "inkwell/HeaderInfo.h"
#include "object_fixture.h"
#include "platform/com/dispatch.h"
#include "platform/profile/profile.h"
#include "platform/testing/planted_names.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using inktest::Format;
using inktest::kEnvFile;
using inktest::ObjectTest;
namespace automation = tqv::ui::automation;

// Each test hands its object a parameter tree and drives PreparePrinter's dialogs through handlers
// registered before the call.
class PrintObjectTest : public ObjectTest {
 protected:
  // Installs one printer named PDF; tests that skip this run with no printer, and PreparePrinter
  // then shows the setup dialog instead of the print dialog.
  void InstallPrinter() { ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true)); }
  // The print dialog: the controls given are clicked, then OK.
  void ScriptPrintDialog(std::vector<int> clicks, const std::string& fileName = "") {
    // The handler runs later, when the dialog opens, so clicks and fileName are captured by value;
    // the file name goes into control 220 only when one is given.
    automation::OnNextDialog([clicks, fileName](HWND dlg) {
      for (int id : clicks) automation::Click(GetDlgItem(dlg, id));
      if (!fileName.empty()) automation::TypeText(GetDlgItem(dlg, 220), fileName);
      automation::Click(GetDlgItem(dlg, IDOK));
    });
  }
};

TEST_F(PrintObjectTest, TheObjectAndItsClass) {
  // Besides these five interfaces, only IPrintObject reports error info, two of the four dispatch
  // members return E_NOTIMPL, and the dispatch ids follow the member order 1 to 4.
  for (const IID& iid : {IID_IUnknown, IID_IPrintObject, IID_IDispatch, IID_ISupportErrorInfo, IID_IDataObject}) {
    ComPtr<IUnknown> p;
    EXPECT_EQ(Object()->QueryInterface(iid, p.PutVoid()), S_OK) << tqv::com::GuidToString(iid);
  }
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(Object()->QueryInterface(IID_ISupportErrorInfo, support.PutVoid()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IPrintObject), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDataObject), S_FALSE);
  EXPECT_EQ(Object()->PrintSetup(), E_NOTIMPL);
  EXPECT_EQ(Object()->SetEnvr(), E_NOTIMPL);
  const struct {
    const char16_t* name;
    DISPID id;
  } members[] = {{u"Print", 1}, {u"PrintSetup", 2}, {u"PreparePrinter", 3}, {u"SetEnvr", 4}};
  for (const auto& m : members) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(m.name)};
    EXPECT_EQ(Object()->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, m.id);
  }
  // Aggregated: the outer object gets the inner unknown.
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_InkwellBase, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.PutVoid()),
            S_OK);
  ComPtr<IUnknown> inner;
  // The test's own object stands in as the outer unknown; with an outer unknown only IID_IUnknown
  // may be asked for.
  EXPECT_EQ(factory->CreateInstance(Object(), IID_IUnknown, inner.PutVoid()), S_OK);
  // The registration.
  const std::string clsid = "SOFTWARE\\Classes\\CLSID\\{D620BAF3-C1A6-11D2-B2DB-0008C7007943}";
  // The class registration: description, apartment threading, ProgID with a CurVer entry, type
  // library and a Programmable key.
  EXPECT_EQ(Reg(clsid.c_str(), ""), "InkwellBase Class");
  EXPECT_EQ(Reg((clsid + "\\InprocServer32").c_str(), "ThreadingModel"), "Apartment");
  EXPECT_EQ(Reg((clsid + "\\ProgID").c_str(), ""), "Inkwell.InkwellBase.1");
  EXPECT_EQ(Reg((clsid + "\\TypeLib").c_str(), ""), "{D620BAE1-C1A6-11D2-B2DB-0008C7007943}");
  EXPECT_TRUE(KeyExists((clsid + "\\Programmable").c_str()));
  EXPECT_EQ(Reg("SOFTWARE\\Classes\\Inkwell.InkwellBase\\CurVer", ""), "Inkwell.InkwellBase.1");
}

// The cases show each refusal: a clipboard format other than 1 gives DV_E_FORMATETC, a medium
// other than a storage gives DV_E_TYMED, and an index other than -1 gives DV_E_LINDEX.
TEST_F(PrintObjectTest, SetDataKeepsAStorageAndRefusesOtherMedia) {
  auto tree = SmallTree();
  FORMATETC f = Format(TYMED_ISTORAGE);
  STGMEDIUM m;
  m.tymed = TYMED_ISTORAGE;
  m.pstg = tree.Get();
  const struct {
    FORMATETC format;
    HRESULT result;
  } cases[] = {{Format(TYMED_ISTORAGE, 2), DV_E_FORMATETC},
               {Format(TYMED_HGLOBAL), DV_E_TYMED},
               {Format(TYMED_ISTREAM), DV_E_TYMED},
               {Format(TYMED_ISTORAGE, 1, 0), DV_E_LINDEX}};
  for (const auto& c : cases) {
    // The tree is handed over again before each refusal, so every case shows that a refused
    // SetData drops what an earlier one kept.
    ASSERT_EQ(Hand(tree.Get()), S_OK);
    FORMATETC bad = c.format;
    EXPECT_EQ(Data()->SetData(&bad, &m, TRUE), c.result);
    // Nothing is kept any more: PreparePrinter touches nothing.
    LONG selection = 0, button = 0;
    // With nothing kept, PreparePrinter fails before any dialog and still sets button to 2; Print
    // fails the same way.
    EXPECT_EQ(Object()->PreparePrinter(1, &selection, &button), E_UNEXPECTED);
    EXPECT_EQ(TakeError(), "No parameter data was handed over by SetData before PreparePrinter.");
    EXPECT_EQ(Object()->Print(), E_UNEXPECTED);
    EXPECT_EQ(button, 2);
  }
  // No refused call created the print settings key.
  EXPECT_FALSE(KeyExists(kPrintSettingsKey));
  EXPECT_EQ(Data()->SetData(&f, &m, FALSE), S_OK);
  EXPECT_EQ(tree->AddRef(), 3u);  // the test's, the kept one, this call's
  tree->Release();
  // None of these calls showed a box or dialog.
  EXPECT_TRUE(automation::Transcript().empty());
}

// GetData answers S_OK with a null storage until a dialog changes the header, while wrong formats
// fail outright.
TEST_F(PrintObjectTest, GetDataGivesHeaderStoragesOnlyAfterAChange) {
  InstallPrinter();
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  HRESULT hr = E_FAIL;
  EXPECT_EQ(Header(&hr).Get(), nullptr);  // before any dialog
  EXPECT_EQ(hr, S_OK);
  for (auto bad : {Format(TYMED_HGLOBAL), Format(TYMED_ISTORAGE, 7), Format(TYMED_ISTORAGE, 1, 2)}) {
    STGMEDIUM m;
    EXPECT_TRUE(FAILED(Data()->GetData(&bad, &m)));
  }
  // The header dialog closed with OK and nothing typed: no change.
  automation::OnNextDialog([](HWND dlg) {
    automation::Click(GetDlgItem(dlg, 222));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  automation::OnNextDialog([](HWND dlg) { automation::Click(GetDlgItem(dlg, IDOK)); });
  ASSERT_EQ(Prepare(), S_OK);
  EXPECT_EQ(Header(&hr).Get(), nullptr);
  EXPECT_EQ(hr, S_OK);

  // Typing and deleting a character is a change, even with the print
  // dialog cancelled: a new storage each time, from the file as it is then.
  automation::OnNextDialog([](HWND dlg) {
    automation::Click(GetDlgItem(dlg, 222));
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  automation::OnNextDialog([](HWND dlg) {
    // The title has the first focus, its text selected: End first.
    automation::PressKey(GetDlgItem(dlg, 215), VK_END);
    automation::TypeText(GetDlgItem(dlg, 215), "x");
    automation::PressKey(GetDlgItem(dlg, 215), VK_BACK);
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  // Cancel in the print dialog still returns S_OK, with button 2 and selection 0.
  LONG selection = -1, button = -1;
  ASSERT_EQ(Prepare(&selection, &button), S_OK);
  EXPECT_EQ(button, 2);
  EXPECT_EQ(selection, 0);
  auto first = Header(nullptr, TYMED_ISTREAM);  // a stream asked for, a storage given
  ASSERT_TRUE(first);
  // The dialog showed the client's station (none here) in place of the file's.
  EXPECT_EQ(inktest::GetText(first.Get(), "PrintInfo"), "ACME\tD-1\tSettings\t\tPB\tAB\tRD\tA\tCust\tCR\tDoc\ten\t");
  WritePrivateProfileStringA("ENV_VAR", "HEADER", "Changed", kEnvFile);
  auto second = Header();
  ASSERT_TRUE(second);
  EXPECT_NE(second.Get(), first.Get());
  // Field 2 of PrintInfo, counting from 0, carries the HEADER value; in the handed tree that field
  // held Settings.
  EXPECT_EQ(GetTabField(inktest::GetText(second.Get(), "PrintInfo"), 2), "Changed");
}

// On first use with a printer, the print dialog opens with the defaults checked below; what OK
// leaves checked is written to the registry and used by Print.
TEST_F(PrintObjectTest, ChoicesAreStoredAndPrintedOnTheDefaultPrinter) {
  InstallPrinter();
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  automation::OnNextDialog([](HWND dlg) {
    // First use: group 1 and both kinds; no file; the file name disabled.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 201), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 207), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 245), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 249), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 219), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1057), BST_CHECKED);  // the selection range
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 220)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1025)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 221)));
    // Print to file swaps the file name for the printer and the copies.
    automation::Click(GetDlgItem(dlg, 219));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 220)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1139)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1154)));
    automation::Click(GetDlgItem(dlg, 219));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 220)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 1139)));
    // Clicking 207 is what sets Set3 to 1 below, and 1056 makes the selection 1.
    automation::Click(GetDlgItem(dlg, 207));
    automation::Click(GetDlgItem(dlg, 1056));  // all
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  LONG selection = -1, button = -1;
  ASSERT_EQ(Prepare(&selection, &button), S_OK) << TakeError();
  EXPECT_EQ(button, 1);
  EXPECT_EQ(selection, 1);
  const struct {
    const char* key;
    const char* name;
    const char* value;
  } stored[] = {{kPrintKey, "Set1", "1"},          {kPrintKey, "Set2", "0"},          {kPrintKey, "Set3", "1"},
                {kPrintKey, "QmtCheck", "1"},      {kPrintKey, "TermCheck", "1"},     {kPrintKey, "DriveName", "WINSPOOL"},
                {kPrintKey, "DeviceName", "PDF"},  {kPrintKey, "PortName", "FILE:"},  {kDevmodeKey, "dmOrientation", "2"},
                {kDevmodeKey, "dmDeviceName", "PDF"}, {kPrintToFileKey, "FileFlag", "0"}};
  for (const auto& s : stored) EXPECT_EQ(Reg(s.key, s.name), s.value) << s.name;
  // A print dialog alone is no header change, so GetData still gives nothing.
  EXPECT_EQ(Header().Get(), nullptr);

  const size_t jobs = tqv::print::FinishedJobs().size();
  // With no print-to-file request, the print goes to the printer as one finished job of one page,
  // spooled.
  ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
  ASSERT_EQ(tqv::print::FinishedJobs().size(), jobs + 1);
  const auto job = tqv::print::FinishedJobs().back();
  EXPECT_EQ(job.printer, "PDF");
  EXPECT_EQ(job.pages, 1);
  EXPECT_NE(job.file.find("SPOOL"), std::string::npos);
}

// An OK with neither value kind checked and print to file on without a name shows both error boxes
// for that one OK, then shows the dialog again with the kinds as they were left and print to file
// cleared.
TEST_F(PrintObjectTest, OkWithoutValueKindOrFileNameAsksAgain) {
  InstallPrinter();
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  ScriptPrintDialog({245, 249, 219});
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([](HWND dlg) {
    // Shown again: the kinds as left, print to file reset.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 245), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 219), BST_UNCHECKED);
    automation::Click(GetDlgItem(dlg, 249));
    automation::Click(GetDlgItem(dlg, 219));
    automation::TypeText(GetDlgItem(dlg, 220), "C:\\Temp\\list.txt");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  LONG button = 0;
  ASSERT_EQ(Prepare(nullptr, &button), S_OK);
  EXPECT_EQ(button, 1);
  EXPECT_EQ(ShownKinds(),
            "Dialog, MessageBox:Please choose QMT values, Terminal values or both., "
            "MessageBox:Please enter a file name for printing to a file., Dialog");
  EXPECT_EQ(automation::DescribeMessageBoxType(automation::Transcript()[1].type), "OK, Error");
  EXPECT_EQ(automation::Transcript()[1].caption, "Error");
  // The stored checks show that 249 sets QmtCheck and 245 sets TermCheck; FileFlag 1 and FileName
  // record the request made in the print dialog.
  EXPECT_EQ(Reg(kPrintToFileKey, "FileFlag"), "1");
  EXPECT_EQ(Reg(kPrintToFileKey, "FileName"), "C:\\Temp\\list.txt");
  EXPECT_EQ(Reg(kPrintKey, "QmtCheck"), "1");
  EXPECT_EQ(Reg(kPrintKey, "TermCheck"), "0");
}

// A print-to-file request is used up by the Print that serves it: FileFlag goes back to 0, and the
// next Print uses the printer.
TEST_F(PrintObjectTest, OnePrintToFileRequestServesOnePrint) {
  InstallPrinter();
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  ScriptPrintDialog({219}, "C:\\Temp\\list.txt");
  ASSERT_EQ(Prepare(), S_OK);
  const size_t jobs = tqv::print::FinishedJobs().size();
  ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
  EXPECT_EQ(Reg(kPrintToFileKey, "FileFlag"), "0");
  const std::string text = Read("C:\\Temp\\list.txt");
  EXPECT_EQ(text.substr(0, 18), "Header:\tSettings\r\n");
  // Each parameter line shows the tool value and then the terminal value through the enumeration,
  // a dash where there is no unit, and the description; Reach shows the first of its four values
  // of each kind.
  EXPECT_NE(text.find("\n\t\tOperation\tOn\tOff\t-\tFunction in operation\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\t\tReach\t5\t1\tOhm\tReach of the zone\t"), std::string::npos) << text;
  // The file print started no printer job.
  EXPECT_EQ(tqv::print::FinishedJobs().size(), jobs);
  tqv::testing::WriteFile(Native("C:\\Temp\\list.txt"), "kept");
  // The request was used up: the second print goes to the printer.
  ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
  EXPECT_EQ(tqv::print::FinishedJobs().size(), jobs + 1);
  EXPECT_EQ(Read("C:\\Temp\\list.txt"), "kept");
}

// With no printer, PreparePrinter shows the setup dialog with the defaults below and an empty file
// name; an OK with no value kind and no name is refused with two boxes, and then the dialog comes
// back.
TEST_F(PrintObjectTest, WithoutPrinterTheSetupDialogPrintsIntoAFile) {
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  automation::OnNextDialog([](HWND dlg) {
    for (int id : {234, 235, 236, 237, 239, 1060}) EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_CHECKED) << id;
    for (int id : {245, 249, 1059}) EXPECT_EQ(IsDlgButtonChecked(dlg, id), BST_UNCHECKED) << id;
    char name[64] = "x";
    GetDlgItemTextA(dlg, 238, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 1139)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 232)));
    automation::Click(GetDlgItem(dlg, IDOK));  // nothing chosen yet
  });
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([](HWND dlg) {
    automation::Click(GetDlgItem(dlg, 245));
    automation::Click(GetDlgItem(dlg, 235));
    automation::Click(GetDlgItem(dlg, 1059));
    // 1059 and 1060 act as a pair: checking one clears the other.
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1060), BST_UNCHECKED);
    automation::TypeText(GetDlgItem(dlg, 238), "C:\\Temp\\setup.txt");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  LONG selection = -1, button = -1;
  ASSERT_EQ(Prepare(&selection, &button), S_OK) << TakeError();
  EXPECT_EQ(button, 1);
  EXPECT_EQ(selection, 1);  // "All"
  // The setup dialog records its file request as FileFlag 2, where the print dialog records 1.
  EXPECT_EQ(Reg(kPrintToFileKey, "FileFlag"), "2");
  EXPECT_EQ(Reg(kPrintKey, "Set2"), "0");
  EXPECT_EQ(Reg(kPrintKey, "TermCheck"), "1");
  EXPECT_EQ(Reg(kPrintKey, "QmtCheck"), "0");
  EXPECT_NE(Header().Get(), nullptr);  // the setup dialog counts as a change

  ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
  // Only terminal values print, since TermCheck is 1 and QmtCheck 0, and with Set2 off the
  // terminal values 1 2 3 4 of Reach print as 1 3 4.
  EXPECT_NE(Read("C:\\Temp\\setup.txt").find("\n\t\tReach\t1\t3\t4\tOhm"), std::string::npos);
  // After a print from the setup dialog the settings key is gone, so the next PreparePrinter is a
  // first use again.
  EXPECT_FALSE(KeyExists(kPrintSettingsKey));

  // A first use again: the setup dialog once more; Cancel deletes the key.
  automation::OnNextDialog([](HWND dlg) { automation::Click(GetDlgItem(dlg, IDCANCEL)); });
  ASSERT_EQ(Prepare(&selection, &button), S_OK);
  EXPECT_EQ(button, 2);
  EXPECT_EQ(selection, 0);
  EXPECT_FALSE(KeyExists(kPrintSettingsKey));
}

// Cancel in the first print dialog returns S_OK with button 2 and leaves no settings key.
TEST_F(PrintObjectTest, CancelOnFirstUseWithAPrinterForgetsTheSettings) {
  InstallPrinter();
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  automation::OnNextDialog([](HWND dlg) { automation::Click(GetDlgItem(dlg, IDCANCEL)); });
  LONG button = 0;
  ASSERT_EQ(Prepare(nullptr, &button), S_OK);
  EXPECT_EQ(button, 2);
  EXPECT_FALSE(KeyExists(kPrintSettingsKey));
  // Not a first use: cancelling keeps them.
  bool first = false;
  PrintChoices c;
  // LoadPrintSettings makes the settings exist, so the next PreparePrinter is no longer a first
  // use.
  ASSERT_EQ(LoadPrintSettings(c, first), S_OK);
  automation::OnNextDialog([](HWND dlg) { automation::Click(GetDlgItem(dlg, IDCANCEL)); });
  ASSERT_EQ(Prepare(nullptr, &button), S_OK);
  EXPECT_TRUE(KeyExists(kPrintKey));
}

// Print with no printer and no print-to-file request fails with kNoPrinterError and sets COM error
// info naming the ProgID and IPrintObject; no settings key is created.
TEST_F(PrintObjectTest, PrintOnPaperWithoutPrinterFails) {
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  ASSERT_EQ(Object()->Print(), kNoPrinterError);
  tqv::com::ErrorDetails e;
  ASSERT_TRUE(tqv::com::TakeErrorDetails(&e));
  EXPECT_EQ(tqv::text::WideToAnsi(e.description), "No printer is installed.");
  EXPECT_EQ(tqv::text::WideToAnsi(e.source), "Inkwell.InkwellBase.1");
  EXPECT_EQ(e.iid, IID_IPrintObject);
  EXPECT_FALSE(KeyExists(kPrintSettingsKey));
}

// Each case sets or deletes StationBayTerminal and then prints to a file.
TEST_F(PrintObjectTest, StationOfTheClientReplacesTheStreamsOnlyWhenItExists) {
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  PrintChoices choices;
  bool first = false;
  ASSERT_EQ(LoadPrintSettings(choices, first), S_OK);
  const struct {
    const char* name;
    const char* registry;  // null: no value
    const char* line;
  } cases[] = {{"no value", nullptr, "Station/Bay:\tStation S"},
               {"empty value", "", "Station/Bay:\t"},
               {"a station", "Station1 Bay2 T3", "Station/Bay:\tStation1 Bay2 T3"}};
  for (const auto& c : cases) {
    CReg print;
    ASSERT_EQ(print.Create(kPrintKey), 0);
    if (c.registry) {
      print.SetString(c.registry, "StationBayTerminal");
    } else {
      print.DeleteValue("StationBayTerminal");
    }
    // Each Print uses up its request, so every case makes a new one.
    ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\s.txt"), S_OK);
    ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
    const std::string text = Read("C:\\Temp\\s.txt");
    const size_t at = text.find("Station/Bay:");
    ASSERT_NE(at, std::string::npos);
    // With no value, the station comes from the PrintInfo stream; an existing value, even an empty
    // one, replaces it.
    EXPECT_EQ(text.substr(at, text.find('\r', at) - at), c.line) << c.name;
  }
}

// Putting an ODD_LEVEL element into storage 20 makes the walk fail; the child is released before
// the tree is handed over.
TEST_F(PrintObjectTest, AFailedFileWalkIsReportedAndLeavesNoHalfFile) {
  auto tree = SmallTree();
  auto odd = inktest::SubStorage(tree.Get(), "20");
  inktest::PutElement(odd.Get(), "Zone", "ODD_LEVEL", "", {"201"});
  odd = nullptr;
  ASSERT_EQ(Hand(tree.Get()), S_OK);
  Write("C:\\Temp\\list.txt", "previous print");
  ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\list.txt"), S_OK);
  EXPECT_EQ(Object()->Print(), kTreeDataError);
  EXPECT_EQ(TakeError(), "Wrong level type");
  // The failed walk leaves the earlier file as it was and leaves no other file with list in its
  // name in C:\Temp.
  EXPECT_EQ(Read("C:\\Temp\\list.txt"), "previous print");
  for (const auto& name : tqv::testing::FileNames(Native("C:\\Temp")))
    EXPECT_TRUE(name.find("list") == std::string::npos || name == "list.txt") << name;
  // A folder that does not exist: "Failed to open file.".
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Nowhere\\list.txt"), S_OK);
  EXPECT_TRUE(FAILED(Object()->Print()));
  EXPECT_EQ(TakeError(), "Failed to open file.");
}

// The print file is an output the person named in the print dialog: a link
// named there stays a link and the file it leads to gets the print; a pipe
// nobody reads is refused at once ("Failed to open file.") and stays a pipe.
TEST_F(PrintObjectTest, ThePrintFileKeepsWhatItsNameStandsFor) {
  const std::filesystem::path out = Native("C:\\Temp\\list.txt");
  const std::filesystem::path shared = Native("C:\\Temp\\shared.txt");
  for (const auto& planted : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(planted.name);
    const bool pipe = planted.stays == std::filesystem::file_type::fifo;
    Write("C:\\Temp\\shared.txt", "previous print");
    // out is removed first, so the planted link or pipe is what the name stands for.
    std::filesystem::remove(out);
    ASSERT_TRUE(planted.plant(out, shared));
    ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
    ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\list.txt"), S_OK);
    if (pipe) {
      EXPECT_TRUE(FAILED(Object()->Print()));
      EXPECT_EQ(TakeError(), "Failed to open file.");
      EXPECT_EQ(Read("C:\\Temp\\shared.txt"), "previous print");
    } else {
      EXPECT_EQ(Object()->Print(), S_OK) << TakeError();
      EXPECT_NE(Read("C:\\Temp\\shared.txt").find("Station/Bay:"), std::string::npos);
    }
    EXPECT_EQ(std::filesystem::symlink_status(out).type(), planted.stays);
  }
}

// The text server with a hook before an answer: a call that comes in while
// a print waits on the server (another client's print) runs there.
class HookedTextServer : public tqv::langserver::LanguageServerObject {
 public:
  // Static, so every instance the class factory makes sees what the test sets.
  static inline std::function<bool()> runsNow;  // asked before each answer while a hook is set
  static inline std::function<void()> hook;     // run once, when runsNow says so
  HRESULT GetText(LONG number, BSTR* text) override {
    // std::exchange clears hook before calling it, so GetText calls made by the print inside the
    // hook find no hook, and the hook runs only once.
    if (hook && runsNow()) std::exchange(hook, nullptr)();
    return LanguageServerObject::GetText(number, text);
  }
};

class HookedTextServerTest : public ObjectTest {
 protected:
  // The base fixture registers no server, so SetUp can register the hooked one under the same
  // class id.
  bool WithTextServer() const override { return false; }
  void SetUp() override {
    ObjectTest::SetUp();
    auto factory = ComPtr<IClassFactory>::Adopt(tqv::com::MakeClassFactory<HookedTextServer>());
    ASSERT_EQ(CoRegisterClassObject(CLSID_LanguageServer, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_),
              S_OK);
  }
  void TearDown() override {
    // Both statics are cleared so that no later test runs a function referring to this test's
    // locals.
    HookedTextServer::hook = nullptr;
    HookedTextServer::runsNow = nullptr;
    if (cookie_) CoRevokeClassObject(cookie_);
    ObjectTest::TearDown();
  }
  DWORD cookie_ = 0;
};

// Two clients' prints: the second runs while the first waits on the text
// server after it wrote its header into the environment file. Each print
// file carries its own client's header, not the other's.
TEST_F(HookedTextServerTest, APrintRunningMeanwhileLeavesTheFirstItsOwnHeader) {
  // A second object with its own tree, so its print has its own header values.
  ComPtr<IPrintObject> other;
  ASSERT_EQ(CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject, other.PutVoid()),
            S_OK);
  {
    ComPtr<IDataObject> data;
    ASSERT_EQ(other->QueryInterface(IID_IDataObject, data.PutVoid()), S_OK);
    FORMATETC f = Format(TYMED_ISTORAGE);
    STGMEDIUM m;
    m.tymed = TYMED_ISTORAGE;
    auto tree = SmallTree("Other Co\tD-2\tOther title\tStation O\tPB\tAB\tRD\tB\tCust\tCR\tDoc\ten\t");
    m.pstg = tree.Get();
    ASSERT_EQ(data->SetData(&f, &m, FALSE), S_OK);
  }
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\first.txt"), S_OK);
  // The hook waits until the first print has written ACME into the environment file, then makes a
  // new file request and runs the other object's Print inside the first print's text server call.
  HookedTextServer::runsNow = [] { return ReadEnvValue(kEnvFile, "COMP_NAME") == "ACME"; };
  HRESULT second = E_FAIL;
  HookedTextServer::hook = [&] {
    EXPECT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\second.txt"), S_OK);
    second = other->Print();
  };
  ASSERT_EQ(Object()->Print(), S_OK) << TakeError();
  // A cleared hook shows that the nested print happened.
  ASSERT_EQ(HookedTextServer::hook, nullptr) << "the second print did not run during the first";
  ASSERT_EQ(second, S_OK);
  const std::string first = Read("C:\\Temp\\first.txt");
  // The first file still carries ACME and Station S, although the second print ran in between.
  EXPECT_EQ(first.substr(0, first.find("\r\n\r\n")),
            "Header:\tSettings\r\nCompany name:\tACME\r\nApproved by:\tAB\r\nCustomer:\tCust\r\n"
            "Customer reference:\tCR\r\nDocument:\tDoc\r\nDocument number:\tD-1\r\nPrepared by:\tPB\r\n"
            "Revision:\tA\r\nStation/Bay:\tStation S")
      << first;
  const std::string later = Read("C:\\Temp\\second.txt");
  EXPECT_EQ(later.substr(0, 45), "Header:\tOther title\r\nCompany name:\tOther Co\r\n") << later;
}

class NoTextServerTest : public ObjectTest {
 protected:
  bool WithTextServer() const override { return false; }
};

// Without a language server, the object shows one error box and the dialogs keep their templates'
// own texts.
TEST_F(NoTextServerTest, BoxOnceAndTheDialogsKeepTheirTemplateTexts) {
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  ASSERT_EQ(Hand(SmallTree().Get()), S_OK);
  automation::AnswerMessageBox(IDOK);
  automation::OnNextDialog([](HWND dlg) {
    char text[64] = {};
    GetWindowTextA(dlg, text, sizeof text);
    EXPECT_STREQ(text, "Print");
    GetDlgItemTextA(dlg, 207, text, sizeof text);
    EXPECT_STREQ(text, "Setting Group 3");
    automation::Click(GetDlgItem(dlg, IDCANCEL));
  });
  ASSERT_EQ(Prepare(), S_OK);
  // Two entries: the box first, then the print dialog.
  ASSERT_EQ(automation::Transcript().size(), 2u);
  EXPECT_EQ(automation::Transcript()[0].text, "Could not get resource component interface");
  EXPECT_EQ(automation::Transcript()[0].caption, "Error");
  // Later calls show nothing more.
  tqv::print::FailNext(tqv::print::Step::StartDoc);
  EXPECT_EQ(Object()->Print(), SystemError(31));
  EXPECT_EQ(TakeError(), "Failed to start the print job.");
}

}  // namespace
