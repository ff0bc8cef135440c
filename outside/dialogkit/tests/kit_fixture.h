#pragma once
// The kit's tests: a fresh machine and session per test, the current folder
// moved into the machine (the kit writes its log there), the toy dialog and
// its callbacks, which record what they were called with.
#include <filesystem>
#include <string>
#include <vector>

#include "outside/dialogkit/dm.h"
#include "platform/testing/machine_folder.h"
#include "platform/ui/tests/ui_fixture.h"

namespace dmtest {

// What the toy's callbacks were called with, in order.
std::vector<std::string>& Log();
// The paints of canvases (user data, whether a context came), in order.
std::vector<std::string>& PaintLog();
// The toy's callbacks; table() binds every declared function but "Missing".
const std::vector<DM_FuncMap>& ToyTable();
std::filesystem::path ToyFile();

class KitTest : public tqv::ui::testing::UiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Initialises the kit with args (after a program name) and loads a file.
  DM_ID Load(const std::filesystem::path& file, std::vector<std::string> args = {});
  // Loads the toy, binds its callbacks, starts it and runs its start rules.
  DM_ID StartToy(std::vector<std::string> args = {});
  DM_ID Id(const char* path) const { return DM_PathToID(0, path); }
  HWND Hwnd(const char* path) const;
  std::string Text(const char* path, DM_Attr attr, int index = 0) const;
  long long Int(const char* path, DM_Attr attr, int index = 0) const;
  // Writes a dialog file into the work folder.
  std::filesystem::path WriteDialog(const std::string& name, const std::string& text) const;

  std::filesystem::path work_;

 private:
  std::filesystem::path previous_;
  std::vector<std::string> argvStore_;
  std::vector<char*> argv_;
};

}  // namespace dmtest
