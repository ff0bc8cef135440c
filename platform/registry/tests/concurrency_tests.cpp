/*
 * Checks that concurrent writers to one machine's store lose nothing. Child processes come from
 * StartWriter and are collected with WaitWriter; threads run in this process. Results are read
 * back through the 8-bit API. For the child writers, the test decodes each value name into a
 * writer number and an index and checks the data against them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/writer_process.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::registry::testing::EndName;
using tqv::registry::testing::ExpectWritten;
using tqv::registry::testing::StartWriter;
using tqv::registry::testing::WaitWriter;
using tqv::registry::testing::WriterEnd;

constexpr int kValuesPerWriter = 1000;

class RegistryConcurrencyTest : public tqv::testing::MachineTest {};

TEST_F(RegistryConcurrencyTest, TwoProcessesWritingAtOnceLoseNothing) {
  // This process keeps the store open while the writers run.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            0);
  // Both children write into SOFTWARE\Shared while k keeps this process's connection open.
  pid_t children[2] = {StartWriter(1, kValuesPerWriter), StartWriter(2, kValuesPerWriter)};
  for (pid_t child : children) EXPECT_EQ(WaitWriter(child), 0) << "registry_test_writer";

  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  // 2 × 1000 = 2000 values, none lost or merged.
  EXPECT_EQ(values, 2u * kValuesPerWriter);
  std::set<std::string> seen;
  for (DWORD i = 0; i < values; ++i) {
    char name[32];
    // cch counts the name buffer's 32 chars; cb 4 fits the DWORD.
    DWORD cch = sizeof name;
    DWORD data = 0, cb = 4;
    ASSERT_EQ(RegEnumValueA(k, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb), 0);
    std::string n(name);
    // The second character holds the writer number and the text from the fourth character on holds
    // the index. So writer 2's value 42 must hold 200042.
    int writer = n[1] - '0';
    int index = std::stoi(n.substr(3));
    EXPECT_EQ(data, static_cast<DWORD>(writer * 100000 + index)) << n;
    seen.insert(n);
  }
  // A name enumerated twice would leave the set short of 2000.
  EXPECT_EQ(seen.size(), 2u * kValuesPerWriter);
  RegCloseKey(k);
}

// Writers in parallel with no other process holding the store: each one's
// end (the last one out checkpoints and removes the log; one ending
// abruptly leaves it to the next) meets the others' writes.
class RegistryWritersAloneTest : public RegistryConcurrencyTest, public ::testing::WithParamInterface<WriterEnd> {};

TEST_P(RegistryWritersAloneTest, WritersInParallelLoseNothingWhateverTheirEnd) {
  constexpr int kWriters = 4, kEach = 250;
  std::vector<pid_t> children;
  // Four children write 250 each, run once per WriterEnd, and ExpectWritten checks writers 1
  // through 4.
  for (int w = 1; w <= kWriters; ++w) children.push_back(StartWriter(w, kEach, GetParam()));
  for (pid_t child : children) EXPECT_EQ(WaitWriter(child), 0) << "registry_test_writer";
  ExpectWritten(1, kWriters, kEach);
}

INSTANTIATE_TEST_SUITE_P(Ends, RegistryWritersAloneTest, ::testing::Values(WriterEnd::Return, WriterEnd::Abrupt),
                         EndName);

TEST_F(RegistryConcurrencyTest, ThreadsShareTheStoreAndTheHandleTable) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread uses its own key T0 to T3, so per-key counts show losses within the shared
    // store.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kEach; ++i) {
        std::string path = "Software\\Threads\\T" + std::to_string(t);
        HKEY k = nullptr;
        DWORD v = static_cast<DWORD>(i);
        // The || short-circuits: a failed create skips the set and close, and is counted once.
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
    // Each thread set v0 to v199 once, so exactly 200 values means no write was lost.
    EXPECT_EQ(values, static_cast<DWORD>(kEach));
    RegCloseKey(k);
  }
}

}  // namespace
