#pragma once
// A fresh machine for a whole benchmark run, with a work folder in it for the
// benchmark's own files; both are removed when the run ends.
#include <filesystem>

#include "platform/testing/machine_folder.h"

namespace tqv::bench {

class BenchMachine {
 public:
  BenchMachine() : work_(machine_.root() / "bench") { std::filesystem::create_directories(work_); }

  const std::filesystem::path& work() const { return work_; }
  // Native folder of the machine's drive C:.
  std::filesystem::path driveC() const { return machine_.driveC(); }

 private:
  tqv::testing::FreshMachine machine_;
  std::filesystem::path work_;
};

}  // namespace tqv::bench
