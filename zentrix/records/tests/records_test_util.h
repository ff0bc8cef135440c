#pragma once
// Helpers of the format handler tests: a fresh machine with a work folder,
// an empty record store, and small file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/planted_names.h"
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

// A recording's companion (its comment or header file) is made, when it
// has none, as a file of the evaluator's own: make() asks for it and gives
// the result. Planted under the companion's name: a pipe nobody reads is
// refused at once (never waited on), a link that leads nowhere makes
// nothing through it, and a link to a file that is there is taken as the
// companion (a person's own link). The refusals come first: a companion
// once taken is remembered.
inline void ExpectCompanionMadeOnlyUnderItsOwnName(const std::filesystem::path& at, const std::function<int()>& make) {
  const auto other = at.parent_path() / "elsewhere.txt";
  const auto planted = tqv::testing::LinkAndPipe();
  const auto& link = planted[0];
  const auto& pipe = planted[1];
  const struct {
    const char* name;
    const tqv::testing::PlantedName& plant;
    bool otherThere;  // the link's file is there: the companion is taken
  } cases[] = {{"a pipe nobody reads", pipe, false},
               {"a link that leads nowhere", link, false},
               {"a link to a file", link, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(at);
    std::filesystem::remove(other);
    if (c.otherThere) WriteFile(other, "kept");
    ASSERT_TRUE(c.plant.plant(at, other));
    int rc = -1;
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(at, [&] { rc = make(); })) << "the companion waits on the pipe";
    EXPECT_EQ(rc == 0, c.otherThere) << rc;
    EXPECT_EQ(std::filesystem::exists(other), c.otherThere) << "a file made through the link";
    if (c.otherThere) { EXPECT_EQ(ReadFile(other), "kept"); }
    EXPECT_EQ(std::filesystem::symlink_status(at).type(), c.plant.stays);
  }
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
