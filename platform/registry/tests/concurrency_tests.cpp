#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"

namespace {

constexpr int kValuesPerWriter = 1000;

// Starts the writer helper that sits beside this test program.
pid_t StartWriter(int writer) {
  std::string helper = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_test_writer").string();
  std::string w = std::to_string(writer), n = std::to_string(kValuesPerWriter);
  char* argv[] = {helper.data(), w.data(), n.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

class RegistryConcurrencyTest : public tqv::testing::MachineTest {};

TEST_F(RegistryConcurrencyTest, TwoProcessesWritingAtOnceLoseNothing) {
  // This process keeps the store open while the writers run.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            0);
  pid_t children[2] = {StartWriter(1), StartWriter(2)};
  for (pid_t child : children) {
    int status = 0;
    if (child <= 0) {
      ADD_FAILURE() << "registry_test_writer did not start";
      continue;
    }
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(values, 2u * kValuesPerWriter);
  std::set<std::string> seen;
  for (DWORD i = 0; i < values; ++i) {
    char name[32];
    DWORD cch = sizeof name;
    DWORD data = 0, cb = 4;
    ASSERT_EQ(RegEnumValueA(k, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb), 0);
    std::string n(name);
    int writer = n[1] - '0';
    int index = std::stoi(n.substr(3));
    EXPECT_EQ(data, static_cast<DWORD>(writer * 100000 + index)) << n;
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 2u * kValuesPerWriter);
  RegCloseKey(k);
}

TEST_F(RegistryConcurrencyTest, ThreadsShareTheStoreAndTheHandleTable) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        std::string path = "Software\\Threads\\T" + std::to_string(t);
        HKEY k = nullptr;
        DWORD v = static_cast<DWORD>(i);
        if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) ||
            RegSetValueExA(k, ("v" + std::to_string(i)).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) ||
            RegCloseKey(k)) {
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    HKEY k = nullptr;
    DWORD values = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ("Software\\Threads\\T" + std::to_string(t)).c_str(), 0, KEY_READ, &k), 0);
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              0);
    EXPECT_EQ(values, static_cast<DWORD>(kEach));
    RegCloseKey(k);
  }
}

}  // namespace
