// Texts by number: the own string table, the text server in front of it,
// and the plotter's text files of the text database.
#include "hexmire/HexmireText.h"

#include "hexmire/HexmireConstants.h"
#include "hexmire_test_support.h"
#include "outside/langserver/language_server_object.h"
#include "outside/langserver/text_database.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/machine/machine.h"

namespace hexmire::testing {
namespace {

// Fixture for the text lookups; Server() puts a text server in front of them, and without it only
// the own string table answers.
class TextsTest : public HexmireTest {
 protected:
  // Host().textServer is cleared before server_ is released, so the host never keeps a pointer to
  // a released server; the base TearDown runs last.
  void TearDown() override {
    Host().textServer = nullptr;
    server_.Reset();
    HexmireTest::TearDown();
  }
  // A text server on a database of the given English texts.
  void Server(const std::map<long, std::string>& texts) {
    tqv::machine::EnsureLayout();
    tqv::langserver::LanguageTexts en{"en", "English", texts};
    std::string db = (machine_.driveC() / "texts.db").string();
    tqv::langserver::WriteTextDatabase({en}, db);
    auto factory = tqv::com::ComPtr<IClassFactory>::Adopt(tqv::langserver::NewLanguageServerFactory());
    // A failed ASSERT returns from this helper only, so the host's text server is then never set
    // and the test goes on against the own table.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ILanguageServer, server_.PutVoid()), S_OK);
    ASSERT_EQ(server_->OpenTextDatabase(tqv::com::Bstr::FromAnsi(db).Get()), S_OK);
    Host().textServer = server_.Get();
  }
  tqv::com::ComPtr<ILanguageServer> server_;
};

TEST_F(TextsTest, OwnStringTableHoldsEveryTextTheModelAsksFor) {
  for (long id : {text::kZdir, text::kLineReference, text::kPhs, text::kSettingGroupFormat, text::kPhE, text::kPhPh,
                  text::kLoop, text::kPhase, text::kNoFormula, text::kNoMenuString, text::kNoHexmireIni,
                  text::kErrorReadingConfig, text::kNotEnoughMemory, text::kLoad, text::kModuleChanged,
                  text::kConfigFileFailed, text::kWrongFault, text::kNonRequested, text::kParameter, text::kAppName})
    EXPECT_FALSE(OwnText(id).empty()) << id;
  // Four fixed group names, one name per loop and six menu entries follow on from their first
  // numbers.
  for (long id = text::kFixedGroupFirst; id < text::kFixedGroupFirst + 4; ++id) EXPECT_FALSE(OwnText(id).empty());
  for (long id = text::kLoopNameFirst; id < text::kLoopNameFirst + kLoops; ++id) EXPECT_FALSE(OwnText(id).empty());
  for (long id = kIdMenuFirst; id < kIdMenuFirst + 6; ++id) EXPECT_FALSE(OwnText(id).empty());
  // One number can hold several newline-separated parts; the menu text is the last one, with its
  // shortcut after a tab.
  EXPECT_EQ(OwnText(4166), "Place image to the clipboard\nCopy to Clipboard\nCopy to Clipboard\tCtrl+C");
  EXPECT_EQ(OwnText(4200), " (*.ini)|*.ini||");
  // An unknown number gives an empty string, not an error.
  EXPECT_EQ(OwnText(12345678), "");
  EXPECT_EQ(GetText(4169), "Error reading configuration files");  // no server: the own text
}

TEST_F(TextsTest, ServerTextsComeFirstWithTheirEscapesExpanded) {
  // The database holds backslash-t and backslash-n as two characters each; GetText turns them into
  // a tab and a newline.
  Server({{4169, "Server says\\tno\\nconfiguration"}, {4242, "Wrong"}});
  EXPECT_EQ(GetText(4169), "Server says\tno\nconfiguration");
  EXPECT_EQ(GetText(4242), "Wrong");
  // A number the server refuses comes from the own table.
  EXPECT_EQ(GetText(4241), "Configuration file failed");
}

// In the rows with newlines, the part is everything after the second newline, tabs included; an
// empty middle part still counts, and one newline or none gives an empty part.
TEST_F(TextsTest, MenuPartIsWhatFollowsTheSecondSeparator) {
  struct Row {
    const char* text;
    const char* part;
  };
  const Row rows[] = {
      {"Show/Hide fault points\nFaults\nFaults", "Faults"},
      {"Copy\nCopy\nCopy to Clipboard\tCtrl+C", "Copy to Clipboard\tCtrl+C"},
      {"Configuration of load zone\n\nConfiguration of load zone...", "Configuration of load zone..."},
      {"per Loop\nLoop", ""},
      {"Save configuration file", ""},
      {"ZM\tZM\tZM", "ZM"},
  };
  for (const Row& row : rows) EXPECT_EQ(MenuPart(row.text), row.part) << row.text;
}

TEST_F(TextsTest, SecondLanguageTranslatesOnlyNumbersTheFirstHas) {
  std::string texts = (tqv::testing::SourceDir() / "outside" / "langserver" / "texts").string();
  std::vector<std::string> errors;
  // errors collects the problems of both parses, so one check covers the English and the German
  // file.
  auto en = tqv::langserver::ParseTextFile(tqv::testing::ReadFile(texts + "/en/hexmire.txt"), &errors);
  auto de = tqv::langserver::ParseTextFile(tqv::testing::ReadFile(texts + "/de/hexmire.txt"), &errors);
  EXPECT_TRUE(errors.empty());
  // The lower bound keeps the loop below from passing on an empty or failed German parse.
  ASSERT_GT(de.texts.size(), 100u);
  // Every German number must exist in English; the reverse is not required.
  for (const auto& [number, text] : de.texts) EXPECT_TRUE(en.texts.count(number)) << number;
  // The names compared with zone sections stay English in every language.
  for (long id : {text::kZdir, text::kLineReference, text::kPhs, text::kLoad}) EXPECT_FALSE(de.texts.count(id)) << id;
}

}  // namespace
}  // namespace hexmire::testing
