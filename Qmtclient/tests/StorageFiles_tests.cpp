// Compressed instances moved between files and the module, string streams
// into storages, files replaced from streams and storage blocks.
#include <sys/stat.h>

#include <fstream>

#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/tests/client_fixture.h"
#include "platform/testing/test_files.h"

namespace {

using namespace qmt::testing;

class StorageFilesTest : public ClientTest {
 protected:
  std::filesystem::path Folder() const { return machine_.driveC() / "Instances" / "T1"; }
  // Windows form of a file in the instance folder.
  static std::string InFolder(const std::string& name) { return "C:\\Instances\\T1\\" + name; }
  void SetUp() override {
    ClientTest::SetUp();
    std::filesystem::create_directories(Folder());
  }
};

TEST_F(StorageFilesTest, AFileIsReplacedWholeFromAStreamOfTheRootStorage) {
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  const std::u16string options = u"[VKx700 options]\r\n1\tBASIC\t1\r\n";
  ASSERT_EQ(Session().AddStream(Dialog().RootStorage(), u".opt", &options), S_OK);

  tqv::testing::WriteFile(Folder() / "T1.opt", "old options\r\n");
  ::chmod((Folder() / "T1.opt").c_str(), 0666);
  EXPECT_EQ(Session().ReplaceFileFromStream(InFolder("T1.opt"), u".opt"), 0);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.opt"), "[VKx700 options]\r\n1\tBASIC\t1\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((Folder() / "T1.opt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u) << "never writable by every user";
  EXPECT_EQ(tqv::testing::FileNames(Folder()), std::set<std::string>{"T1.opt"}) << "no saved copy is left behind";

  // A file that is not there yet is made.
  EXPECT_EQ(Session().ReplaceFileFromStream(InFolder("T2.opt"), u".opt"), 0);
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T2.opt"), "[VKx700 options]\r\n1\tBASIC\t1\r\n");
}

TEST_F(StorageFilesTest, AMissingStreamOrAnUnwritablePlaceLeavesTheFileAsItWas) {
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  const std::u16string flags = u"virtual flags";
  ASSERT_EQ(Session().AddStream(Dialog().RootStorage(), u".op_", &flags), S_OK);
  tqv::testing::WriteFile(Folder() / "T1.opt", "kept\r\n");
  struct Case {
    std::string path;
    std::u16string stream;
    std::string box;
  };
  const Case cases[] = {
      {InFolder("T1.opt"), u".opt", "Error|Failed to write file."},
      {"", u".op_", "Error|File to move has no path."},
      {"C:\\No such folder\\T1.op_", u".op_", "Error|Failed to write file."},
  };
  for (const Case& c : cases) {
    automation::AnswerMessageBox(IDOK);
    const size_t before = Boxes().size();
    EXPECT_EQ(Session().ReplaceFileFromStream(c.path, c.stream), E_FAIL) << c.path;
    ASSERT_EQ(Boxes().size(), before + 1) << c.path;
    EXPECT_EQ(Boxes().back(), c.box);
  }
  EXPECT_EQ(tqv::testing::ReadFile(Folder() / "T1.opt"), "kept\r\n");
  EXPECT_EQ(Dialog().SetSecurityAttributes(InFolder("T1.opt")), 0);
}

TEST_F(StorageFilesTest, AddStreamReplacesAStreamAndWritesANullTextAsItsCountAlone) {
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  IStorage* root = Dialog().RootStorage();
  const std::u16string first = u"first value", second = u"2";
  ASSERT_EQ(Session().AddStream(root, u"1101-0", &first), S_OK);
  ASSERT_EQ(Session().AddStream(root, u"1101-0", &second), S_OK);
  EXPECT_EQ(qmt::ReadStreamText(root, u"1101-0"), u"2");
  ASSERT_EQ(Session().AddStream(root, u"Contains", nullptr), S_OK);
  ComPtr<IStream> s;
  ASSERT_EQ(root->OpenStream(u"Contains", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put()), S_OK);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize, 4u);

  automation::AnswerMessageBox(IDOK);
  EXPECT_LT(Session().AddStream(root, u"a\\b", &first), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to create stream a\\b."});
}

TEST_F(StorageFilesTest, ABlockIsCopiedIntoTheStorageAndANullTargetIsRefused) {
  ASSERT_EQ(Session().CreateRootStorage(), S_OK);
  EXPECT_EQ(Session().CopyHGlobalToStorage(nullptr, Dialog().RootStorage()), S_OK) << "no block: nothing to do";
  CAxSimpleStorage* tree = nullptr;
  ASSERT_EQ(CreateAxSimpleStorage(&tree), S_OK);
  PutStream(tree, "Info", "Zone 1\nPAR_LEVEL\nA\n1\n0\n");
  HGLOBAL block = tree->GetHGlobal();
  tree->Release();
  EXPECT_EQ(Session().CopyHGlobalToStorage(block, Dialog().RootStorage()), S_OK);
  EXPECT_EQ(qmt::ReadStreamText(Dialog().RootStorage(), u"Info"), u"Zone 1\nPAR_LEVEL\nA\n1\n0\n");
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(Session().CopyHGlobalToStorage(block, nullptr), E_POINTER);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to copy storage."});
  GlobalFree(block);
}

TEST_F(StorageFilesTest, CompressWritesTheModulesInstanceCopyIntoACompoundFile) {
  const std::filesystem::path zpt = machine_.driveC() / "Temp" / "T1.zpt";
  tqv::testing::WriteFile(zpt, "an older file of that name");
  ASSERT_EQ(Session().Compress(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"C:\\Temp\\T1.zpt").Get(), 1), S_OK);
  auto j = Journal();
  EXPECT_TRUE(Contains(j, "1:WriteInstance T1")) << "the instance the caller named";
  EXPECT_TRUE(Contains(j, "1:SelectData 16 T1 0"));
  ComPtr<IStorage> file;
  ASSERT_EQ(StgOpenStorage(tqv::text::AnsiToWide(zpt.string()).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                           nullptr, 0, file.Put()),
            S_OK);
  EXPECT_EQ(qmt::ReadStreamText(file.Get(), u"Info"), u"element T1 type 16 object 1");
  file = nullptr;

  automation::AnswerMessageBox(IDOK);
  EXPECT_LT(Session().Compress(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"C:\\No such folder\\T1.zpt").Get(), 1), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to create doc file on C:\\No such folder\\T1.zpt."});
}

TEST_F(StorageFilesTest, DecompressHandsTheFileToTheModuleAndReopensTheInstance) {
  const std::filesystem::path zpt = machine_.driveC() / "Temp" / "T1.zpt";
  ASSERT_EQ(Session().Compress(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"C:\\Temp\\T1.zpt").Get(), 1), S_OK);
  Journal().clear();
  ASSERT_EQ(Session().Compress(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"C:\\Temp\\T1.zpt").Get(), 0), S_OK);
  const std::string me = ComputerName();
  EXPECT_EQ(JournalFrom(7), (std::vector<std::string>{"3:SelectData 16 T1 0", "3:SetData", "3:ReadInstance T1",
                                                      "3:Close", "3:Open T1 (null)"}));

  // A file that is not a compound file changes nothing in the module.
  tqv::testing::WriteFile(machine_.driveC() / "Temp" / "plain.zpt", "not a compound file");
  Journal().clear();
  automation::AnswerMessageBox(IDOK);
  EXPECT_LT(Session().Compress(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"C:\\Temp\\plain.zpt").Get(), 0), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Error|Failed to open file C:\\Temp\\plain.zpt."});
  for (const auto& line : Journal()) {
    EXPECT_EQ(line.find("SetData"), std::string::npos) << line;
    EXPECT_EQ(line.find("ReadInstance"), std::string::npos) << line;
  }
}

}  // namespace
