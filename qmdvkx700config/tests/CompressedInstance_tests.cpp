// Packing an instance into a ".zpt" file and unpacking it into another, and
// the comparison file of tool and terminal values.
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

// A paste unpacks what the last copy packed into another instance: with no
// file of its own, T2 takes the newest packed instance of the folder, not
// an older file another client left there; an empty folder has none.
TEST_F(PackTest, APasteTakesTheNewestPackedInstanceWhenTheTargetHasNoFileOfItsOwn) {
  SetFolder();
  std::filesystem::create_directories(Folder());
  WriteFile(Folder() / "A.zpt", "another client's older file");
  std::filesystem::last_write_time(Folder() / "A.zpt", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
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
