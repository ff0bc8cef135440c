// The instance commands against recording module objects: the option files
// from the module server, Save latest read, the ampere level and About
// dialogs, and the synchronizer (a recording class in this process).
#include <filesystem>

#include "Qmtclient/AboutDlg.h"
#include "Qmtclient/tests/client_fixture.h"
#include "Qmtclient/tests/synchronizer_double/SynchronizerDispatch.h"
#include "platform/registry/registry.h"

namespace {

using namespace qmt::testing;

// {F2D74CF2-4D01-4ED4-8BBF-1D3744A535FD}
constexpr CLSID kClsidSynchronizer = {0xF2D74CF2, 0x4D01, 0x4ED4, {0x8B, 0xBF, 0x1D, 0x37, 0x44, 0xA5, 0x35, 0xFD}};

// The synchronizer, recording its calls.
class FakeSynchronizer : public SynchronizerDispatch {
 public:
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  HRESULT FinalConstruct() override {
    Calls().push_back("created");
    return S_OK;
  }
  void OnLanguage(const std::string& language) override { Calls().push_back("Language " + language); }
  HRESULT OnRun(const std::string& instance) override {
    Calls().push_back("Run " + instance);
    return RunResult();
  }
  static HRESULT& RunResult() {
    static HRESULT result = S_OK;
    return result;
  }
};

class InstanceCommandsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(Session().GetInterfacesFromServer(Bstr(u"Fake").Get()), S_OK);
    Dialog().InstanceInfo().SetInstanceID(u"T1");
    Dialog().InstanceInfo().SetLanguage(u"de");
    CReg instance;
    ASSERT_EQ(instance.Create("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T1"), 0);
    instance.SetString("C:\\Inst\\T1", "InstanceDir");
    folder_ = machine_.root() / "c" / "Inst" / "T1";
    std::filesystem::create_directories(folder_);
    Put(".opt", "own opt");
    Put(".op_", "own op_");
    FakeSynchronizer::Calls().clear();
    FakeSynchronizer::RunResult() = S_OK;
    Journal().clear();
  }
  void Put(const char* extension, const std::string& text) {
    ASSERT_TRUE(tqv::fs::WriteFileAtomic((folder_ / (std::string("T1") + extension)).string(), text));
  }
  std::string Get(const char* extension) {
    std::string text;
    tqv::fs::ReadFileBytes((folder_ / (std::string("T1") + extension)).string(), text);
    return text;
  }
  std::filesystem::path folder_;
};

TEST_F(InstanceCommandsTest, TheOptionFilesComeFromAServerOnAnotherMachine) {
  const struct {
    const char* name;
    const char16_t* address;
    bool getDataFails;
    std::vector<std::string> journal;
    const char* opt;
    const char* flags;
    size_t boxes;
  } cases[] = {
      {"this machine", nullptr, false, {"2:ProcessData 3 (null)"}, "own opt", "own op_", 0},
      {"another machine",
       u"othermachine",
       false,
       {"1:SelectData 32768 T1 101", "1:GetData block", "2:ProcessData 3 (null)"},
       "opt of the server",
       "op_ of the server",
       0},
      {"another machine that cannot hand them out",
       u"othermachine",
       true,
       {"1:SelectData 32768 T1 101", "1:GetData block", "2:ProcessData 3 (null)"},
       "own opt",
       "own op_",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    Journal().clear();
    Put(".opt", "own opt");
    Put(".op_", "own op_");
    if (c.address) qmt::CQmtDialogTestAccess::SetServerAddress(Dialog(), c.address);
    if (c.getDataFails) {
      Script().failures["GetData"] = E_FAIL;
      automation::AnswerMessageBox(IDOK);
    }
    EXPECT_EQ(Session().SetupOptions(), S_OK);
    Script().failures.clear();
    EXPECT_EQ(Journal(), c.journal);
    EXPECT_EQ(Get(".opt"), c.opt);
    EXPECT_EQ(Get(".op_"), c.flags);
    EXPECT_EQ(Boxes().size(), c.boxes);
  }
}

TEST_F(InstanceCommandsTest, SaveLatestReadKeepsWhatWasReadLast) {
  ASSERT_EQ(Session().ReadFromTerminal(Bstr(u"T1").Get(), Bstr(u"Fake").Get(), Bstr(u"anna").Get(), 3), S_OK);
  // A later click showed one element.
  Dialog().ElementInfo().SetElementID(u"210");
  const size_t from = Journal().size();
  Dialog().OnFileSavelatestread();
  EXPECT_EQ(JournalFrom(from), (std::vector<std::string>{"3:SelectData 6 T1 101", "3:ProcessData 1 210"}));
}

TEST_F(InstanceCommandsTest, TheAmpereLevelDialogPreselectsAndHandsTheChoiceToBothObjects) {
  const struct {
    const char* name;
    const char16_t* stored;
    int preselected;
    int click;  // 0: Cancel
    const char16_t* result;
  } cases[] = {
      {"1 chooses 5", u"1", 264, 265, u"5"},
      {"5 chooses 1", u"5", 265, 264, u"1"},
      {"empty keeps 5", u"", 265, 265, u"5"},
      {"other text, cancelled", u"x", 265, 0, u"x"},
  };
  text_->texts = {{2037, "Ampere level of the terminal"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal().clear();
    Script().ampereLevel.clear();
    Dialog().InstanceInfo().SetAmpereLevel(c.stored);
    automation::OnNextDialog([&](HWND d) {
      char caption[64] = {};
      GetWindowTextA(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Ampere level of the terminal");
      EXPECT_EQ(IsDlgButtonChecked(d, c.preselected), static_cast<UINT>(BST_CHECKED));
      if (!c.click) {
        automation::Click(GetDlgItem(d, IDCANCEL));
        return;
      }
      automation::Click(GetDlgItem(d, c.click));
      automation::Click(GetDlgItem(d, IDOK));
    });
    Dialog().OnEditAmperelevel();
    EXPECT_EQ(std::u16string(Dialog().InstanceInfo().GetAmpereLevel().View()), c.result);
    if (c.click) {
      const std::string level = tqv::text::WideToAnsi(c.result);
      EXPECT_EQ(Script().ampereLevel, (std::map<int, std::string>{{1, level}, {2, level}}));
    } else {
      EXPECT_TRUE(Script().ampereLevel.empty());
    }
  }
}

TEST_F(InstanceCommandsTest, AboutShowsTheVersionAndTheRegisteredUser) {
  const struct {
    const char* name;
    const char* revision;
    bool user;
    const char* version;
    const char* userName;
  } cases[] = {
      {"version 2.1, revision 7, a user", "7", true, "2.1-7", "anna"},
      {"no revision, only .DEFAULT", nullptr, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CReg base;
    ASSERT_EQ(base.Open(kBaseKey), 0);
    base.SetString("2.1", "CurrentVersion");
    if (c.revision) base.SetString(c.revision, "CurrentRevision");
    else base.DeleteValue("CurrentRevision");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, ".DEFAULT\\Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    RegCloseKey(key);
    if (c.user) {
      ASSERT_EQ(RegCreateKeyExA(HKEY_USERS, "anna\\Software\\Microsoft\\MS Setup (ACME)\\User Info", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
                0);
      RegSetValueExA(key, "DefName", 0, REG_SZ, reinterpret_cast<const BYTE*>("anna"), 5);
      RegSetValueExA(key, "DefCompany", 0, REG_SZ, reinterpret_cast<const BYTE*>("Grid Works"), 11);
      RegCloseKey(key);
    } else {
      RegDeleteTreeA(HKEY_USERS, "anna");
    }
    qmt::CAboutDlg about(nullptr, nullptr);
    automation::OnNextDialog([&](HWND d) {
      char text[64] = {};
      GetDlgItemTextA(d, qmt::CAboutDlg::IDC_VERSION, text, sizeof text);
      EXPECT_STREQ(text, c.version);
      GetDlgItemTextA(d, qmt::CAboutDlg::IDC_USER, text, sizeof text);
      EXPECT_STREQ(text, c.userName);
      // Without a developer dialog Ctrl+D does nothing.
      automation::PressKey(d, 'D', automation::kControl);
      automation::Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(about.DoModal(), IDOK);
  }
}

TEST_F(InstanceCommandsTest, CtrlDInAboutOpensTheDeveloperSetup) {
  qmt::CAboutDlg about(Dialog().DeveloperDialog(), nullptr);
  std::string inner;
  automation::OnNextDialog([&](HWND d) {
    automation::OnNextDialog([&](HWND developer) {
      char caption[64] = {};
      GetWindowTextA(developer, caption, sizeof caption);
      inner = caption;
      EndDialog(developer, IDCANCEL);
    });
    automation::PressKey(d, 'D', automation::kControl);
    EXPECT_TRUE(IsWindow(d)) << "About stays open beneath";
    automation::Click(GetDlgItem(d, IDOK));
  });
  about.DoModal();
  EXPECT_EQ(inner, "Developer Setup");
}

TEST_F(InstanceCommandsTest, TheSynchronizerRunsOnlyLocallyAndAfterYes) {
  text_->texts = {{60008, "Values outside range get defaults. Continue?"}};
  const struct {
    const char* name;
    const char16_t* address;
    bool registered;
    int answer;
    std::vector<std::string> boxes;
    std::vector<std::string> calls;
  } cases[] = {
      {"yes", nullptr, true, IDYES, {"QMT|Values outside range get defaults. Continue?"}, {"created", "Language de", "Run T1"}},
      {"no", nullptr, true, IDNO, {"QMT|Values outside range get defaults. Continue?"}, {}},
      {"another server", u"othermachine", true, 0, {"QMT|This function can only be executed locally!"}, {}},
      {"not registered", nullptr, false, IDYES,
       {"QMT|Values outside range get defaults. Continue?", "QMT|COCreate Failed"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Begin();
    FakeSynchronizer::Calls().clear();
    Journal().clear();
    if (c.address) qmt::CQmtDialogTestAccess::SetServerAddress(Dialog(), c.address);
    DWORD cookie = c.registered ? Register<FakeSynchronizer>(kClsidSynchronizer, nullptr) : 0;
    automation::AnswerMessageBox(c.answer ? c.answer : IDOK);
    if (!c.registered) automation::AnswerMessageBox(IDOK);
    Dialog().OnEditSynchronization();
    if (cookie) CoRevokeClassObject(cookie);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(FakeSynchronizer::Calls(), c.calls);
    // After a run both module objects read the instance's values again.
    const bool reopened = std::find(Journal().begin(), Journal().end(), "1:Open T1 " + ComputerName()) != Journal().end() &&
                          std::find(Journal().begin(), Journal().end(), "2:Open T1 " + ComputerName()) != Journal().end();
    EXPECT_EQ(reopened, !c.calls.empty());
    qmt::CQmtDialogTestAccess::SetServerAddress(Dialog(), tqv::text::AnsiToWide(ComputerName()).c_str());
  }
}

// The same commands with the developer log on.
class InstanceCommandsLogTest : public InstanceCommandsTest {
 protected:
  bool DeveloperLog() const override { return true; }
};

TEST_F(InstanceCommandsLogTest, AFailedSynchronizerRunIsLoggedAndTheValuesAreReadAgain) {
  FakeSynchronizer::RunResult() = E_FAIL;
  DWORD cookie = Register<FakeSynchronizer>(kClsidSynchronizer, nullptr);
  automation::AnswerMessageBox(IDYES);
  Dialog().OnEditSynchronization();
  CoRevokeClassObject(cookie);
  EXPECT_EQ(FakeSynchronizer::Calls(), (std::vector<std::string>{"created", "Language de", "Run T1"}));
  // The client shows nothing of its own: the synchronizer reports its failures.
  EXPECT_EQ(Boxes().size(), 1u);
  const std::string log = LogText();
  EXPECT_NE(log.find("Method:\tOnEditSynchronization"), std::string::npos) << log;
  EXPECT_NE(log.find("Message:\tSynchronizer Run failed, HR=" + std::to_string(static_cast<int>(E_FAIL)) +
                     " The run failed."),
            std::string::npos)
      << log;
  EXPECT_NE(std::find(Journal().begin(), Journal().end(), "1:Open T1 " + ComputerName()), Journal().end());
}

}  // namespace
