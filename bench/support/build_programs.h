#pragma once
// The build's program folder for benchmarks that load or start built
// programs: TQV_BUILD_BIN, else "bin" beside the benchmark's own folder
// (build/bench), wherever the run starts.
#include <cstdlib>
#include <filesystem>

#include "platform/fs/file_api.h"
#include "platform/testing/machine_folder.h"

namespace tqv::bench {

inline std::filesystem::path BuildPrograms() {
  if (std::getenv("TQV_BUILD_BIN")) return tqv::testing::BuildBin();
  char self[4096] = {};
  if (!GetModuleFileNameA(nullptr, self, sizeof self)) return tqv::testing::BuildBin();
  return std::filesystem::path(self).parent_path().parent_path() / "bin";
}

}  // namespace tqv::bench
