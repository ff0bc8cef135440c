// QmtStart with the real parameter tool client on a machine made by
// tqv-setup (module server, sample module VKx700, text server): the set-up's
// link names the client's program, a view opens the client's parameter
// window, and closing that window ends the request's worker; a view of an
// element opens the window on it; cut, paste, save as, delete project and
// download reach the client and leave the registry as the configuration tool
// expects. The machine has the configuration tool's application key, as its
// own set-up writes it. Requests that build on each other go in separate
// sessions: within one, QmtStart runs them at the same time.
#include "tests/integration/qmtstart/qmtstart_fixture.h"

#include <thread>

#include "Qmtclient/qmtclient.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/bstr.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/session/window.h"
#include "platform/testing/wait_until.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace qmtstart_process {
namespace {

class QmtStartClientTest : public QmtStartTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    std::filesystem::create_directories(machine_.driveC() / "Projects" / "Demo");
    // What the configuration tool's own set-up writes: its application key,
    // with its folder (QmtStart adds the server name).
    std::filesystem::create_directories(machine_.driveC() / "Krt");
    SetValues(krt::kKrtAppKey, {{"InstanceDir", "C:\\Krt"}});
  }
};

TEST_F(QmtStartClientTest, AViewOpensTheClientWindowAndClosingItEndsTheWorker) {
  EXPECT_TRUE(tqv::fs::Exists("C:\\Program Files\\Tqv\\Qmt\\QmtClient.exe"));
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTInstalledModules", "req:QMTViewTerminal VKx700 C:\\Projects\\Demo T1 Station A\\Bay 1",
                            "wait-window:Station A/Bay 1 - Qumetra", "req:QMTTerminate", "sleep:500",
                            "close:Station A/Bay 1 - Qumetra", "end"}}));
  Lines answers;
  for (auto& l : Starting(lines, "DATA ")) answers.push_back(Answer(l));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].rfind("DATA QMTInstalledModules B ", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1], "DATA QMTViewTerminal A");
  EXPECT_TRUE(Has(lines, "ACK 0 0"));
  EXPECT_EQ(lines.back(), "exit 0");
  const std::string id = RegValue(ObjectKey("T1"), "T1");
  EXPECT_EQ(RegValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\" + id, "Module"), "VKx700");
  EXPECT_EQ(RegValue(ObjectKey("T1"), "ObjectName"), "Station A/Bay 1");
  EXPECT_NE(PrjFb().find("[T1]\r\nFBNUM="), std::string::npos) << PrjFb();
}

// One session of the configuration tool: the requests, then QMTTerminate,
// which ends QmtStart only when every request's worker has finished.
Lines Session(const Lines& requests) { return Steps({kStartAndInit, requests, kTerminate}); }

// The driver's answers without their times.
Lines Answers(const Lines& lines) {
  Lines out;
  for (const auto& l : Starting(lines, "DATA ")) out.push_back(Answer(l));
  return out;
}

std::string InstanceKey(const std::string& id) { return "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\" + id; }

// The module's own questions while the client copies (compresses) and
// pastes (decompresses) an instance, answered by the unattended policy.
const Box kCompress{"Compress", "QMT values will be included. \nDo you also want to include Terminal values?"};
const Box kDecompress{"Decompress", "QMT values will be decompressed.\nDo you also want to decompress Terminal values?"};

// The configuration tool names modules as QMTInstalledModules listed them.
const Lines kCreateA1A2 = {"req:QMTInstalledModules", "req:QMTCreateTerminal VKX700 C:\\Projects\\Demo A1 x Bay 1",
                           "req:QMTCreateTerminal VKX700 C:\\Projects\\Demo A2 x Bay 2"};

// The instance is open in the client's window already, for another caller
// (through COM, as the SCADA starter opens it): QmtStart's view of it opens
// no second window, and the person gets QmtStart's own "already open" box.
TEST_F(QmtStartClientTest, AViewOfAnInstanceOpenInAWindowAlreadyShowsTheAlreadyOpenBox) {
  SetValues(ObjectKey("T1"), {{"T1", "T1"}, {"ObjectType", "VKx700"}, {"ObjectName", "Station A/Bay 1"}});
  constexpr char kHeld[] = "Held elsewhere - Qumetra";
  std::thread opener([] {
    CoInitialize(nullptr);
    {
      tqv::com::ComPtr<IQmtRun> run;
      tqv::com::ComPtr<IQmtConfig> config;
      HRESULT hr = CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun, run.PutVoid());
      if (SUCCEEDED(hr)) hr = run->QueryInterface(IID_IQmtConfig, config.PutVoid());
      const tqv::com::Bstr id(u"T1"), module(u"VKx700");
      if (SUCCEEDED(hr)) hr = config->CreateInstance(id.Get(), id.Get(), module.Get(), nullptr);
      if (SUCCEEDED(hr)) run->Open(id.Get(), nullptr, module.Get(), tqv::com::Bstr(u"Held elsewhere").Get(), nullptr, 3);
    }
    CoUninitialize();
  });
  HWND held = nullptr;
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return (held = FindWindowA(nullptr, kHeld)) != nullptr; }, 30000));
  Lines lines = Run(Session({"req:QMTViewTerminal VKx700 C:\\Projects\\Demo T1 Station A\\Bay 1", "sleep:500"}));
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_FALSE(Has(lines, "window \"Station A/Bay 1 - Qumetra\"")) << ::testing::PrintToString(lines);
  const std::vector<Box> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), Box{"Warning", "QMT Already Open. Please close QMT and try again."}),
            boxes.end())
      << ::testing::PrintToString(boxes);
  EXPECT_EQ(FindWindowA(nullptr, kHeld), held) << "the window stays";
  PostMessageA(held, WM_CLOSE, 0, 0);
  opener.join();
}

TEST_F(QmtStartClientTest, ViewingAnElementOpensTheClientWindowThere) {
  EXPECT_EQ(Run(Session(kCreateA1A2)).back(), "exit 0");
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTViewObject C:\\Projects\\Demo A1 200 x skipped C:\\Element path",
                            "wait-window:C:/Element path - Qumetra", "req:QMTTerminate", "sleep:500",
                            "close:C:/Element path - Qumetra", "end"}}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTViewObject A")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "window \"C:/Element path - Qumetra\"")) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_EQ(Boxes(), std::vector<Box>{});
}

TEST_F(QmtStartClientTest, CutThenPasteMovesTheInstanceToTheNewObject) {
  EXPECT_EQ(Run(Session(kCreateA1A2)).back(), "exit 0");
  const std::string cutId = RegValue(ObjectKey("A2"), "A2");
  ASSERT_EQ(RegValue(InstanceKey(cutId), "Module"), "VKX700");
  Lines lines = Run(Session({"req:QMTCutTerminal C:\\Projects\\Demo A2"}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTCutTerminal A")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(KeyExists(ObjectKey("A2")));
  EXPECT_TRUE(KeyExists(ObjectKey("A1")));
  EXPECT_EQ(RegValue(krt::kCopyKey, "ObjectType"), "VKX700");
  EXPECT_EQ(RegValue(krt::kCopyKey, "ObjectName"), "Bay 2");
  EXPECT_NE(PrjFb().find("[A2]\r\nFBNUM=0\r\nFB=\r\n"), std::string::npos) << PrjFb();
  // The client keeps the cut instance in its copy storage only: its files
  // are gone.
  EXPECT_FALSE(std::filesystem::exists(machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "Instances" / cutId));

  lines = Run(Session({"req:QMTPasteTerminal C:\\Projects\\Demo A3"}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTPasteTerminal A")) << ::testing::PrintToString(lines);
  const std::string pastedId = RegValue(ObjectKey("A3"), "A3");
  EXPECT_NE(pastedId, cutId);
  EXPECT_EQ(RegValue(ObjectKey("A3"), "ObjectType"), "VKX700");
  EXPECT_EQ(RegValue(ObjectKey("A3"), "ObjectName"), "Bay 2");
  EXPECT_EQ(RegValue(InstanceKey(pastedId), "Module"), "VKX700");
  EXPECT_EQ(Boxes(), (std::vector<Box>{kCompress, kDecompress}));
}

TEST_F(QmtStartClientTest, SaveAsCopiesEveryInstanceAndDeleteProjectRemovesThem) {
  EXPECT_EQ(Run(Session(kCreateA1A2)).back(), "exit 0");
  // Copy and paste as the engineer does them: one after the other.
  Run(Session({"req:QMTCopyTerminal C:\\Projects\\Demo A2"}));
  Run(Session({"req:QMTPasteTerminal C:\\Projects\\Demo A3"}));
  std::vector<std::string> oldIds;
  for (const char* o : {"A1", "A2", "A3"}) oldIds.push_back(RegValue(ObjectKey(o), o));
  ASSERT_EQ(RegValue(InstanceKey(oldIds[2]), "Module"), "VKX700");

  std::filesystem::create_directories(machine_.driveC() / "Projects" / "Copy");
  Lines lines = Run(Session({"req:QMTSaveAs C:\\Projects\\Demo C:\\Projects\\Copy"}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTSaveAs A")) << ::testing::PrintToString(lines);
  const std::string copyKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\C:/Projects/Copy\\";
  std::vector<std::string> newIds;
  for (const char* o : {"A1", "A2", "A3"}) {
    const std::string id = RegValue(copyKey + o, o);
    EXPECT_EQ(RegValue(InstanceKey(id), "Module"), "VKX700") << o << " " << id;
    EXPECT_EQ(RegValue(copyKey + o, "ObjectType"), "VKX700") << o;
    newIds.push_back(id);
  }
  for (std::size_t i = 0; i < oldIds.size(); ++i) EXPECT_NE(newIds[i], oldIds[i]);

  lines = Run(Session({"req:QMTDeleteProject C:\\Projects\\Demo"}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTDeleteProject A")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(KeyExists(kProjectKey));
  for (const auto& id : oldIds) EXPECT_FALSE(KeyExists(InstanceKey(id))) << id;
  for (const auto& id : newIds) EXPECT_TRUE(KeyExists(InstanceKey(id))) << id;
  // The copy and paste, then one of each for every object saved.
  EXPECT_EQ(Boxes(), (std::vector<Box>{kCompress, kDecompress, kCompress, kDecompress, kCompress, kDecompress,
                                       kCompress, kDecompress}));
}

TEST_F(QmtStartClientTest, DownloadWritesTheObjectsInstanceToItsTerminal) {
  EXPECT_EQ(Run(Session(kCreateA1A2)).back(), "exit 0");
  Lines lines = Run(Session({"req:QMTDownload C:\\Projects\\Demo A1"}));
  EXPECT_TRUE(Has(Answers(lines), "DATA QMTDownload A")) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.back(), "exit 0");
  // The client wrote the object's instance to its terminal through the
  // communication manager (its simulated terminal keeps a transcript).
  const std::string id = RegValue(ObjectKey("A1"), "A1");
  const std::string transcript =
      tqv::testing::ReadFile(machine_.root() / "linkhub" / "terminals" / id / "transcript.txt");
  EXPECT_EQ(transcript.rfind("Connect", 0), 0u) << transcript;
  EXPECT_NE(transcript.find("\nWrite group 0: 2101, "), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\nDisConnect"), std::string::npos) << transcript;
  // The client's question before it writes a terminal that has options,
  // answered OK; QmtStart reported no failure.
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
  EXPECT_EQ(boxes[0].caption, "QMT");
  EXPECT_EQ(boxes[0].text.rfind("This terminal support options", 0), 0u) << boxes[0].text;
}

}  // namespace
}  // namespace qmtstart_process
