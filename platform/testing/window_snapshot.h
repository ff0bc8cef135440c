#pragma once
// Pictures of other processes' windows kept by the tests: the PNG bytes as
// the window's owner draws it, written to tests/snapshots beside the build's
// programs for a person to look at. Header only: the test links
// tqv_ui_remote and tqv_gdi.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gdi/record.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"

namespace tqv::testing {

// Keeps the picture as tests/snapshots/<name>.
inline void KeepSnapshot(const std::string& name, const std::string& png) {
  const std::filesystem::path snapshots = BuildBin() / ".." / "tests" / "snapshots";
  std::filesystem::create_directories(snapshots);
  WriteFile(snapshots / name, png);
}

// Takes the window's picture, which must be wider than minWidth and higher
// than minHeight pixels, and keeps it as name.
inline void SnapshotLargerThan(tqv::ui::remote::Client& ui, const tqv::ui::remote::WindowRef& window, int minWidth,
                               int minHeight, const std::string& name) {
  auto png = ui.SnapshotPng(window);
  ASSERT_TRUE(png.ok()) << png.error;
  tqv::gdi::Pixels pixels;
  ASSERT_TRUE(tqv::gdi::DecodePng(png.value, &pixels));
  EXPECT_GT(pixels.width, minWidth);
  EXPECT_GT(pixels.height, minHeight);
  KeepSnapshot(name, png.value);
}

}  // namespace tqv::testing
