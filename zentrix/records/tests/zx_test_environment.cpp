// Every test of this program runs with the evaluator's start folder (log
// file, debug dumps) in a temporary folder of its own, removed at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "zentrix/records/tests/zx_test_start.h"
#include "zentrix/records/zx_path.h"

namespace {

std::filesystem::path g_dir;

class StartFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zx-start-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    g_dir = dir_;
    ZXdirStartSet(dir_.string());
  }
  void TearDown() override {
    ZXdirStartSet("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
};

[[maybe_unused]] const auto* g_env = ::testing::AddGlobalTestEnvironment(new StartFolder);

}  // namespace

std::string ZxTestStartFolder() { return g_dir.string(); }
