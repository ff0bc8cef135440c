// The freedesktop entries of the windowed programs a person starts: each
// names the machine (TQV_MACHINE), the installed program and, as "Path",
// its folder, which is the start folder some programs need (the evaluator
// finds Bundlex, its settings and templates there). An entry already there
// is kept.
#include <string>

#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/program_places.h"

namespace tqv::setup {
namespace {


// A value of the entry's string type: backslashes doubled, no line ends.
std::string StringValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c != '\r') out += c;
  }
  return out;
}

// One argument of Exec: in double quotes with ", `, $ and \ escaped, % doubled.
std::string ExecArgument(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string DesktopEntriesFolder() { return fs::JoinNative(machine::Root(), "applications"); }

StepResult WriteDesktopEntries(const std::vector<ProgramPlace>& places) {
  int written = 0, kept = 0;
  const std::string folder = DesktopEntriesFolder();
  if (!fs::MakeFolders(folder)) return {false, "cannot create " + folder};
  for (const ProgramPlace& p : places) {
    if (!p.title) continue;
    const std::string file = fs::JoinNative(folder, "tqv-" + p.program + ".desktop");
    if (fs::NativeExists(file)) {
      ++kept;
      continue;
    }
    const auto program = fs::ToNative(fs::Join(p.folder, p.program));
    const auto start = fs::ToNative(p.folder);
    if (!program || !start) return {false, "no drive for " + p.folder};
    const std::string exec = "env " + ExecArgument("TQV_MACHINE=" + machine::Root()) + " " + ExecArgument(*program);
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Version=1.5\n"
                             "Name=" + StringValue(p.title) + "\n"
                             "Comment=" + StringValue(fs::Join(p.folder, p.program) + ".exe") + "\n"
                             "Exec=" + StringValue(exec) + "\n"
                             "Path=" + StringValue(*start) + "\n"
                             "Terminal=false\n"
                             "Categories=Utility;\n";
    if (!fs::WriteFileAtomic(file, text)) return {false, "cannot write " + file};
    ++written;
  }
  return {true, text::Format("desktop entries: %d written, %d kept in %s", written, kept, folder.c_str())};
}

}  // namespace tqv::setup
