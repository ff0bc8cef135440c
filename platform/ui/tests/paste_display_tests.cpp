// Pastes from other X11 programs that answer badly, on an X11 display of the
// tests' own (tqv-selection-peer plays the other program): a person's
// Ctrl+V or middle click ends within the read's deadline and pastes nothing,
// never the program's own earlier copy; memory stays flat against an owner
// that never stops sending, and the owner's transfer ends with the paste.
// And what the program answers as an owner: TARGETS, TIMESTAMP and MULTIPLE,
// and no pieces kept for a reader that went away or stopped reading.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/testing/child_process.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/tests/edit_display_fixture.h"

namespace {

using namespace tqv::ui::testing;
namespace fs = std::filesystem;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The most a selection read may take, and what the person's keys and a
// loaded machine may add to it.
constexpr int kReadMs = 2000;
constexpr int kSlackMs = 2500;

// The other X11 program, its lines in a file.
class Peer {
 public:
  Peer(const fs::path& output, const std::vector<std::string>& args) : output_(output) {
    tqv::testing::ChildOptions o;
    o.argv = {(tqv::testing::TestProgramsDir() / "tqv-selection-peer").string()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.output = output.string();
    child_ = tqv::testing::ChildProcess::Start(o);
  }
  // The rest of the first line that begins with `start`, waited for while
  // the thread serves its messages.
  std::optional<std::string> Line(const std::string& start, int ms = 10000) {
    std::optional<std::string> found;
    Serve(
        [&] {
          found = Find(start);
          return found.has_value();
        },
        ms);
    return found;
  }
  bool Ended(int ms) {
    return Serve([&] { return child_ && child_->Wait(0); }, ms);
  }
  std::string Output() const {
    std::ifstream in(output_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::optional<std::string> Find(const std::string& start) const {
    std::istringstream lines(Output());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) == 0) return line.substr(start.size());
    }
    return std::nullopt;
  }
  fs::path output_;
  std::unique_ptr<tqv::testing::ChildProcess> child_;
};

// This process's resident memory in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class PasteDisplayTest : public EditDisplayTest {
 protected:
  fs::path Output(const std::string& name) { return machine_.root() / (name + ".txt"); }
  // The person copies the edit's whole text: this program owns CLIPBOARD
  // and PRIMARY with it, and the session's clipboard holds it.
  void CopyAll(HWND edit, const std::string& text) {
    ASSERT_EQ(Keys({"ctrl+a", "ctrl+c", "End"}), 0);
    ASSERT_TRUE(Serve([&] { return Selection("clipboard") == text; })) << Selection("clipboard");
  }
};

TEST_F(PasteDisplayTest, AFaultyOwnerPastesNothingWithinTheDeadlineAndItsTransferEnds) {
  struct Case {
    const char* name;
    const char* selection;
    std::vector<std::string> owner;
    bool transfer;  // the owner began to send in pieces: it hears the requestor go
  };
  const Case cases[] = {
      {"never answers", "clipboard", {"silent"}, false},
      {"dies half way", "clipboard", {"dies", "65536"}, false},
      {"one byte every 800 ms", "clipboard", {"trickle", "0123456789AB", "800"}, true},
      {"one byte every 800 ms, middle button", "primary", {"trickle", "0123456789AB", "800"}, true},
      {"never ends", "clipboard", {"endless", "262144"}, true},
  };
  const std::string text = "129.345";
  HWND edit = Open(text.c_str());
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, text, 7)), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextA(edit, text.c_str());
    CopyAll(edit, text);
    std::vector<std::string> args{"own", c.selection};
    args.insert(args.end(), c.owner.begin(), c.owner.end());
    Peer owner(Output("owner" + std::to_string(++n)), args);
    ASSERT_TRUE(owner.Line("owned ")) << owner.Output();
    const long before = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    if (std::string(c.selection) == "primary") {
      ASSERT_EQ(Click(At(edit, text, 7), "2"), 0);
      ASSERT_EQ(Keys({"x"}), 0);
    } else {
      ASSERT_EQ(Keys({"ctrl+v", "x"}), 0);
    }
    // Nothing pasted, the program's own copy neither; the key after the paste typed.
    EXPECT_TRUE(TextIs(edit, text + "x")) << Text(edit);
    const long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, kReadMs + kSlackMs);
    // The read asked with the time of the person's key or click.
    std::optional<std::string> asked = owner.Line("request UTF8_STRING ");
    ASSERT_TRUE(asked) << owner.Output();
    EXPECT_NE(*asked, "0");
    if (c.transfer) {
      EXPECT_TRUE(owner.Line("gone ")) << owner.Output();
    }
    EXPECT_LT(ResidentKiB() - before, 64 * 1024) << "KiB more";
  }
}

TEST_F(PasteDisplayTest, AWholeTextInSlowPiecesIsPastedWhenItComesWithinTheDeadline) {
  HWND edit = Open("");
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, "", 0)), 0);
  Peer owner(Output("owner"), {"own", "clipboard", "trickle", "7.5 kV", "50"});
  ASSERT_TRUE(owner.Line("owned ")) << owner.Output();
  ASSERT_EQ(Keys({"ctrl+v"}), 0);
  EXPECT_TRUE(TextIs(edit, "7.5 kV")) << Text(edit);
  EXPECT_TRUE(owner.Line("sent 6")) << owner.Output();
}

TEST_F(PasteDisplayTest, TheProgramAnswersTargetsTimestampAndMultipleForItsSelections) {
  const std::string text = "relay 7 open";
  HWND edit = Open(text.c_str());
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, text, 3)), 0);
  CopyAll(edit, text);  // Ctrl+A offers PRIMARY, Ctrl+C CLIPBOARD
  ASSERT_TRUE(Serve([&] { return Selection("primary") == text; })) << Selection("primary");
  int n = 0;
  for (const char* selection : {"clipboard", "primary"}) {
    SCOPED_TRACE(selection);
    Peer asker(Output("asker" + std::to_string(++n)), {"ask", selection});
    ASSERT_TRUE(asker.Ended(10000)) << asker.Output();
    std::optional<std::string> targets = asker.Line("targets ", 0);
    ASSERT_TRUE(targets) << asker.Output();
    for (const char* t : {"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING", "STRING", "TEXT"}) {
      EXPECT_NE((" " + *targets + " ").find(std::string(" ") + t + " "), std::string::npos) << t;
    }
    // The selection was taken at the person's key, before the asker asked.
    std::optional<std::string> stamp = asker.Line("timestamp ", 0), now = asker.Line("now ", 0);
    ASSERT_TRUE(stamp && now) << asker.Output();
    ASSERT_NE(*stamp, "refused");
    EXPECT_GT(std::stoul(*stamp), 0u);
    EXPECT_LE(std::stoul(*stamp), std::stoul(*now));
    EXPECT_EQ(asker.Line("multiple UTF8_STRING=", 0), text) << asker.Output();
    EXPECT_EQ(asker.Line("multiple STRING=", 0), text) << asker.Output();
    EXPECT_EQ(asker.Line("multiple TQV_PEER_NO_SUCH_TARGET ", 0), "refused") << asker.Output();
  }
}

// Large text goes in pieces; a reader that destroys its window half way, or
// takes no more pieces, leaves none of its transfer behind.
TEST_F(PasteDisplayTest, PiecesForAReaderThatWentAwayOrStoppedReadingAreDropped) {
  Open("");
  HWND multi = GetDlgItem(g_dialog, kMulti);
  SendMessageA(multi, EM_LIMITTEXT, 0, 0);
  std::string lines;
  for (int i = 0; lines.size() < 600 * 1024; ++i) lines += "sample " + std::to_string(i) + "\r\n";
  SetWindowTextA(multi, lines.c_str());
  ASSERT_EQ(Click(At(multi, "", 0)), 0);
  ASSERT_EQ(Keys({"ctrl+a", "ctrl+c"}), 0);
  ASSERT_TRUE(Serve([] { return tqv::testing::CommandOutput("timeout 10 xclip -o -selection clipboard -t TARGETS")
                                    .find("UTF8_STRING") != std::string::npos; }));
  Peer leaving(Output("leaving"), {"read", "clipboard", "leave"});
  ASSERT_TRUE(leaving.Line("left")) << leaving.Output();
  EXPECT_TRUE(Serve([] { return tqv::display::SelectionSendsInProgress() == 0; }, 3000))
      << tqv::display::SelectionSendsInProgress();
  Peer stalling(Output("stalling"), {"read", "clipboard", "stall"});
  ASSERT_TRUE(stalling.Line("stalled")) << stalling.Output();
  EXPECT_TRUE(Serve([] { return tqv::display::SelectionSendsInProgress() == 0; }, 15000))
      << tqv::display::SelectionSendsInProgress();
  // Another reader still gets the whole text.
  const size_t lf = lines.size() - static_cast<size_t>(std::count(lines.begin(), lines.end(), '\r'));
  EXPECT_EQ(Selection("clipboard").size(), lf);
}

}  // namespace
