#pragma once
// What somebody else who may write in a unit folder can put under the
// fixed name of one of the program's work files ("ZTH.TMP", "ZTX.TMP",
// "Dist.tmp", "dist.dat") before the program writes it: a symbolic link to
// a file of the user's elsewhere, a pipe that nobody reads, a folder with a
// file in it. A writer must neither write through it nor wait on it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace movan::testing {

enum class Planted { kLinkToFile, kPipe, kFolder };

// Every kind, for a table of cases.
std::vector<Planted> EveryPlanted();
// "a link to a file", "a pipe", "a folder": for failure messages.
const char* PlantedName(Planted kind);
// What the event log names the thing as ("a symbolic link" ...).
const char* PlantedNoun(Planted kind);

class PlantedWorkFile {
 public:
  // Puts the thing at `at`; a link leads to a file of the machine outside
  // the unit folder, in `elsewhere`.
  PlantedWorkFile(Planted kind, std::filesystem::path at, const std::filesystem::path& elsewhere);
  ~PlantedWorkFile();
  PlantedWorkFile(const PlantedWorkFile&) = delete;
  PlantedWorkFile& operator=(const PlantedWorkFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Runs the writer; one still at work after 10 s waits on the pipe: the
  // test fails and the writer is let go (a reader comes to the pipe).
  int RunAtOnce(const std::function<int()>& writer);
  // Empty when what the thing stood for is as it was: the link's file
  // keeps its bytes, nobody read from the pipe, the folder's file is kept
  // (under the name the folder was set aside to). Else what changed.
  std::string Harm() const;

 private:
  Planted kind_;
  std::filesystem::path at_;
  std::filesystem::path target_;  // the link's file
  std::string error_;
  std::string readFromPipe_;
};

}  // namespace movan::testing
