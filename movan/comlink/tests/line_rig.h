#pragma once
// A null-modem line for the class library's tests: a fresh machine, a
// pseudo-terminal pair carried on a thread of its own (optionally throttled
// and spoiled by a script), its side A mapped as COM<n>, and side B for the
// far computer (the test itself through far(), or a program run there).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/serial/port_map.h"
#include "platform/testing/machine_folder.h"
#include "tools/ptypair/byte_script.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/pty_pair.h"

namespace movan::testing {

struct RigOptions {
  int comNumber = 3;
  int bitRate = 0;         // 0: as fast as the pair goes
  std::string script;      // byte_script.h; "a>b" is from the library to the far side
  bool farEnd = true;      // open side B for the test
};

class LineRig {
 public:
  explicit LineRig(const RigOptions& options = {}) : options_(options) {
    EXPECT_TRUE(pair_.ok());
    pair_.SetBitRate(options.bitRate);
    if (!options.script.empty()) {
      ptypair::ByteScript script;
      std::string error;
      EXPECT_TRUE(ptypair::ParseByteScript(options.script, &script, &error)) << error;
      pair_.SetFilter(true, ptypair::MakeScriptFilter(script.aToB));
      pair_.SetFilter(false, ptypair::MakeScriptFilter(script.bToA));
    }
    thread_ = std::make_unique<ptypair::PairThread>(pair_);
    EXPECT_TRUE(tqv::serial::MapPort(pair_.a(), "COM" + std::to_string(options.comNumber)));
    if (options.farEnd) far_ = std::make_unique<ptypair::FarEnd>(pair_.b());
  }

  // The port index of the library's side (COM number - 1).
  int portIndex() const { return options_.comNumber - 1; }
  const std::string& libraryDevice() const { return pair_.a(); }
  const std::string& farDevice() const { return pair_.b(); }
  ptypair::FarEnd& far() { return *far_; }
  ptypair::PtyPair& pair() { return pair_; }
  const std::filesystem::path& machineRoot() const { return machine_.root(); }

 private:
  RigOptions options_;
  tqv::testing::FreshMachine machine_;
  ptypair::PtyPair pair_;
  std::unique_ptr<ptypair::PairThread> thread_;
  std::unique_ptr<ptypair::FarEnd> far_;
};

}  // namespace movan::testing
