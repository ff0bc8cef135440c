#pragma once
// A null-modem line for the class library's tests and benchmarks: a
// pseudo-terminal pair carried on a thread of its own (optionally throttled
// and spoiled by a script), its side A mapped as COM<n> in the machine of
// TQV_MACHINE (the caller's fresh machine), and side B for the far computer
// (the test itself through far(), or a program run there).
#include <memory>
#include <string>

#include "platform/serial/port_map.h"
#include "tools/ptypair/byte_script.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/pty_pair.h"

namespace movan::testing {

struct RigOptions {
  int comNumber = 3;
  int bitRate = 0;     // 0: as fast as the pair goes
  std::string script;  // byte_script.h; "a>b" is from the library to the far side
  bool farEnd = true;  // open side B for the test
  int delayToFarMs = 0;  // each byte from the library reaches the far side this late
};

class LineRig {
 public:
  explicit LineRig(const RigOptions& options = {}) : options_(options) {
    if (!pair_.ok()) {
      error_ = "no pseudo-terminals";
      return;
    }
    pair_.SetBitRate(options.bitRate);
    pair_.SetDelay(true, options.delayToFarMs);
    ptypair::ByteScript script;
    if (!options.script.empty() && !ptypair::ParseByteScript(options.script, &script, &error_)) return;
    auto aToB = std::make_unique<ptypair::CountingFilter>(ptypair::MakeScriptFilter(script.aToB));
    auto bToA = std::make_unique<ptypair::CountingFilter>(ptypair::MakeScriptFilter(script.bToA));
    countAToB_ = aToB.get();
    countBToA_ = bToA.get();
    pair_.SetFilter(true, std::move(aToB));
    pair_.SetFilter(false, std::move(bToA));
    thread_ = std::make_unique<ptypair::PairThread>(pair_);
    if (!tqv::serial::MapPort(pair_.a(), "COM" + std::to_string(options.comNumber))) error_ = "cannot map the port";
    if (options.farEnd) far_ = std::make_unique<ptypair::FarEnd>(pair_.b());
  }

  // The port map forgets the pair's device, so that a later rig on the same
  // COM number is found.
  ~LineRig() {
    if (pair_.ok()) tqv::serial::UnmapPort(pair_.a());
  }
  LineRig(const LineRig&) = delete;
  LineRig& operator=(const LineRig&) = delete;

  // Empty when the rig is up; else what went wrong.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }
  // The port index of the library's side (COM number - 1).
  int portIndex() const { return options_.comNumber - 1; }
  const std::string& libraryDevice() const { return pair_.a(); }
  const std::string& farDevice() const { return pair_.b(); }
  ptypair::FarEnd& far() { return *far_; }
  ptypair::PtyPair& pair() { return pair_; }
  // Bytes the line carried from the library's side (A) and to it.
  std::uint64_t bytesFromLibrary() const { return countAToB_ ? countAToB_->count() : 0; }
  std::uint64_t bytesToLibrary() const { return countBToA_ ? countBToA_->count() : 0; }

 private:
  RigOptions options_;
  std::string error_;
  ptypair::PtyPair pair_;
  std::unique_ptr<ptypair::PairThread> thread_;
  std::unique_ptr<ptypair::FarEnd> far_;
  const ptypair::CountingFilter* countAToB_ = nullptr;
  const ptypair::CountingFilter* countBToA_ = nullptr;
};

}  // namespace movan::testing
