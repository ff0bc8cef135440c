#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, Table) {
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\Tqv\\Dorvix.exe\" x 123", {"C:\\Program Files\\Tqv\\Dorvix.exe", "x", "123"}},
      {"C:\\Tqv\\Kelcom.exe \"a b\" c", {"C:\\Tqv\\Kelcom.exe", "a b", "c"}},
      {"p \"say \\\"hi\\\"\"", {"p", "say \"hi\""}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"\" x", {"p", "", "x"}},
      {"p C:\\dir\\ next", {"p", "C:\\dir\\", "next"}},
      {"p \"C:\\dir\\\\\" next", {"p", "C:\\dir\\", "next"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p ab\"c d\"ef", {"p", "abc def"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tqv::process::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Identity, ComputerNameFromEnvironmentUpperCase) {
  ::setenv("TQV_COMPUTERNAME", "relayhost", 1);
  EXPECT_EQ(tqv::process::ComputerName(), "RELAYHOST");
  EXPECT_TRUE(tqv::process::IsThisComputer("\\\\RelayHost"));
  EXPECT_TRUE(tqv::process::IsThisComputer(""));
  EXPECT_FALSE(tqv::process::IsThisComputer("otherhost"));
  char buf[32];
  DWORD size = 4;
  EXPECT_FALSE(GetComputerNameA(buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 10u);
  size = sizeof buf;
  ASSERT_TRUE(GetComputerNameA(buf, &size));
  EXPECT_STREQ(buf, "RELAYHOST");
  EXPECT_EQ(size, 9u);
  ::unsetenv("TQV_COMPUTERNAME");
  std::string host = tqv::process::ComputerName();
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find('.'), std::string::npos);

  size = sizeof buf;
  ASSERT_TRUE(GetUserNameA(buf, &size));
  EXPECT_EQ(size, std::string(buf).size() + 1);
  EXPECT_EQ(std::string(buf), tqv::process::UserName());
}

}  // namespace
