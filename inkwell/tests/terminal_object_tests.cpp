// The print object as the parameter tool client drives it, on a whole
// terminal fetched from the started module server: the File Print
// sequence with its dialogs, and the IQmtRun Print path without a dialog.
#include <cairo.h>

#include <cstring>

#include "bmp_files.h"
#include "inkwell/HeaderInfo.h"
#include "inkwell/PrintJob.h"
#include "inkwell/demo/storage_handover.h"
#include "inkwell/inkwell.h"
#include "platform/com/data_object.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "terminal_fixture.h"

namespace {

using namespace inkwell;
using inktest::ComPtr;
using inktest::TerminalTest;
namespace automation = tqv::ui::automation;

class ClientPrintTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    if (HasFatalFailure()) return;
    tqv::ui::Init();
    automation::Begin();
    ASSERT_EQ(CoCreateInstance(CLSID_InkwellBase, nullptr, CLSCTX_INPROC_SERVER, IID_IPrintObject, print_.PutVoid()),
              S_OK);
    ASSERT_EQ(print_->QueryInterface(IID_IDataObject, data_.PutVoid()), S_OK);
  }
  void TearDown() override {
    data_ = nullptr;
    print_ = nullptr;
    std::vector<std::string> problems = automation::End();
    for (const auto& p : problems) ADD_FAILURE() << p;
    TerminalTest::TearDown();
  }
  HRESULT Hand(IStorage* s) { return inkwell::demo::HandStorage(data_.Get(), s); }
  // The whole terminal with its PrintInfo stream, handed over: what the
  // client does before Print.
  void HandWholeTree() {
    ComPtr<IStorage> tree;
    ASSERT_EQ(module_.FetchPrintTree(tree), S_OK) << TakeError();
    ASSERT_EQ(Hand(tree.Get()), S_OK);
  }
  std::string LastPdf() { return tqv::print::FinishedJobs().back().file; }

  ComPtr<IPrintObject> print_;
  ComPtr<IDataObject> data_;
};

TEST_F(ClientPrintTest, FilePrintWithNewHeaderAndLogo) {
  // The logo the user picks: a plain red picture.
  inktest::BmpSpec red;
  red.bits = 24;
  red.width = 20;
  red.height = 8;
  red.pixel = [](int, int) { return 0xD01010u; };
  Write("C:\\Temp\\Red logo.bmp", inktest::MakeBmp(red));

  // The element's storage with its PrintInfo stream, before the dialog.
  std::u16string info;
  ASSERT_EQ(module_.ReadPrintInfo(info), S_OK);
  auto element = inktest::NewStorage();
  {
    ComPtr<IStream> s;
    ASSERT_EQ(element->CreateStream(u"PrintInfo", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
    ASSERT_EQ(WritePersistedString(s.Get(), info), S_OK);
  }
  ASSERT_EQ(Hand(element.Get()), S_OK);
  automation::OnNextDialog([](HWND dlg) {
    automation::Click(GetDlgItem(dlg, 207));  // group 3 besides group 1; both kinds are on
    automation::Click(GetDlgItem(dlg, 1056));
    automation::Click(GetDlgItem(dlg, 222));
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  automation::OnNextDialog([](HWND dlg) {
    SetDlgItemTextA(dlg, 234, "");
    automation::TypeText(GetDlgItem(dlg, 234), "New Company");
    SetDlgItemTextA(dlg, 279, "C:\\Temp\\Red logo.bmp");
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  LONG selection = -1, button = -1;
  ASSERT_EQ(print_->PreparePrinter(4, &selection, &button), S_OK) << TakeError();
  EXPECT_EQ(button, 1);
  EXPECT_EQ(selection, 1);

  // The changed header goes to the module (selection type 1024) and comes
  // back with the instance's information.
  FORMATETC f = inkwell::demo::StorageFormat();
  STGMEDIUM m;
  ASSERT_EQ(data_->GetData(&f, &m), S_OK);
  ASSERT_NE(m.pstg, nullptr);
  ASSERT_EQ(module_.StorePrintInfoStorage(m.pstg), S_OK) << TakeError();
  ReleaseStgMedium(&m);
  ASSERT_EQ(module_.ReadPrintInfo(info), S_OK);
  EXPECT_EQ(GetTabField(tqv::text::WideToAnsi(info), 0), "New Company");
  EXPECT_EQ(GetTabField(tqv::text::WideToAnsi(info), 1), "DOC-42");

  HandWholeTree();
  ASSERT_EQ(print_->Print(), S_OK) << TakeError();
  const std::string pdf = LastPdf();
  const std::string text = inktest::CommandOutput("pdftotext -layout -f 1 -l 1 '" + pdf + "' -");
  EXPECT_NE(text.find("New Company"), std::string::npos) << text;
  EXPECT_NE(text.find("QMT(1)"), std::string::npos);
  EXPECT_NE(text.find("QMT(3)"), std::string::npos);
  const std::string out = (machine_.root() / "client").string();
  inktest::CommandOutput("pdftoppm -r 300 -png -f 1 -singlefile '" + pdf + "' '" + out + "'");
  cairo_surface_t* png = cairo_image_surface_create_from_png((out + ".png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  std::uint32_t pixel;
  std::memcpy(&pixel, cairo_image_surface_get_data(png) + 220 * cairo_image_surface_get_stride(png) + 4 * 370, 4);
  cairo_surface_destroy(png);
  EXPECT_EQ(pixel & 0xFFFFFF, 0xD01010u);  // the new logo where the old one was
}

TEST_F(ClientPrintTest, RunPrintWithoutDialogOnPaperAndIntoTheFile) {
  HandWholeTree();
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true));
  ASSERT_EQ(print_->Print(), S_OK) << TakeError();
  const std::string pdf = LastPdf();
  EXPECT_NE(pdf.find("SPOOL"), std::string::npos);
  // The pages the engine counts for the same tree and settings.
  ComPtr<IStorage> tree;
  ASSERT_EQ(module_.FetchPrintTree(tree), S_OK);
  PrintOptions o;
  bool first = true;
  ASSERT_EQ(LoadPrintSettings(o.choices, first), S_OK);
  EXPECT_FALSE(first);
  o.texts = Texts();
  o.environment = EnvironmentValues::Read(QmtBase("EnvironmentPath"));
  DEVMODEA mode;
  ASSERT_EQ(LoadDevMode(mode), S_OK);
  mode.dmDriverExtra = 0;
  HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, &mode);
  int pages = 0;
  ASSERT_EQ(PrintOnPaper(tree.Get(), dc, QmtBase("PagelayoutPath"), o,
                         [&](int, int total, const std::vector<tqv::gdi::Record>&) { pages = total; }),
            S_OK);
  DeleteDC(dc);
  EXPECT_GE(pages, 2);
  EXPECT_EQ(inktest::PdfPages(pdf), pages);
  EXPECT_TRUE(automation::Transcript().empty());

  // With a stored request, into the print file: the golden file.
  ASSERT_EQ(SavePrintToFile(kFileFromPrintDialog, "C:\\Temp\\Terminal P1.txt"), S_OK);
  HandWholeTree();
  ASSERT_EQ(print_->Print(), S_OK) << TakeError();
  EXPECT_EQ(Read("C:\\Temp\\Terminal P1.txt"),
            tqv::testing::ReadFile(tqv::testing::SourceDir() / "inkwell/tests/data/terminal_P1.txt"));
}

}  // namespace
