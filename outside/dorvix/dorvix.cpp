/*
 * Carries out one start of Dorvix: it needs exactly two arguments, reads the window handle from
 * the second one, checks control.txt, and then posts kDoneMessage with wParam 1 to that window.
 * Every outcome adds one line to transcript.txt. The line is "Dorvix", then each argument in
 * brackets, then the result.
 */
#include "outside/dorvix/dorvix.h"

#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/machine/machine.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace tqv::dorvix {

namespace {

// A control.txt that is missing or cannot be read means posting is wanted. Only a line that equals
// "Post=0" exactly turns posting off.
bool PostingWanted() {
  std::string control;
  if (!fs::ReadFileBytes(fs::JoinNative(DorvixFolder(), "control.txt"), control)) return true;
  for (const auto& line : text::SplitLines(control)) {
    if (line == "Post=0") return false;
  }
  return true;
}

// Reads the whole transcript and writes it back with the line added, as one atomic write. Failures
// are ignored, so the exit code never depends on them.
void Record(const std::string& line) {
  fs::MakeFolders(DorvixFolder());
  std::string file = fs::JoinNative(DorvixFolder(), "transcript.txt");
  std::string data;
  fs::ReadFileBytes(file, data);
  fs::WriteFileAtomic(file, data + line + "\n");
}

}  // namespace

std::string DorvixFolder() { return fs::JoinNative(machine::Root(), "dorvix"); }

int Run(const std::vector<std::string>& args) {
  std::string line = "Dorvix";
  for (const auto& a : args) line += " [" + a + "]";
  if (args.size() != 2) {
    Record(line + ": wrong arguments");
    return 1;
  }
  auto number = text::ParseInt(args[1]);
  // A number that does not parse, or is zero or negative, gives no window, which ends as "no
  // window".
  HWND window = number && *number > 0 ? HwndFromNumber(static_cast<std::uint64_t>(*number)) : nullptr;
  // This check comes before the window check, so "Post=0" gives exit code 0 even when the window
  // argument is bad.
  if (!PostingWanted()) {
    Record(line + ": told not to post");
    return 0;
  }
  if (!window || !PostMessageA(window, kDoneMessage, 1, 0)) {
    Record(line + ": no window");
    return 1;
  }
  Record(line + ": posted KM_DONE");
  return 0;
}

}  // namespace tqv::dorvix
