// The difference list: the rows made from a compare text, the "cmp" stream
// of a fixture compound file shown, saved, printed and deleted, a stream
// whose count lies, Help, and the list after a read's compare.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Qmtclient/DifferenceList.h"
#include "Qmtclient/tests/client_fixture.h"
#include "platform/fs/file_api.h"
#include "platform/machine/machine.h"
#include "platform/print/print.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/test_files.h"
#include "platform/ui/snapshot.h"

namespace {

using namespace qmt::testing;
using qmt::DifferenceRow;

std::vector<std::string> Flat(const std::vector<DifferenceRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string line;
    for (int i = 0; i < 5; ++i) line += (i ? "|" : "") + r.columns[i];
    out.push_back(line);
  }
  return out;
}

TEST(DifferenceRowsTest, HeadersAndDifferencesBecomeRows) {
  const struct {
    const char* name;
    const char* text;
    std::vector<std::string> rows;
    int differences;
  } cases[] = {
      {"a header and two differences", "General\n2101\t50.0\t51.0\tLine length\r\n2102\t80\t81\tLine angle\n",
       {"||||", "General|General|||", "2101|     2101|Line length|51.0|50.0", "2102|     2102|Line angle|81|80"}, 2},
      {"a repeated header, also after differences", "A\nA\n1\t2\t3\t4\nA\n", {"||||", "A|A|||", "1|     1|4|3|2"}, 1},
      {"field 4 keeps its TABs", "1\t2\t3\t4\t5\n", {"1|     1|4\t5|3|2"}, 1},
      {"one or two TABs and empty lines give nothing", "1\t2\n\n1\t2\t3\n\r\n", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DifferenceRow> rows;
    EXPECT_EQ(qmt::FillDifferenceRows(c.text, &rows), c.differences);
    EXPECT_EQ(Flat(rows), c.rows);
  }
}

// A compound file holding a "cmp" stream: count, UTF-16LE text, terminator
// (count: the byte count written, or the true one when negative).
void WriteCompareFile(const std::string& path, const std::string& text, long count = -1) {
  ComPtr<IStorage> file;
  ASSERT_EQ(StgCreateDocfile(tqv::text::AnsiToWide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                             file.Put()),
            S_OK);
  std::string bytes = StringStreamBytes(text);
  if (count >= 0)
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
  ComPtr<IStream> s;
  ASSERT_EQ(file->CreateStream(u"cmp", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
  ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr), S_OK);
  ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);
}

class DifferenceListTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    text_->texts = {{848, "Ready"}, {854, "Differences"}, {855, "Difference list"}, {856, "Parameter"},
                    {851, "Present Value"}, {852, "QMT value"}, {857, "Setting group:"}, {2040, "Difference List"}};
    zpt_ = (machine_.root() / "Id17.zpt").string();
    cmp_ = (machine_.root() / "Id17.cmp").string();
  }
  // Shows the list of the fixture file and runs action while it is up.
  void Show(const std::function<void(HWND, qmt::CDifferenceList&)>& action) {
    qmt::CDifferenceList list(nullptr);
    list.m_compoundFile = zpt_;
    list.SetLanguageServer(text_.Get());
    automation::OnNextDialog([&](HWND d) {
      action(d, list);
      if (IsWindow(d)) EndDialog(d, IDOK);
    });
    list.DoModal();
    list.DeleteFiles();
  }
  static std::string Status(qmt::CDifferenceList& list) { return list.StatusBar().PaneText(0); }
  std::string zpt_, cmp_;
};

TEST_F(DifferenceListTest, TheListShowsTheRowsAndSavesThemByteForByte) {
  WriteCompareFile(zpt_, "General\n2101\t50.0\t51.0\tLine length\n2102\t80\t81\tLine angle\n");
  const std::string saved = (machine_.root() / "saved.txt").string();
  Show([&](HWND d, qmt::CDifferenceList& list) {
    EXPECT_EQ(GetWindowTextLengthA(d) > 0, true);
    HWND view = automation::FindControl(d, 229);
    EXPECT_EQ(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(Status(list), "Differences: 2");
    EXPECT_TRUE(std::filesystem::exists(cmp_)) << "the text file beside the compound file";
    const char* keep = std::getenv("TQV_KEEP_SNAPSHOT_DIR");
    const auto png = keep ? std::filesystem::path(keep) / "difference-list.png" : machine_.root() / "difference-list.png";
    EXPECT_TRUE(tqv::ui::SaveWindowPng(d, png.string()));
    automation::AnswerSaveFile(saved);
    automation::PressKey(d, 'S', automation::kControl);
  });
  std::string bytes;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(saved, bytes));
  EXPECT_EQ(bytes, ";;;;\r\nGeneral;General;;;\r\n2101;     2101;Line length;51.0;50.0\r\n2102;     2102;Line angle;81;80\r\n");
  EXPECT_FALSE(std::filesystem::exists(zpt_));
  EXPECT_FALSE(std::filesystem::exists(cmp_));
}

// The saved list is an output the person names: a link chosen in the save
// dialog stays a link and the file it leads to gets the list; a pipe
// nobody reads is refused at once (said in a box) and stays a pipe.
TEST_F(DifferenceListTest, TheSavedFileKeepsWhatItsNameStandsFor) {
  const std::filesystem::path saved = machine_.root() / "saved.txt";
  const std::filesystem::path shared = machine_.root() / "shared.txt";
  for (const auto& planted : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(planted.name);
    tqv::testing::WriteFile(shared, "the shared list");
    std::filesystem::remove(saved);
    ASSERT_TRUE(planted.plant(saved, shared));
    const bool pipe = planted.stays == std::filesystem::file_type::fifo;
    WriteCompareFile(zpt_, "General\n2101\t50.0\t51.0\tLine length\n");
    Show([&](HWND d, qmt::CDifferenceList&) {
      automation::AnswerSaveFile(saved.string());
      automation::AnswerMessageBox(IDYES);  // the name is there: replaced
      if (pipe) automation::AnswerMessageBox(IDOK);
      automation::PressKey(d, 'S', automation::kControl);
    });
    EXPECT_EQ(std::filesystem::symlink_status(saved).type(), planted.stays);
    EXPECT_EQ(tqv::testing::ReadFile(shared),
              pipe ? std::string("the shared list")
                   : std::string(";;;;\r\nGeneral;General;;;\r\n2101;     2101;Line length;51.0;50.0\r\n"));
  }
}

TEST_F(DifferenceListTest, SixtyThreeRowsPrintOnThreePages) {
  ASSERT_TRUE(tqv::print::InstallPrinter("PDF Printer", "winspool", "PDF:", true));
  // A header pair and 61 differences: rows 0 to 62.
  std::string text = "General\n";
  for (int i = 0; i < 61; ++i) text += std::to_string(1000 + i) + "\t1\t2\tValue\n";
  WriteCompareFile(zpt_, text);
  Show([&](HWND d, qmt::CDifferenceList& list) {
    EXPECT_EQ(list.Rows().size(), 63u);
    automation::AnswerPrintDialog({});
    automation::PickMenuItem(d, qmt::CDifferenceList::ID_FILE_PRINT);
  });
  const auto jobs = tqv::print::FinishedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].docName, "Difference list");
  EXPECT_EQ(jobs[0].pages, 3);
}

TEST_F(DifferenceListTest, ACountBeyondTheStreamOrAMissingFileGivesAnEmptyList) {
  const struct {
    const char* name;
    bool write;
    long count;
  } cases[] = {{"a count larger than the stream", true, 1 << 20}, {"no compound file", false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.write) WriteCompareFile(zpt_, "General\n1\t2\t3\t4\n", c.count);
    Show([&](HWND d, qmt::CDifferenceList& list) {
      EXPECT_EQ(SendMessageA(automation::FindControl(d, 229), LVM_GETITEMCOUNT, 0, 0), 0);
      EXPECT_EQ(Status(list), "Ready");
    });
  }
}

TEST_F(DifferenceListTest, HelpWithoutAViewerSaysSo) {
  CReg base;
  ASSERT_EQ(base.Open(kBaseKey), 0);
  base.SetString("C:\\Program Files\\Tqv\\Qmt\\", "InstanceDir");
  WriteCompareFile(zpt_, "");
  automation::AnswerMessageBox(IDOK);
  Show([&](HWND d, qmt::CDifferenceList&) { automation::PressKey(d, VK_F1); });
  EXPECT_EQ(Boxes(), std::vector<std::string>{"QMT|Failed to start help."});
  bool asked = false;
  for (const auto& s : automation::Transcript())
    asked = asked || (s.kind == "Help" && s.caption.find("QMT_help_en.chm") != std::string::npos);
  EXPECT_TRUE(asked);
}

TEST_F(DifferenceListTest, AReadsCompareListsExactlyTheModulesDifferences) {
  ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"Fake").Get()), S_OK);
  Dialog().InstanceInfo().SetInstanceID(u"T1");
  Dialog().ElementInfo().SetElementID(u"210");
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  Script().compare = "General\n2101\t50.0\t51.0\tLine length\n";
  std::vector<std::string> rows;
  automation::OnNextDialog([&](HWND d) {
    for (const auto& i : automation::Items(automation::FindControl(d, 229))) rows.push_back(i.columns[1]);
    EndDialog(d, IDOK);
  });
  ASSERT_EQ(Dialog().ShowReadDifferences(), S_OK);
  EXPECT_EQ(rows, (std::vector<std::string>{"", "General", "     2101"}));
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  EXPECT_EQ(GetFileAttributesA((std::string(temp) + "T1.zpt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((std::string(temp) + "T1.cmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
