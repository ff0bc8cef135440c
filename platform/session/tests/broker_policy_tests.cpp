// The broker's named policies on their own: when a thread does not answer,
// watches of windows that may come back with a re-joining process, names
// that keep their numbers from one broker to the next, handles of an
// earlier broker, and a broker that waits for the first program that comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/session/broker.h"
#include "platform/session/class_objects.h"
#include "platform/session/dde_params.h"
#include "platform/session/handle_numbers.h"
#include "platform/session/not_answering.h"
#include "platform/session/registered_names.h"
#include "platform/session/session.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/window_watches.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::session::detail {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(NotAnsweringRule, AThreadDoesNotAnswerOnceASendHasWaitedFiveSeconds) {
  NotAnswering rule;
  const auto t0 = Clock::now();
  rule.Delivered(1, 10, 100, t0);
  rule.Delivered(2, 10, 101, t0 + milliseconds(1000));
  EXPECT_FALSE(rule.ThreadHung(10, 100, t0 + milliseconds(4999)));
  EXPECT_TRUE(rule.ThreadHung(10, 100, t0 + milliseconds(5000)));
  EXPECT_FALSE(rule.ThreadHung(10, 101, t0 + milliseconds(5000)));
  EXPECT_FALSE(rule.ThreadHung(11, 100, t0 + milliseconds(9000))) << "another client's thread of that number";
  rule.Answered(1);
  EXPECT_FALSE(rule.ThreadHung(10, 100, t0 + milliseconds(9000)));
  rule.ClientGone(10);
  EXPECT_EQ(rule.Waiting(), 0u);
}

TEST(NotAnsweringRule, AProcessThatTakesNothingForHalfASecondDoesNotReadAndIsPostedNothing) {
  const auto t0 = Clock::now();
  const struct {
    std::size_t held;
    int msSince;
    bool notReading;
    bool refusesPosts;
  } cases[] = {
      {0, 10000, false, false},
      {100, 499, false, false},
      {100, 500, true, true},
      {NotAnswering::kMaxHeldForPosts, 0, false, true},
  };
  for (const auto& c : cases) {
    const NotAnswering::Backlog b{c.held, t0};
    EXPECT_EQ(NotAnswering::NotReading(b, t0 + milliseconds(c.msSince)), c.notReading) << c.held << " " << c.msSince;
    EXPECT_EQ(NotAnswering::RefusesPosts(b, t0 + milliseconds(c.msSince)), c.refusesPosts) << c.held;
  }
}

TEST(BrokerWindowWatches, AWatchOfAWindowThatMayComeBackWaitsForItUntilItsTime) {
  WindowWatches watches;
  const auto t0 = Clock::now();
  const auto until = t0 + milliseconds(3000);
  // Not here, may come back: no notice yet.
  EXPECT_FALSE(watches.Add(100, 1, 7, false, until));
  EXPECT_FALSE(watches.Add(200, 1, 7, false, until));
  // Not here and cannot come back: told at once.
  auto now = watches.Add(300, 1, 7, false, std::nullopt);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->gone, 300u);
  watches.Joined(100);  // came back
  EXPECT_TRUE(watches.Due(t0 + milliseconds(2999)).empty());
  auto due = watches.Due(until);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].gone, 200u);
  EXPECT_EQ(due[0].notify, 1u);
  // The one that came back is watched as any other.
  auto gone = watches.Gone(100);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].message, 7u);
  EXPECT_EQ(watches.Count(), 0u);
}

TEST(BrokerWindowWatches, ATerminateBetweenTwoWindowsEndsTheirDdeWatchesOnly) {
  WindowWatches watches;
  watches.Add(100, 1, dde::kTerminate, true, std::nullopt);  // a client watching its server
  watches.Add(1, 100, dde::kTerminate, true, std::nullopt);  // the other way
  watches.Add(100, 1, 0x8001, true, std::nullopt);           // another watch of the same pair
  watches.Add(100, 2, dde::kTerminate, true, std::nullopt);  // another client of that window
  watches.TerminatePassed(1, 100);
  EXPECT_EQ(watches.Count(), 2u);
  auto gone = watches.Gone(100);
  ASSERT_EQ(gone.size(), 2u);
  for (const auto& n : gone) EXPECT_TRUE((n.notify == 1 && n.message == 0x8001) || (n.notify == 2));
  EXPECT_TRUE(watches.Gone(1).empty());
}

TEST(BrokerRegisteredNames, ANameKeepsItsNumberInTheBrokersThatFollow) {
  tqv::testing::FreshMachine machine;
  const std::string file = (machine.root() / "names").string();
  std::uint32_t first = 0, second = 0;
  {
    RegisteredNames names(file);
    first = names.Register("TqvHostControl");
    second = names.Register("Other Name");
    EXPECT_EQ(names.Register("tqvhostcontrol"), first) << "without regard to case";
    EXPECT_EQ(first, RegisteredNames::kFirst);
  }
  // A broker killed while it wrote a line leaves it cut short.
  std::ofstream(file, std::ios::app) << "4919";
  RegisteredNames next(file);
  EXPECT_EQ(next.Register("Other Name"), second);
  const std::uint32_t third = next.Register("Third");
  EXPECT_GT(third, second);
  EXPECT_EQ(RegisteredNames(file).Register("Third"), third);
  EXPECT_EQ(RegisteredNames(file).Register("TqvHostControl"), first);
}

TEST(BrokerHandles, HandlesOfAnEarlierBrokerAreThoseThisOneDidNotGiveOut) {
  tqv::testing::FreshMachine machine;
  const std::string lock = (machine.root() / "lock").string();
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::uint64_t earlier = 0;
  {
    HandleNumbers first(fd);
    earlier = first.Next();
    EXPECT_FALSE(first.OfEarlierBroker(earlier));
  }
  HandleNumbers next(fd);
  const std::uint64_t mine = next.Next();
  EXPECT_TRUE(next.OfEarlierBroker(earlier));
  EXPECT_FALSE(next.OfEarlierBroker(mine));
  EXPECT_TRUE(next.OfEarlierBroker(mine + 2)) << "not given out yet: nobody's";
  EXPECT_FALSE(next.OfEarlierBroker(mine + 1)) << "not a handle";
  ::close(fd);
}

TEST(BrokerClassObjects, OneServerPerClassAndCookiesKeptByAClientThatJoinsAgain) {
  ClassObjects classes;
  // A server joining again brings its class object with its cookie.
  EXPECT_TRUE(classes.Announce(1, 100, "{aa}", "7", false, 41));
  EXPECT_GT(classes.NextCookie(), 41u) << "new cookies never meet one kept";
  // Another server of the same class for multiple use is refused.
  EXPECT_FALSE(classes.Announce(2, 200, "{AA}", "8", false, classes.NextCookie()));
  auto found = classes.Take("{Aa}");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, 100u);
  EXPECT_TRUE(classes.Take("{aa}")) << "for multiple use: stays";
  EXPECT_FALSE(classes.Revoke(41, 2)) << "only its own client revokes it";
  EXPECT_TRUE(classes.Revoke(41, 1));
  EXPECT_FALSE(classes.Take("{aa}"));
}

// A broker started on a busy machine does not end before the program that
// started it comes, however short its idle time.
TEST(BrokerStart, ABrokerWaitsForItsFirstClientLongerThanItsIdleTime) {
  tqv::testing::FreshMachine machine;
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::condition_variable cv;
  bool listening = false;
  bool ended = false;
  std::thread broker([&] {
    ServeBroker(BrokerSocketPath(), (machine.root() / "session-lock").string(), 50, &stop, [&] {
      std::lock_guard lock(mu);
      listening = true;
      cv.notify_all();
    });
    std::lock_guard lock(mu);
    ended = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return listening; }));
    // The program that started it is slow to come (the machine is busy):
    // twelve of its idle times pass without it ending.
    EXPECT_FALSE(cv.wait_for(lock, milliseconds(600), [&] { return ended; }));
  }
  const int fd = testing::ConnectRawToBroker();
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  stop = true;
  broker.join();
}

}  // namespace
}  // namespace tqv::session::detail
