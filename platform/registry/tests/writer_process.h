#pragma once
// Starts the writer helper (registry_test_writer, beside the test program)
// against the TQV_MACHINE machine, as the suite's programs open the store.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

namespace tqv::registry::testing {

// How the helper ends: returning from main, or at once with _exit, as a
// program that is killed or never runs its exit handlers.
enum class WriterEnd { Return, Abrupt };

// The name of a test case of either end.
inline std::string EndName(const ::testing::TestParamInfo<WriterEnd>& info) {
  return info.param == WriterEnd::Return ? "Return" : "Abrupt";
}

// Writes count values w<writer>_<i> (REG_DWORD writer * 100000 + i) into
// HKLM\SOFTWARE\Shared; count 0 only opens that key and reads it. The
// child's process id, -1 when it cannot start.
inline pid_t StartWriter(int writer, int count, WriterEnd end = WriterEnd::Return) {
  std::string helper = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_test_writer").string();
  std::string w = std::to_string(writer), n = std::to_string(count);
  std::string how = end == WriterEnd::Abrupt ? "abrupt" : "return";
  char* argv[] = {helper.data(), w.data(), n.data(), how.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Waits for the helper's end: its exit code, -1 when it did not exit.
inline int WaitWriter(pid_t pid) {
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Starts the helper and waits for it.
inline int RunWriter(int writer, int count, WriterEnd end = WriterEnd::Return) {
  return WaitWriter(StartWriter(writer, count, end));
}

// Checks that the writers first to last each left their count values.
inline void ExpectWritten(int first, int last, int count) {
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &k), 0);
  for (int w = first; w <= last; ++w) {
    for (int i = 0; i < count; ++i) {
      std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      DWORD data = 0, cb = 4;
      ASSERT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb), 0) << name;
      EXPECT_EQ(data, static_cast<DWORD>(w * 100000 + i)) << name;
    }
  }
  RegCloseKey(k);
}

}  // namespace tqv::registry::testing
