// File > Print of the parameter setting window with the real print server
// (Inkwell, registered by tqv-setup in place of the double the other client
// tests use): the print dialog is confirmed with OK, and the terminal's pages come
// out as a PDF of the machine's default printer.
#include <chrono>
#include <thread>

#include "client_window_fixture.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/registration.h"

namespace qmtclient_process {
namespace {

constexpr int kOk = 1;

class ClientPrintTest : public ClientWindowTest {
 protected:
  void SetUp() override {
    ClientWindowTest::SetUp();
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  inkwell::InkwellRegistration((tqv::testing::BuildBin() / inkwell::kServerFileName).string())),
              S_OK);
  }
  std::vector<std::filesystem::path> Pdfs() const {
    std::vector<std::filesystem::path> out;
    const auto spool = C() / "WINDOWS" / "SPOOL" / "PRINTERS";
    if (std::filesystem::exists(spool))
      for (const auto& e : std::filesystem::directory_iterator(spool))
        if (e.path().extension() == ".pdf") out.push_back(e.path());
    return out;
  }
};

TEST_F(ClientPrintTest, FilePrintAnsweredOkGivesAPdfOfTheTerminal) {
  OpenWindow();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Print...").ok());
  // The print server's dialog, answered as a person would: OK.
  auto dialog = ui_.Find(WindowRef::Caption("Print"), 20000);
  ASSERT_TRUE(dialog.ok()) << dialog.error << "\n" << Scene();
  ASSERT_TRUE(ui_.Click(WindowRef::Handle(dialog.value), ControlRef::Id(kOk)).ok());
  ASSERT_TRUE(WaitUntil([&] { return !Pdfs().empty(); }, 60000)) << Boxes() << "\n" << Scene();
  const auto pdfs = Pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  std::string pdf;
  ASSERT_TRUE(WaitUntil([&] {
    pdf = tqv::testing::ReadFile(pdfs[0]);
    return pdf.find("%%EOF") != std::string::npos;
  }));
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  size_t pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    pages += pdf.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_GE(pages, 2u) << "the whole terminal takes more than one page";
  // The page headers name the terminal from the window's title.
  EXPECT_EQ(Value(std::string(kQmtKey) + "\\QmtPrint\\Print", "StationBayTerminal"), "Station A Bay 1 Terminal 7");
  EXPECT_EQ(Boxes().find("Error"), std::string::npos) << Boxes();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
}  // namespace qmtclient_process
