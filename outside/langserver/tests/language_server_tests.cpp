// The resource text server's logic through its COM interface, on the built
// text database and on small databases made by the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "outside/langserver/language_server_object.h"
#include "outside/langserver/text_client.h"
#include "outside/langserver/text_database.h"
#include "platform/com/com_ptr.h"
#include "platform/fs/files.h"
#include "platform/machine/machine.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"
#include "platform/text/numbered_texts.h"

namespace tqv::langserver {
namespace {

using com::Bstr;

// The text database produced by the build, found relative to the built programs' folder, so the
// tests check real texts.
std::string BuiltDatabase() {
  return (tqv::testing::BuildBin() / ".." / "share" / "Resource" / "QmtTexts.db").lexically_normal().string();
}

class LanguageServerTest : public tqv::testing::MachineTest {
 protected:
  // Creates the object through its own factory rather than by class id, so these tests run the
  // logic without a server process.
  void SetUp() override {
    machine::EnsureLayout();
    // Adopt takes the factory's one reference, which is released when f leaves scope.
    auto f = com::ComPtr<IClassFactory>::Adopt(NewLanguageServerFactory());
    ASSERT_EQ(f->CreateInstance(nullptr, IID_ILanguageServer, server_.PutVoid()), S_OK);
  }
  // Returns "" when GetText fails with a null BSTR; the optional hr lets a test also check the
  // code.
  std::string Text(long number, HRESULT* hr = nullptr) {
    BSTR b = nullptr;
    HRESULT r = server_->GetText(number, &b);
    if (hr) *hr = r;
    Bstr owned = Bstr::Adopt(b);
    return text::WideToUtf8(owned.View());
  }
  std::string Language() {
    BSTR b = nullptr;
    EXPECT_EQ(server_->GetLanguage(&b), S_OK);
    return Bstr::Adopt(b).Ansi();
  }
  com::ComPtr<ILanguageServer> server_;
};

TEST_F(LanguageServerTest, TextsInEnglishAndGermanAndSwitching) {
  ASSERT_EQ(server_->OpenTextDatabase(Bstr(text::AnsiToWide(BuiltDatabase())).Get()), S_OK);
  EXPECT_EQ(Language(), "en");  // the default before any SetLanguage
  EXPECT_EQ(server_->SetLanguage(Bstr(u"en").Get()), S_OK);
  EXPECT_EQ(Text(2000), "&File");
  EXPECT_EQ(Text(60000), "Synchronization");
  EXPECT_EQ(Text(1009), "Loading parameters...");
  // A capitalised "DE" is accepted, and Language() reports it back as "de".
  EXPECT_EQ(server_->SetLanguage(Bstr(u"DE").Get()), S_OK);
  EXPECT_EQ(Language(), "de");
  EXPECT_EQ(Text(2000), "&Datei");
  EXPECT_EQ(Text(1301), "QMT-Werte werden dekomprimiert.\\nSollen auch die Gerätewerte dekomprimiert werden?");
  // Number 2035 has no German text, so the English one is answered.
  EXPECT_EQ(Text(2035), "Terminal Options");  // no German text: the English one
  EXPECT_EQ(server_->SetLanguage(Bstr(u"en").Get()), S_OK);
  EXPECT_EQ(Text(2000), "&File");
}

TEST_F(LanguageServerTest, UnknownNumberFailsAndLanguageNotOfferedFallsBackToEnglish) {
  ASSERT_EQ(server_->OpenTextDatabase(Bstr(text::AnsiToWide(BuiltDatabase())).Get()), S_OK);
  HRESULT hr = S_OK;
  EXPECT_EQ(Text(99999, &hr), "");
  EXPECT_EQ(hr, E_FAIL);
  com::ErrorDetails e;
  ASSERT_TRUE(com::TakeErrorDetails(&e));
  EXPECT_EQ(e.description, u"There is no text 99999.");
  ASSERT_EQ(server_->SetLanguage(Bstr(u"de").Get()), S_OK);
  // A language the database lacks answers kLanguageNotOffered and switches to English, as the
  // Language and Text checks after it show.
  hr = server_->SetLanguage(Bstr(u"fr").Get());
  EXPECT_EQ(hr, kLanguageNotOffered);
  EXPECT_TRUE(SUCCEEDED(hr));  // callers that only look for failures go on
  EXPECT_EQ(Language(), "en");
  EXPECT_EQ(Text(2000), "&File");
  // A null code is treated like a language not offered.
  EXPECT_EQ(server_->SetLanguage(nullptr), kLanguageNotOffered);
}

// Walks each way of being without usable texts: nothing opened yet, a missing file, a file that is
// no database, a database without languages, and a database that was closed.
TEST_F(LanguageServerTest, DatabaseThatCannotBeUsed) {
  EXPECT_EQ(Text(2000).size(), 0u);
  HRESULT hr = S_OK;
  Text(2000, &hr);
  EXPECT_EQ(hr, E_FAIL);  // nothing open yet
  EXPECT_EQ(server_->SetLanguage(Bstr(u"en").Get()), E_FAIL);
  EXPECT_EQ(server_->OpenTextDatabase(Bstr(u"C:\\Program Files\\Tqv\\Resource\\missing.db").Get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::filesystem::path junk = machine_.driveC() / "Temp" / "junk.db";
  // 600 bytes of 'x' make a file that exists but is no database, so the answer is E_FAIL rather
  // than file-not-found.
  ASSERT_TRUE(fs::WriteFileAtomic(junk.string(), std::string(600, 'x')));
  EXPECT_EQ(server_->OpenTextDatabase(Bstr(text::AnsiToWide(junk.string())).Get()), E_FAIL);
  WriteTextDatabase({}, "C:\\Temp\\empty.db");  // a database without languages
  EXPECT_EQ(server_->OpenTextDatabase(Bstr(u"C:\\Temp\\empty.db").Get()), E_FAIL);
  // Open, close: no texts any more.
  WriteTextDatabase({{"en", "English", {{1, "one"}}}}, "C:\\Temp\\small.db");
  ASSERT_EQ(server_->OpenTextDatabase(Bstr(u"C:\\Temp\\small.db").Get()), S_OK);
  EXPECT_EQ(Text(1), "one");
  EXPECT_EQ(server_->CloseTextDatabase(), S_OK);
  Text(1, &hr);
  EXPECT_EQ(hr, E_FAIL);
}

// TextOr and TextOrAnsi give the caller's fallback for a null server, with no database open, and
// for an unknown number; otherwise they give the server's text.
TEST_F(LanguageServerTest, ClientHelperKeepsItsOwnTextWhenTheServerCannotGiveOne) {
  EXPECT_EQ(TextOr(nullptr, 2000, u"File"), u"File");
  EXPECT_EQ(TextOr(server_.Get(), 2000, u"File"), u"File");  // nothing open
  WriteTextDatabase({{"en", "English", {{2000, "&File"}, {7, "a\\nb\\tc"}}}}, "C:\\Temp\\small.db");
  ASSERT_EQ(server_->OpenTextDatabase(Bstr(u"C:\\Temp\\small.db").Get()), S_OK);
  EXPECT_EQ(TextOr(server_.Get(), 2000, u"File"), u"&File");
  EXPECT_EQ(TextOr(server_.Get(), 2001, u"Save"), u"Save");
  EXPECT_EQ(TextOrAnsi(server_.Get(), 2001, "Sp\xe4ter"), "Sp\xe4ter");
  // Texts keep their escapes as two characters; ExpandTextEscapes turns "\n" and "\t" into a
  // newline and a tab.
  EXPECT_EQ(tqv::text::ExpandTextEscapes(TextOr(server_.Get(), 7, u"")), u"a\nb\tc");
  // A backslash before another character, or at the end, stays as it is.
  EXPECT_EQ(tqv::text::ExpandTextEscapes(u"x\\y\\"), u"x\\y\\");
}

TEST(TextFiles, ParseReportsBadLinesAndEveryGermanTextHasAnEnglishOne) {
  std::vector<std::string> errors;
  // Six lines: a comment, a good text 1, a line without a TAB, text 1 again, a blank line and an
  // empty text 2. Only the two bad lines are reported, and the first text of 1 is kept.
  auto l = ParseTextFile("# c\n1\tone\nnot a line\n1\tagain\n\n2\t\n", &errors);
  EXPECT_EQ(l.texts.size(), 2u);
  EXPECT_EQ(l.texts[1], "one");
  EXPECT_EQ(l.texts[2], "");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "line 3: expected a number, a TAB and the text");
  EXPECT_EQ(errors[1], "line 4: text 1 given twice");

  LanguageTexts english, german;
  errors.clear();
  ASSERT_TRUE(ReadTextFolder((tqv::testing::SourceDir() / "outside/langserver/texts/en").string(), english, errors));
  ASSERT_TRUE(ReadTextFolder((tqv::testing::SourceDir() / "outside/langserver/texts/de").string(), german, errors));
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Each German number must also have an English text, so a missing German text can fall back to
  // it.
  for (auto& [n, t] : german.texts) EXPECT_TRUE(english.texts.count(n)) << n;
}

class TextFolderTest : public tqv::testing::MachineTest {};

TEST_F(TextFolderTest, FolderFilesAreReadInNameOrderAndANumberInTwoFilesIsAnError) {
  auto folder = machine_.root() / "texts";
  // b.txt is written before a.txt, but reading in name order takes a.txt first, so b.txt's text 1
  // is the one reported.
  tqv::testing::WriteFile(folder / "b.txt", "2\ttwo\n1\tagain\n");
  tqv::testing::WriteFile(folder / "a.txt", "1\tone\n");
  // Not read, because only *.txt files are collected.
  tqv::testing::WriteFile(folder / "notes.md", "not a text file\n");
  LanguageTexts l;
  std::vector<std::string> errors;
  ASSERT_TRUE(ReadTextFolder(folder.string(), l, errors));
  EXPECT_EQ(l.texts, (std::map<long, std::string>{{1, "one"}, {2, "two"}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (folder / "b.txt").string() + ": text 1 given in another file too");

  errors.clear();
  // A missing folder is tried as a plain file, which fails to read: one error, and false.
  EXPECT_FALSE(ReadTextFolder((folder / "missing").string(), l, errors));
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace tqv::langserver
