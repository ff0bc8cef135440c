// The command line of the evaluator.
#include "zentrix/app/zx_start.h"

#include <cstdlib>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "zentrix/app/zx_print_list.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_text.h"

namespace {

// A backslash or slash marks the argument as a path.
bool HasSeparator(const std::string& s) { return s.find('\\') != std::string::npos || s.find('/') != std::string::npos; }

// Whether the file named is the data file of a COMTRADE recording: its
// configuration (the same name with the extension CFG) lies beside it.
bool IsRecordingData(const std::string& file) {
  const std::string name = tqv::fs::FileNameOf(file);
  const size_t point = name.rfind('.');
  if (point == std::string::npos) return false;
  // Example: "D:\r\A.DAT" gives the name "A.DAT" with the point at 1, so "D:\r\A.CFG" is tested; a
  // name without a point is never a recording.
  return tqv::fs::IsFile(file.substr(0, file.size() - name.size() + point) + ".CFG");
}

}  // namespace

ZXstartState& ZXstart() {
  static ZXstartState state;
  return state;
}

// Also clears the debug flag and the command-line path.
void ZXstartReset() {
  ZXstart() = ZXstartState{};
  ZXdebugSet(false);
  ZXoptSetCommandLinePath("");
}

// The first argument holding a separator and all after it are joined with single spaces, so {"-p",
// "D:\My", "Lists\a.dat"} becomes {"-p", "D:\My Lists\a.dat"}, and pathSwitch is set.
std::vector<std::string> ZXmainJoinArguments(std::vector<std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (!HasSeparator(args[i])) continue;
    ZXstart().pathSwitch = true;
    std::string joined = args[i];
    for (size_t j = i + 1; j < args.size(); ++j) joined += " " + args[j];
    args.resize(i);
    args.push_back(std::move(joined));
    break;
  }
  return args;
}

// Result 0 when nothing matched, 1 for print-list mode, 2 when a file to open was named; "-dbg"
// and "-p" stop the reading, and a later match overrides an earlier result.
int ZXmainReadCommandLine(const std::vector<std::string>& args) {
  ZXstartState& s = ZXstart();
  int result = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-dbg" || a == "-DBG") {
      ZXdebugSet(true);
      break;
    }
    if (a == "-p" || a == "-P") {
      // A list file after "-p" is taken only when the joining found a path.
      if (s.pathSwitch && i + 1 < args.size()) {
        s.listFile = args[i + 1];
        s.listFileGiven = true;
      }
      s.printListMode = 1;
      result = 1;
      break;
    }
    std::string name = tqv::fs::FileNameOf(a);
    // A COMTRADE recording's data file is the recording ("open with" on
    // it); any other name holding ".DAT" is a print list.
    if ((name.find(".DAT") != std::string::npos || name.find(".dat") != std::string::npos) && !IsRecordingData(a)) {
      s.printListMode = 0;
      ZXmainReadList(a, s.entries);
      result = 1;
      continue;
    }
    int format = ZX_FMT_UNKNOWN;
    if (ZXformatOfName(name, format) == 0) {
      s.startFile = a;
      ZXoptSetCommandLinePath(a);
      result = 2;
    }
  }
  return result;
}

int ZXmainReadArguments(int argc, char** argv) {
  std::vector<std::string> args;
  // argv[0] is skipped and a null argument becomes empty.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  ZXstartState& s = ZXstart();
  if (!args.empty() && args[0].find("-IDMlanguage") != std::string::npos && args.size() > 1)
    s.kitLanguage = std::atoi(args[1].c_str());
  int result = ZXmainReadCommandLine(ZXmainJoinArguments(std::move(args)));
  if (result == 1) s.printRun = true;
  return result;
}

std::string ZXmainProgramFolder() {
  std::vector<char> buffer(4096);
  DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // On failure or a name that fills the buffer, the current folder "." is returned.
  if (n == 0 || n >= buffer.size()) return ".";
  return tqv::fs::ParentOf(std::string(buffer.data(), n));
}
