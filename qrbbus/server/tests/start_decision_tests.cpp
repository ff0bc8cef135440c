// The start decisions with scripted answers, and the event log entries of
// the log codes.
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/eventlog/eventlog.h"
#include "platform/service/service.h"
#include "qrbbus/server/service_host.h"
#include "qrbbus/server/start_decision.h"

namespace qrbbus {
namespace {

TEST(StartDecision, FollowsTheServiceStateTheUsersRightsAndTheAnswers) {
  struct Case {
    const char* commandLine;
    bool installed;
    DWORD state;
    bool admin;
    std::vector<bool> answers;  // Yes/No, in the order asked
    StartAction action;
    std::vector<std::string> shown;  // questions and notices, in order
  } cases[] = {
      {"-INSTALL", true, SERVICE_RUNNING, false, {}, StartAction::kInstall, {}},
      {"-remove", false, SERVICE_STOPPED, true, {}, StartAction::kRemove, {}},
      {"-install /D:x", false, SERVICE_STOPPED, true, {}, StartAction::kDesktop, {}},
      {"", false, SERVICE_STOPPED, true, {}, StartAction::kDesktop, {}},
      {"", true, SERVICE_START_PENDING, false, {}, StartAction::kService, {}},
      {"", true, SERVICE_STOPPED, false, {}, StartAction::kDesktop, {}},
      {"", true, SERVICE_STOPPED, true, {true}, StartAction::kStartService, {kAskStartAsService}},
      {"", true, SERVICE_STOP_PENDING, true, {false, true}, StartAction::kDesktop,
       {kAskStartAsService, kAskRunOnDesktop}},
      {"", true, SERVICE_STOPPED, true, {false, false}, StartAction::kEnd, {kAskStartAsService, kAskRunOnDesktop}},
      {"", true, SERVICE_RUNNING, false, {}, StartAction::kEnd, {kAlreadyRunning}},
      {"", true, SERVICE_PAUSED, false, {}, StartAction::kEnd, {kAlreadyRunning}},
      {"", true, SERVICE_RUNNING, true, {true}, StartAction::kStopService, {kAskStopService}},
      {"", true, SERVICE_RUNNING, true, {false, true}, StartAction::kConfigurationOnly,
       {kAskStopService, kAskConfigure}},
      {"", true, SERVICE_PAUSED, true, {false, false}, StartAction::kEnd, {kAskStopService, kAskConfigure}},
  };
  int row = 0;
  for (const Case& c : cases) {
    std::deque<bool> answers(c.answers.begin(), c.answers.end());
    std::vector<std::string> shown;
    auto ask = [&](const char* text) {
      shown.push_back(text);
      if (answers.empty()) {
        ADD_FAILURE() << "row " << row << ": unexpected question " << text;
        return false;
      }
      bool yes = answers.front();
      answers.pop_front();
      return yes;
    };
    auto tell = [&](const char* text) { shown.push_back(text); };
    ServiceFacts facts{c.installed, c.state, c.admin};
    EXPECT_EQ(DecideStart(c.commandLine, facts, ask, tell), c.action) << "row " << row;
    EXPECT_EQ(shown, c.shown) << "row " << row;
    EXPECT_TRUE(answers.empty()) << "row " << row;
    ++row;
  }
}

TEST(StartDecision, LogCodesBecomeEventTypesMessagesAndCategories) {
  struct Case {
    int code;
    WORD type;
    DWORD id;
    WORD category;
  } cases[] = {{1, EVENTLOG_INFORMATION_TYPE, 0x60040000u, 0},
               {10001, EVENTLOG_INFORMATION_TYPE, 0x60040000u, 10000},
               {20000, EVENTLOG_INFORMATION_TYPE, 0x60040000u, 19999},
               {20001, EVENTLOG_WARNING_TYPE, 0xA0040000u, 0},
               {40000, EVENTLOG_WARNING_TYPE, 0xA0040000u, 19999},
               {40001, EVENTLOG_ERROR_TYPE, 0xE0040000u, 0},
               {50920, EVENTLOG_ERROR_TYPE, 0xE0040000u, 10919}};
  for (const Case& c : cases) {
    EventEntry e = EventEntryFor(c.code);
    EXPECT_EQ(e.type, c.type) << c.code;
    EXPECT_EQ(e.messageId, c.id) << c.code;
    EXPECT_EQ(e.category, c.category) << c.code;
  }
}

}  // namespace
}  // namespace qrbbus
