// Who may move the foreground to another process's window: the process
// with the keys (or the one typed into since they moved), the one the
// person's last input came to, one started since that input, one the right
// was handed on to since; nobody else.
#include "platform/session/foreground_rights.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tqv::session::detail::ForegroundRights;

// Clients (connections) and their processes.
constexpr std::uint64_t kTyping = 1, kAsker = 2, kOther = 3, kStarted = 4;
constexpr std::uint32_t kAskerPid = 200, kOtherPid = 300;

struct Case {
  const char* what;
  std::function<void(ForegroundRights&)> before;  // what happened, kTyping holding the keys
  bool may;                                        // kAsker may then move the foreground
};

TEST(ForegroundRights, OnlyTheProcessWithTheKeysTheLastInputOrItsHandOnMovesTheForeground) {
  const std::vector<Case> cases = {
      {"a process that joined before the person typed elsewhere", [](ForegroundRights& r) { r.Input(kTyping); }, false},
      {"a process the person typed into last",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         r.Input(kAsker);
       },
       true},
      {"a process started since the person's last input",
       [](ForegroundRights& r) {
         r.Left(kAsker);
         r.Input(kTyping);
         r.Joined(kAsker);
       },
       true},
      {"a process handed the right by the one with the keys",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_TRUE(r.HandOn(kTyping, 100, kAskerPid, kTyping));
       },
       true},
      {"a process handed the right to any process",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_TRUE(r.HandOn(kTyping, 100, 0, kTyping));
       },
       true},
      {"a right handed on to another process",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_TRUE(r.HandOn(kTyping, 100, kOtherPid, kTyping));
       },
       false},
      {"a right handed on before the person typed again",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_TRUE(r.HandOn(kTyping, 100, kAskerPid, kTyping));
         r.Input(kTyping);
       },
       false},
      {"a right handed on by a process without one",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_FALSE(r.HandOn(kOther, kOtherPid, kAskerPid, kTyping));
       },
       false},
      {"a right handed on and used once",
       [](ForegroundRights& r) {
         r.Input(kTyping);
         EXPECT_TRUE(r.HandOn(kTyping, 100, kAskerPid, kTyping));
         r.Used(kAskerPid);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForegroundRights rights;
    for (std::uint64_t client : {kTyping, kAsker, kOther, kStarted}) rights.Joined(client);
    c.before(rights);
    EXPECT_EQ(rights.May(kAsker, kAskerPid, kTyping), c.may);
  }
}

TEST(ForegroundRights, TheProcessWithTheKeysOrNoneHavingThemLetsAnyRequestThrough) {
  ForegroundRights rights;
  rights.Joined(kTyping);
  rights.Joined(kAsker);
  rights.Input(kTyping);
  EXPECT_TRUE(rights.May(kTyping, 100, kTyping)) << "the process with the keys";
  EXPECT_TRUE(rights.May(kAsker, kAskerPid, 0)) << "nobody has the keys";
  EXPECT_FALSE(rights.May(kAsker, kAskerPid, kTyping));
  // Before any input of the person every program is one the person started.
  ForegroundRights fresh;
  fresh.Joined(kAsker);
  EXPECT_TRUE(fresh.May(kAsker, kAskerPid, kTyping));
}

// The foreground moved to a window of the asker's; then the person types
// into another program (its window got the keys while the asker's thread
// or the session had not yet heard): that program is in front, and the
// asker's right is gone with it.
TEST(ForegroundRights, ThePersonsInputElsewhereAfterTheForegroundMovedPutsThatProgramInFront) {
  ForegroundRights rights;
  for (std::uint64_t client : {kTyping, kAsker}) rights.Joined(client);
  rights.Input(kTyping);
  rights.Moved();  // to the asker's window (a program it started, say)
  EXPECT_EQ(rights.Front(kAsker), kAsker);
  EXPECT_TRUE(rights.May(kAsker, kAskerPid, kAsker));
  rights.Input(kTyping);
  EXPECT_EQ(rights.Front(kAsker), kTyping);
  EXPECT_FALSE(rights.May(kAsker, kAskerPid, kAsker));
  EXPECT_TRUE(rights.May(kTyping, 100, kAsker));
  rights.Moved();  // the person's activation of the window typed into
  EXPECT_EQ(rights.Front(kTyping), kTyping);
}

}  // namespace
