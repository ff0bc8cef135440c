#pragma once
// What QmtStart's frame thread and its request workers share: the tool open
// and saving flags and the installed modules of every QMTInstalledModules
// answer so far. Workers write them from their threads and the frame reads
// them, so one lock guards all of it.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qmtstart {

class StarterState {
 public:
  bool ToolOpen() const;
  void SetToolOpen(bool open);
  // Saving counts the QMTSaveAs and QMTPasteTerminal requests running, so
  // one that ends does not clear the flag under another.
  bool Saving() const;
  void BeginSaving();
  void EndSaving();

  // Appended in answer order, never cleared.
  void AddModule(std::string_view module);
  // Module names are compared without regard to case: the client answers
  // them upper-cased and the configuration tool side writes its own
  // spelling.
  bool HasModule(std::string_view module) const;
  std::vector<std::string> Modules() const;

 private:
  mutable std::mutex mu_;  // guards everything below
  bool toolOpen_ = false;
  int saving_ = 0;
  std::vector<std::string> modules_;
};

}  // namespace qmtstart
