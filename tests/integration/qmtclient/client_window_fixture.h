#pragma once
// The parameter setting window as the tool starters see it: the instance T7
// of the sample module opened through IQmtRun Open on a thread of the test
// (the call returns when the window closes), and the window driven from the
// test's own thread with the automation across processes, as a person
// would. The developer log of the tool family is on, so the client keeps
// its log and its root storages in C:\Temp\QMT.
#include <signal.h>

#include <mutex>
#include <optional>
#include <thread>

#include "client_process_fixture.h"
#include "platform/session/queue.h"
#include "platform/storage/storage_interfaces.h"
#include "platform/text/codepage.h"
#include "platform/ui/remote_client.h"

namespace qmtclient_process {

using tqv::ui::remote::ControlRef;
using tqv::ui::remote::Status;
using tqv::ui::remote::WindowRef;

inline constexpr const char* kTitle = "Station A/Bay 1/Terminal 7 - Qumetra";
inline constexpr int kTree = 2;        // the view control's tree
inline constexpr int kChildList = 3;   // its list of a node's children
inline constexpr int kToolBar = 59392;
inline constexpr int kStatusBar = 59393;

// The text of a string stream (a 32-bit count, then UTF-16LE), in 8 bits.
inline std::string StreamText(IStorage* storage, const std::string& name) {
  ComPtr<IStream> s;
  if (FAILED(storage->OpenStream(tqv::text::AnsiToWide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                 s.Put())))
    return "<none>";
  unsigned char head[4] = {};
  ULONG got = 0;
  s->Read(head, 4, &got);
  const std::uint32_t count = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint32_t(head[3]) << 24);
  std::string bytes(count, '\0');
  s->Read(bytes.data(), count, &got);
  std::u16string text;
  for (size_t i = 0; i + 1 < got; i += 2) {
    const char16_t c = char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return tqv::text::WideToAnsi(text);
}

class ClientWindowTest : public ClientProcessTest {
 protected:
  void SetUp() override {
    ClientProcessTest::SetUp();
    DeveloperLog(true);
    // This thread joins the session before the opener's thread does: two
    // threads that connect at once while the set-up's broker ends can both
    // start a connection (the session layer serialises only one).
    ASSERT_TRUE(ui_.List().ok());
  }
  void TearDown() override {
    // A window left open is closed without saving, and its call waited for.
    ReleaseObject();
    if (opener_.joinable()) {
      if (auto w = ui_.Find(WindowRef::Caption(kTitle), 0); w.ok()) {
        ui_.AnswerButton(Pid(), "QMT", tqv::ui::remote::ButtonId("No"));
        PostMessageA(w.value, WM_CLOSE, 0, 0);
      }
      OpenResult();
    }
    ClientProcessTest::TearDown();
  }

  // Opens T7 (made on the first call, named "T7") in the window from a
  // thread of its own with the client's language and communication-setup
  // switch, and waits for the window.
  void OpenWindow(const char* language = nullptr, LONG commSetup = 1) {
    ASSERT_FALSE(opener_.joinable());
    const bool create = !made_;
    made_ = true;
    std::string lang = language ? language : "";
    opened_ = E_PENDING;
    opener_ = std::thread([this, create, lang, commSetup] {
      CoInitialize(nullptr);
      {
        ComPtr<IQmtRun> run;
        HRESULT hr = CoCreateInstance(CLSID_QmtClientObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmtRun, run.PutVoid());
        ComPtr<IQmtConfig> config;
        if (SUCCEEDED(hr)) hr = run->QueryInterface(IID_IQmtConfig, config.PutVoid());
        if (SUCCEEDED(hr) && create) {
          hr = config->CreateInstance(Bstr(u"T7").Get(), Bstr(u"T7").Get(), Bstr(u"VKx700").Get(), nullptr);
        }
        if (SUCCEEDED(hr) && !lang.empty()) hr = run->put_Language(Bstr::FromAnsi(lang).Get());
        if (SUCCEEDED(hr)) hr = run->put_CommSetup(commSetup);
        if (SUCCEEDED(hr)) {
          std::lock_guard<std::mutex> lock(objectMu_);
          object_ = run;
        }
        if (SUCCEEDED(hr)) {
          hr = run->Open(Bstr(u"T7").Get(), nullptr, Bstr(u"VKx700").Get(), Bstr(u"Station A/Bay 1/Terminal 7").Get(),
                             Bstr(u"anna").Get(), 3);
        }
        opened_ = hr;
      }
      CoUninitialize();
    });
    window_ = nullptr;
    auto found = ui_.Find(Window(), 30000);
    ASSERT_TRUE(found.ok()) << found.error;
    window_ = found.value;
    // The window has its title while it is set up; it shows once that is done.
    ASSERT_TRUE(WaitUntil([&] {
      auto d = ui_.Describe(WindowRef::Handle(window_));
      return d.ok() && d.value.visible;
    }));
  }
  // The object whose window is open (a second caller's reference to it:
  // calls through it are served inside the window's modal loop). Release
  // it before the window closes.
  ComPtr<IQmtRun> Object() {
    std::lock_guard<std::mutex> lock(objectMu_);
    return object_;
  }
  void ReleaseObject() {
    std::lock_guard<std::mutex> lock(objectMu_);
    object_ = nullptr;
  }
  // Open's result once the window has closed. A window that has not closed
  // within a minute is a failure, and its client is ended so that the
  // opener's call returns and the tests go on.
  HRESULT OpenResult() {
    if (!opener_.joinable()) return opened_;
    if (!WaitUntil([&] { return opened_.load() != E_PENDING; }, 60000)) {
      ADD_FAILURE() << "the window did not close: Open has not returned within a minute\n" << Scene();
      for (DWORD pid : ClientProcesses()) kill(static_cast<pid_t>(pid), SIGKILL);
    }
    opener_.join();
    return opened_;
  }
  // The window by its handle once it was found: a box or progress window of
  // a command may bear the same caption while it is up.
  WindowRef Window() const { return window_ ? WindowRef::Handle(window_) : WindowRef::Caption(kTitle); }
  // The windows of the session and the window's children, for a failure's
  // message.
  std::string Scene() {
    std::string out = "window " + std::to_string(HwndNumber(window_)) + "\n";
    for (const auto& r : ui_.List().value)
      out += std::to_string(HwndNumber(r.hwnd)) + " pid " + std::to_string(r.pid) + " " + r.className + " \"" +
             r.caption + "\"" + (r.visible ? " visible" : "") + "\n";
    for (const auto& c : ui_.Children(WindowRef::Handle(window_)).value)
      out += "  " + std::to_string(c.id) + " " + c.className + (c.visible ? " visible" : "") + "\n";
    return out;
  }
  bool WindowOpen() { return ui_.Find(WindowRef::Caption(kTitle), 0).ok(); }
  DWORD Pid() {
    for (const auto& row : ui_.List().value)
      if (window_ ? row.hwnd == window_ : row.caption == kTitle) return row.pid;
    return 0;
  }
  std::vector<std::string> Column(int control, size_t column = 0) {
    std::vector<std::string> out;
    for (const auto& i : ui_.Items(Window(), ControlRef::Id(control)).value)
      out.push_back(column < i.columns.size() ? i.columns[column] : "");
    return out;
  }
  // The rows of the parameter view shown.
  int VisibleRows() {
    int n = 0;
    for (const auto& c : ui_.Children(Window()).value) n += c.className == "QmtParameterField" && c.visible ? 1 : 0;
    return n;
  }
  std::optional<tqv::ui::remote::ControlRow> Child(int id) {
    for (const auto& c : ui_.Children(Window()).value)
      if (c.id == id) return c;
    return std::nullopt;
  }
  // Replaces the value a row's text box shows (typed in front of it, then
  // the old characters deleted).
  void EnterValue(const std::string& shown, const std::string& value) {
    ASSERT_TRUE(ui_.Type(Window(), ControlRef::Text(shown), value).ok());
    std::string deletes;
    for (size_t i = 0; i < shown.size(); ++i) deletes += i ? " Delete" : "Delete";
    ASSERT_TRUE(ui_.Keys(Window(), deletes).ok());
  }
  std::string ClientLog() const { return tqv::testing::ReadFile(C() / "Temp" / "QMT" / "qmtclient.log"); }
  size_t CountInLog(const std::string& text) const {
    const std::string log = ClientLog();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  std::string ValueLine(const std::string& key) const {
    std::istringstream in(tqv::testing::ReadFile(C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "T7.dat"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(key + "\t", 0) == 0) return line;
    }
    return "<none>";
  }
  // What the client handed the module to save, oldest first: its root
  // storages (kept as files with the developer log on) that hold a
  // "Contains" list and no "Info".
  std::vector<std::map<std::string, std::string>> SavedStorages() const {
    std::vector<std::pair<std::filesystem::file_time_type, std::map<std::string, std::string>>> found;
    for (const auto& e : std::filesystem::directory_iterator(C() / "Temp" / "QMT")) {
      // The module keeps its own ("qmd*") beside them.
      if (e.path().extension() != ".TMP" || e.path().filename().string().rfind("qmt", 0) != 0) continue;
      ComPtr<IStorage> s;
      if (FAILED(StgOpenStorage(tqv::text::AnsiToWide(e.path().string()).c_str(), nullptr,
                                STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, s.Put())))
        continue;
      if (StreamText(s.Get(), "Info") != "<none>") continue;
      const std::string contains = StreamText(s.Get(), "Contains");
      if (contains == "<none>") continue;
      std::map<std::string, std::string> streams{{"Contains", contains}};
      std::istringstream names(contains);
      for (std::string name; std::getline(names, name);) streams[name] = StreamText(s.Get(), name);
      found.emplace_back(e.last_write_time(), std::move(streams));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::map<std::string, std::string>> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
  }

  tqv::ui::remote::Client ui_{20000};
  HWND window_ = nullptr;
  std::thread opener_;
  std::mutex objectMu_;
  ComPtr<IQmtRun> object_;
  std::atomic<HRESULT> opened_{E_PENDING};
  bool made_ = false;
};

}  // namespace qmtclient_process
