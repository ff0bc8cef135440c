// Packing an instance into a ".zpt" file and unpacking it into another, and
// the comparison file of tool and terminal values.
#include <algorithm>
#include <chrono>

#include "qmdvkx700config/ZptStreams.h"
#include "zpt_fixture.h"

namespace {

using namespace zpttest;

// Instance files with Windows-1252 text and CR LF line ends.
const std::string kDat = "VKx700 values\r\n1\t5\t5\t5\t5\r\n2\tCaf\xE9\t\t\t\r\n";
const std::string kOpt = "VKx700 options\r\n1\tBASIC\t1\r\n2\tEXTRA\t0\r\n";
const std::string kPlc = "VKx700 terminal values\r\n1\t6\t6\t6\t6\r\n";

class PackTest : public ZptTest {
 protected:
  void SetUp() override {
    ZptTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Create("T1"), S_OK) << TakeError();
    ASSERT_EQ(Create("T2"), S_OK) << TakeError();
    WriteFile(File("T1", ".dat"), kDat);
    WriteFile(File("T1", ".opt"), kOpt);
    WriteFile(File("T1", ".plc"), kPlc);
    SetFolder();
  }
  // Packs T1 and moves its file to the name of T2.
  void PackForT2(int answer) {
    automation::AnswerMessageBox(answer);
    ASSERT_EQ(Write("T1"), S_OK) << TakeError();
    std::filesystem::rename(Folder() / "T1.zpt", Folder() / "T2.zpt");
  }
};

TEST_F(PackTest, RoundTripWithAndWithoutTerminalAndOptionFiles) {
  struct Case {
    bool withOpt;
    int packAnswer;    // include the terminal values?
    int unpackAnswer;  // 0: no question expected
  } cases[] = {{true, IDYES, IDYES}, {true, IDNO, 0}, {false, IDYES, IDNO}, {false, IDNO, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opt " << c.withOpt << " pack " << c.packAnswer << " unpack " << c.unpackAnswer);
    if (c.withOpt) {
      WriteFile(File("T1", ".opt"), kOpt);
    } else {
      std::filesystem::remove(File("T1", ".opt"));
    }
    const std::string before[3] = {"T2 values\r\n", "T2 options\r\n", "T2 terminal\r\n"};
    WriteFile(File("T2", ".dat"), before[0]);
    WriteFile(File("T2", ".opt"), before[1]);
    WriteFile(File("T2", ".plc"), before[2]);

    PackForT2(c.packAnswer);
    std::map<std::string, std::string> expected = {{"info", "VKx700;2.5"}, {"dat", kDat}};
    if (c.withOpt) expected["opt"] = kOpt;
    if (c.packAnswer == IDYES) expected["plc"] = kPlc;
    EXPECT_EQ(Streams(Folder() / "T2.zpt"), expected);

    if (c.unpackAnswer) automation::AnswerMessageBox(c.unpackAnswer);
    ASSERT_EQ(Read("T2"), S_OK) << TakeError();
    EXPECT_EQ(ReadFile(File("T2", ".dat")), kDat);
    EXPECT_EQ(ReadFile(File("T2", ".opt")), c.withOpt ? kOpt : before[1]);
    EXPECT_EQ(ReadFile(File("T2", ".plc")), c.unpackAnswer == IDYES ? kPlc : before[2]);
  }
  // The questions, with the server's texts.
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].caption, "text");
  EXPECT_EQ(automation::DescribeMessageBoxType(shown[0].type), "YesNo");
}

TEST_F(PackTest, QuestionsUseBuiltInTextsWithoutTheServersCaption) {
  language_->openResult = S_OK;
  // A text server that gives no texts.
  class Silent : public cfgtest::FakeLanguageServer {
   public:
    HRESULT Invoke(DISPID id, REFIID iid, LCID l, WORD w, DISPPARAMS* p, VARIANT* r, EXCEPINFO* e, UINT* u) override {
      if (id == 3) return DISP_E_MEMBERNOTFOUND;
      return FakeLanguageServer::Invoke(id, iid, l, w, p, r, e, u);
    }
  };
  Revoke(languageCookie_);
  auto silent = ComPtr<Silent>::Adopt(cfgtest::NewObject<Silent>(IID_IUnknown));
  languageCookie_ = Register(cfgtest::kClsidLanguageServer, silent.Get(), CLSCTX_LOCAL_SERVER);
  ASSERT_EQ(MakeConfig(), S_OK);
  SetFolder();
  automation::AnswerMessageBox(IDYES);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  std::filesystem::rename(Folder() / "T1.zpt", Folder() / "T2.zpt");
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Read("T2"), S_OK) << TakeError();
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Compress");
  EXPECT_EQ(shown[0].text, "QMT values will be included. \nDo you also want to include Terminal values?");
  EXPECT_EQ(shown[1].caption, "Decompress");
  EXPECT_EQ(shown[1].text, "QMT values will be decompressed.\nDo you also want to decompress Terminal values?");
}

TEST_F(PackTest, StreamHoldsTheCountTheUtf16TextAndItsTerminator) {
  WriteFile(File("T1", ".dat"), std::string("abc\0ignored", 11));
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(u"C:\\Temp\\QMT\\qmtcopy\\T1.zpt", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                           root.Put()),
            S_OK);
  ComPtr<IStream> s;
  ASSERT_EQ(root->OpenStream(u"dat", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put()), S_OK);
  unsigned char bytes[32] = {};
  ULONG got = 0;
  ASSERT_EQ(s->Read(bytes, sizeof bytes, &got), S_OK);
  const std::vector<unsigned char> expected = {8, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + got), expected);
}

TEST_F(PackTest, OnlyTheInstancesOwnFileIsWrittenReadAndReplaced) {
  std::filesystem::create_directories(Folder());
  WriteFile(Folder() / "A.zpt", "another client's file");
  WriteFile(Folder() / "notes.txt", "keep");
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(Folder() / "A.zpt"), "another client's file");
  EXPECT_EQ(ReadFile(Folder() / "notes.txt"), "keep");
  EXPECT_EQ(Streams(Folder() / "T1.zpt").count("dat"), 1u);

}

// A paste unpacks what the last copy packed into another instance, not an
// older file another client left in the folder; an empty folder has none.
TEST_F(PackTest, APasteTakesTheLastPackingNotAnotherFileOfTheFolder) {
  SetFolder();
  std::filesystem::create_directories(Folder());
  WriteFile(Folder() / "A.zpt", "another client's older file");
  WriteFile(File("T1", ".dat"), "Copied value file\r\n1\t7\r\n");
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  ASSERT_EQ(Read("T2"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T2", ".dat")), ReadFile(File("T1", ".dat")));

  std::filesystem::remove(Folder() / "A.zpt");
  std::filesystem::remove(Folder() / "T1.zpt");
  const std::string t2 = ReadFile(File("T2", ".dat"));
  EXPECT_EQ(Read("T2"), qmd::SystemErrorCode(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(TakeError(), "FindPath: There is no such file.");
  EXPECT_EQ(ReadFile(File("T2", ".dat")), t2);
}

// Copy X1, copy Y1, paste X1: X1 gets Y1's values, and the folder holds
// only the last packing (and its record) beside what others put there.
TEST_F(PackTest, APasteGivesWhatWasCopiedLast) {
  const std::string x1 = "X1 values\r\n1\t50\r\n", y1 = "Y1 values\r\n1\t30\r\n";
  WriteFile(File("T1", ".dat"), x1);
  WriteFile(File("T2", ".dat"), y1);
  std::filesystem::create_directories(Folder());
  WriteFile(Folder() / "notes.txt", "keep");
  for (const char* id : {"T1", "T2"}) {
    automation::AnswerMessageBox(IDNO);
    ASSERT_EQ(Write(id), S_OK) << TakeError();
  }
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), y1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"LastPacking.txt", "T2.zpt", "notes.txt"}));
  // A paste leaves the packing for the next one.
  WriteFile(File("T1", ".dat"), x1);
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), y1);
}

// A decompress copies the file in under the target's id and unpacks it: the
// copy is gone afterwards, so a later paste takes the last packing (none
// yet: it says so), never the decompressed file; a comparison left under a
// target's id is no packing either.
TEST_F(PackTest, ADecompressOrAComparisonLeavesNothingALaterPasteTakes) {
  const std::string x1 = "X1 values\r\n1\t50\r\n", y1 = "Y1 values\r\n1\t30\r\n";
  WriteFile(File("T1", ".dat"), x1);
  WriteFile(File("T2", ".dat"), y1);
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T1"), S_OK) << TakeError();
  const std::string compressed = ReadFile(Folder() / "T1.zpt");
  std::filesystem::remove_all(Folder());

  // Decompress into T1 of its earlier packing.
  WriteFile(File("T1", ".dat"), "X1 values\r\n1\t70\r\n");
  WriteFile(Folder() / "T1.zpt", compressed);
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), x1);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "T1.zpt"));
  EXPECT_EQ(Read("T1"), qmd::SystemErrorCode(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(TakeError(), "FindPath: There is no such file.");

  // Then copy Y1 and paste into X1.
  automation::AnswerMessageBox(IDNO);
  ASSERT_EQ(Write("T2"), S_OK) << TakeError();
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), y1);

  // A decompress after the copy, then a paste into another instance.
  WriteFile(Folder() / "T1.zpt", compressed);
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), x1);
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), y1);

  // A comparison file left under T1's id.
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(u"C:\\Temp\\QMT\\qmtcopy\\T1.zpt",
                               STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, root.Put()),
              S_OK);
    ASSERT_EQ(qmd::WriteTextStream(root.Get(), u"cmp", "Distance\\\nLoad angle\t-\t50\t30\n"), S_OK);
  }
  WriteFile(File("T1", ".dat"), x1);
  ASSERT_EQ(Read("T1"), S_OK) << TakeError();
  EXPECT_EQ(ReadFile(File("T1", ".dat")), y1);
  EXPECT_FALSE(std::filesystem::exists(Folder() / "T1.zpt"));
}

// A crafted file whose "dat" stream claims almost 4 GB: the unpacking
// fails on the count (nothing of that size is made) and changes nothing.
TEST_F(PackTest, AStreamCountBeyondTheFileFailsTheUnpacking) {
  std::filesystem::create_directories(Folder());
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(u"C:\\Temp\\QMT\\qmtcopy\\T2.zpt", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                               0, root.Put()),
              S_OK);
    ASSERT_EQ(qmd::WriteTextStream(root.Get(), u"info", "VKx700;2.5"), S_OK);
    ComPtr<IStream> dat;
    ASSERT_EQ(root->CreateStream(u"dat", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, dat.Put()), S_OK);
    const unsigned char crafted[] = {0xF0, 0xFF, 0xFF, 0xFF, 'a', 0, 0, 0};
    ASSERT_EQ(dat->Write(crafted, sizeof crafted, nullptr), S_OK);
  }
  const std::string before = ReadFile(File("T2", ".dat"));
  EXPECT_EQ(Read("T2"), STG_E_DOCFILECORRUPT);
  EXPECT_EQ(ReadFile(File("T2", ".dat")), before);
}

TEST_F(PackTest, RefusedCalls) {
  struct Case {
    const char* folder;
    const char* id;
    HRESULT code;
    const char* text;
  } cases[] = {
      {"", "T1", qmd::kPathEmpty, "WriteInstance: The read/write folder is not set."},
      {kFolder, "Nobody", static_cast<HRESULT>(qmd::SystemErrorCode(ERROR_FILE_NOT_FOUND)), "ReadInstance: Instance does not exist ."},
      {kFolder, "..", E_INVALIDARG, "WriteInstance: Invalid instance id."},
      // Only folders below the private temporary folder are used.
      {"C:\\Data", "T1", E_ACCESSDENIED, "WriteInstance: The read/write folder must lie in the temporary folder."},
      {"C:\\Temp", "T1", E_ACCESSDENIED, "WriteInstance: The read/write folder must lie in the temporary folder."},
      {"C:\\Temp\\QMT\\..\\..\\Data", "T1", E_ACCESSDENIED,
       "WriteInstance: The read/write folder must lie in the temporary folder."},
      {kFolder, "x\\..\\..\\T1", E_INVALIDARG, "WriteInstance: Invalid instance id."},
  };
  for (const Case& c : cases) {
    SetFolder(c.folder);
    EXPECT_EQ(Write(c.id), c.code) << c.id;
    bool namesInterface = false;
    EXPECT_EQ(TakeError(&namesInterface), c.text);
    EXPECT_TRUE(namesInterface);
  }
  EXPECT_FALSE(std::filesystem::exists(Folder()));
  EXPECT_FALSE(std::filesystem::exists(C() / "Data"));
  EXPECT_FALSE(std::filesystem::exists(C() / "Temp" / "T1.zpt"));
  SetFolder("C:\\Data");
  EXPECT_EQ(Read("T1"), E_ACCESSDENIED);
  EXPECT_EQ(TakeError(), "ReadInstance: The read/write folder must lie in the temporary folder.");
  SetFolder("");
  EXPECT_EQ(Read("T1"), qmd::kPathEmpty);
  EXPECT_EQ(TakeError(), "ReadInstance: The read/write folder is not set.");
}

TEST_F(PackTest, PackingFailures) {
  // An empty value file.
  WriteFile(File("T1", ".dat"), "");
  EXPECT_LT(Write("T1"), 0);
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::CreateStorageAndStreams: Failed to read dat file.");
  // An option file that is there but empty.
  WriteFile(File("T1", ".dat"), kDat);
  WriteFile(File("T1", ".opt"), "");
  EXPECT_LT(Write("T1"), 0);
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::CreateStorageAndStreams: Failed to read opt file.");
  // Terminal values asked for but missing: the file error is shown first.
  WriteFile(File("T1", ".opt"), kOpt);
  std::filesystem::remove(File("T1", ".plc"));
  automation::AnswerMessageBox(IDYES);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Write("T1"), qmd::SystemErrorCode(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::CreatePlcStream: CFileException when working with .plc file");
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].text.find("T1.plc was not found."), std::string::npos) << shown[1].text;
}

}  // namespace

namespace {

using namespace zpttest;

class UnpackFailureTest : public PackTest {};

TEST_F(UnpackFailureTest, AValueFileThatCannotBeWrittenFailsTheUnpacking) {
  PackForT2(IDNO);
  // A folder in place of the value file: it cannot be replaced.
  std::filesystem::remove(File("T2", ".dat"));
  std::filesystem::create_directory(File("T2", ".dat"));
  EXPECT_LT(Read("T2"), 0);
  EXPECT_EQ(TakeError(), "CQmdVkx700ConfigObj::ReadStreams2File: Failed to write dat file.");
  EXPECT_TRUE(std::filesystem::is_directory(File("T2", ".dat")));
}

}  // namespace
