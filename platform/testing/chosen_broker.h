#pragma once
// The session broker the programs of a test start, chosen by the test: the
// programs find TQV_SESSIOND naming a script of the machine folder that runs
// the program written in a file beside it (the build's tqv-sessiond at
// first). A test that puts another program there (a stand-in broker of
// another build) and then ends the running broker has every program that
// joins the next broker meet the stand-in. Header only.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"

namespace tqv::testing {

class ChosenBroker {
 public:
  // Sets TQV_SESSIOND for this process and those it starts from now on.
  explicit ChosenBroker(const std::filesystem::path& machineRoot)
      : choice_(machineRoot / "broker-choice"), script_(machineRoot / "broker.sh") {
    Choose(Real());
    WriteFile(script_, "#!/bin/sh\nexec $(cat '" + choice_.string() + "') \"$@\"\n");
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    setenv("TQV_SESSIOND", script_.c_str(), 1);
  }
  ~ChosenBroker() { unsetenv("TQV_SESSIOND"); }
  ChosenBroker(const ChosenBroker&) = delete;
  ChosenBroker& operator=(const ChosenBroker&) = delete;

  // The command line (before the broker's own arguments) of the next broker.
  void Choose(const std::string& commandLine) { WriteFile(choice_, commandLine + "\n"); }
  // The build's broker.
  static std::string Real() { return (BuildBin() / "tqv-sessiond").string(); }
  // A stand-in broker of the earlier wire, which answers hellos without a
  // version (tqv-session-peer earlier-broker).
  static std::string OfTheEarlierWire() { return (TestProgramsDir() / "tqv-session-peer").string() + " earlier-broker"; }
  const std::filesystem::path& script() const { return script_; }

 private:
  std::filesystem::path choice_;
  std::filesystem::path script_;
};

}  // namespace tqv::testing
