#pragma once
// What the zone plotter's benchmarks share: the sample module's plotter files
// installed as the machine set-up installs them (with the Hexmire registry
// key), and the hand-over of the sample terminal's default values.
#include <cstdio>
#include <string>

#include "hexmire/tests/hand_over_writer.h"
#include "platform/fs/files.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace hexmire::bench {

// The Hexmire folder (Windows form), or "" when the set-up failed (said on stderr).
inline std::string InstallSample(const char* modelFile) {
  for (auto step : {tqv::setup::StepDriveMap, tqv::setup::StepFolders, tqv::setup::StepRegistryHexmire,
                    tqv::setup::StepHexmire}) {
    tqv::setup::StepResult r = step();
    if (!r.ok) {
      std::fprintf(stderr, "set-up: %s\n", r.summary.c_str());
      return {};
    }
  }
  std::string folder = tqv::setup::layout::kHexmireDir;
  tqv::fs::WriteFileAtomic(folder + "\\QMTparam.ini",
                           hexmire::testing::SampleHandOver(folder + "\\VKx700.ini", modelFile));
  return folder;
}

}  // namespace hexmire::bench
