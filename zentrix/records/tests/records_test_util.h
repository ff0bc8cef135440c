#pragma once
// Helpers of the format handler tests: a fresh machine with a work folder,
// an empty record store, and small file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace zxtest {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

inline std::filesystem::path DataDir() {
  return tqv::testing::SourceDir() / "zentrix" / "records" / "tests" / "data";
}

class RecordsTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXstoreReset();
    ZXsetConverterMode(false);
    work_ = machine_.root() / "work";
    std::filesystem::create_directories(work_);
  }
  void TearDown() override {
    ZXstoreReset();
    ZXsetConverterMode(false);
  }
  std::string Dir() const { return work_.string() + "/"; }
  std::filesystem::path Path(const std::string& name) const { return work_ / name; }
  void CopyFixture(const std::string& name) {
    std::filesystem::copy_file(DataDir() / name, work_ / name, std::filesystem::copy_options::overwrite_existing);
  }

  std::filesystem::path work_;
};

}  // namespace zxtest
