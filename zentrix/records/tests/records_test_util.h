#pragma once
// Helpers of the format handler tests: a fresh machine with a work folder,
// an empty record store, and small file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace zxtest {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// Raw values of the first count samples of an analogue or digital channel.
inline std::vector<int> Raw(int set, int channel, bool digital, int count) {
  std::vector<int> v(count), flags(count);
  int delivered = 0;
  if (digital)
    EXPECT_EQ(ZXdigGetRaw(set, channel, 1, count, 1, delivered, v.data(), flags.data()), 0);
  else
    EXPECT_EQ(ZXanaGetRaw(set, channel, 1, count, 1, delivered, v.data(), flags.data()), 0);
  v.resize(delivered);
  return v;
}

// The first record of a set.
inline ZXrecord* FirstRecord(int set) {
  int count = 0, ids[3] = {};
  EXPECT_EQ(ZXsetGetRecords(set, count, ids), 0);
  ZXrecord* rec = nullptr;
  EXPECT_EQ(ZXrecLookup(ids[0], rec), 1);
  return rec;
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
