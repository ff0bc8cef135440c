// What a process decides about the display before it shows anything: who
// started it, and what a process started without a person does when the
// display cannot be opened (the person's case ends the process: it is
// tested with the programs, tests/integration/programs).
#include "platform/display/display_start.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/scoped_environment.h"
#include "platform/testing/x_server.h"

namespace {

using tqv::testing::ScopedEnvironment;

TEST(DisplayStart, TheDisplayIsWantedWhenDisplayIsSetAndNotTurnedOff) {
  const struct {
    const char* display;
    const char* choice;
    bool wanted;
  } cases[] = {{":5", "", true}, {":5", "x11", true}, {":5", "none", false}, {"", "x11", false}};
  for (const auto& c : cases) {
    ScopedEnvironment display("DISPLAY", c.display), choice("TQV_DISPLAY", c.choice);
    EXPECT_EQ(tqv::display::Wanted(), c.wanted) << c.display << " " << c.choice;
  }
}

TEST(DisplayStart, AHiddenStartHasNoPerson) {
  // The test program has no server switch among its arguments.
  const struct {
    const char* show;
    bool withoutPerson;
  } cases[] = {{"0", true}, {"1", false}, {"7", false}, {"", false}};
  for (const auto& c : cases) {
    ScopedEnvironment show("TQV_SHOW_STATE", c.show);
    EXPECT_EQ(tqv::display::StartedWithoutPerson(), c.withoutPerson) << c.show;
  }
}

TEST(DisplayStart, WithoutAPersonNothingIsAskedOfTheDisplayAtTheStart) {
  // A process no person started asks the X server nothing before main: a
  // batch job that never shows a window pays for no connection, and one
  // that does show one goes on headless when its first window finds no
  // display (the toolkit's own rule).
  const std::string display = tqv::testing::UnusedDisplay();
  ScopedEnvironment server("DISPLAY", display), wanted("TQV_DISPLAY", "x11"), hidden("TQV_SHOW_STATE", "0");
  std::string why;
  EXPECT_FALSE(tqv::display::CanOpen(&why));
  EXPECT_EQ(why, "cannot open display " + display);
  testing::internal::CaptureStderr();
  tqv::display::CheckAtProgramStart();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(std::getenv("TQV_DISPLAY"), "x11");
}

}  // namespace
