#pragma once
// The evaluator's windows as the tests that drive it name them: the main
// window, and disturbance window 1 of the sample recording (NORTH SUBS);
// and the evaluator started as a person starts it.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/machine_folder.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/process_helper.h"

namespace zentrix_testing {

inline const std::string kMainTitle = "Zentrix - Disturbance Evaluator";
inline const tqv::ui::remote::WindowRef kMain = tqv::ui::remote::WindowRef::Caption(kMainTitle);
inline const std::string kWindow1Title = "[1]   Station: NORTH SUBS   12 Mar 2004  10:05:07.250";
inline const tqv::ui::remote::WindowRef kWindow1 = tqv::ui::remote::WindowRef::Caption(kWindow1Title);
// The same title as xdotool's pattern.
inline const char* const kWindow1Pattern = "\\[1\\]   Station: NORTH SUBS   12 Mar 2004  10:05:07\\.250";

// Starts the built evaluator in its start folder (made when missing), on
// the sample recording (copied there) or on none; false when it did not start.
inline bool StartEvaluator(tqv::session::testing::Child& child, const std::filesystem::path& start, bool onSample) {
  namespace fs = std::filesystem;
  fs::create_directories(start);
  std::vector<std::string> argv{(tqv::testing::BuildBin() / "Zentrix").string()};
  if (onSample) {
    for (const char* ext : {".CFG", ".DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / (std::string("FAULT") + ext),
                    start / (std::string("FAULT") + ext), fs::copy_options::overwrite_existing);
    argv.push_back((start / "FAULT.CFG").string());
  }
  const fs::path previous = fs::current_path();
  fs::current_path(start);
  const bool started = child.Start(argv);
  fs::current_path(previous);
  return started;
}

}  // namespace zentrix_testing
