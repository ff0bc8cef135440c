#pragma once
// What the bus server's dialog tests share: the message boxes shown, read
// back as a person saw them, and a snapshot of a dialog (kept as a PNG in
// TQV_KEEP_SNAPSHOT_DIR when that is set, otherwise only made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"

namespace qrbbus::testing {

// The message boxes shown so far as "text | buttons, icon".
inline std::vector<std::string> Boxes() {
  namespace automation = tqv::ui::automation;
  std::vector<std::string> out;
  for (const auto& s : automation::Transcript())
    if (s.kind == "MessageBox") out.push_back(s.text + " | " + automation::DescribeMessageBoxType(s.type));
  return out;
}

inline void KeepSnapshot(HWND window, const char* name) {
  if (const char* dir = std::getenv("TQV_KEEP_SNAPSHOT_DIR"))
    EXPECT_TRUE(tqv::ui::SaveWindowPng(window, (std::filesystem::path(dir) / name).string()));
  else
    EXPECT_TRUE(tqv::ui::WindowPng(window).has_value());
}

}  // namespace qrbbus::testing
