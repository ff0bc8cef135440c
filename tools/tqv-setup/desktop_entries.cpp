// The freedesktop entries of the windowed programs a person starts: each
// names the machine (TQV_MACHINE), the installed program and, as "Path",
// its folder, which is the start folder some programs need (the evaluator
// finds Bundlex, its settings and templates there). An entry is set-up's
// while its text is the one set-up writes for the machine folder it names:
// one of this machine is kept, one written where the machine lay before
// (moved or copied since) is written again for this folder, and one a
// person changed is kept and named.
#include <optional>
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

// The value of an Exec argument written by ExecArgument at text[at] (after
// its opening quote); nullopt when it does not end.
std::optional<std::string> ReadExecArgument(const std::string& text, size_t at) {
  std::string out;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '"') return out;
    if (c == '\\' || c == '%') {
      if (++at == text.size()) return std::nullopt;
    }
    out += text[at];
  }
  return std::nullopt;
}

// The machine folder an entry's Exec line names, its string value read
// back as StringValue wrote it; nullopt when it names none.
std::optional<std::string> MachineOfEntry(const std::string& entry) {
  const std::string start = "\nExec=";
  const size_t at = entry.find(start);
  if (at == std::string::npos) return std::nullopt;
  const size_t end = entry.find('\n', at + start.size());
  const std::string raw = entry.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
  std::string exec;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      exec += raw[i + 1] == 'n' ? '\n' : raw[i + 1];
      ++i;
    } else {
      exec += raw[i];
    }
  }
  const std::string lead = "env \"TQV_MACHINE=";
  if (exec.rfind(lead, 0) != 0) return std::nullopt;
  return ReadExecArgument(exec, lead.size());
}

// A native path of this machine's folder as it was when the machine lay in
// `root`: drives in the machine folder moved with it, others stayed.
std::string AsIn(const std::string& native, const std::string& root) {
  const std::string here = machine::Root();
  if (native.size() > here.size() && native.compare(0, here.size(), here) == 0 && native[here.size()] == '/')
    return root + native.substr(here.size());
  return native;
}

// The entry of a place for the machine in `root`.
std::string EntryText(const ProgramPlace& p, const std::string& root, const std::string& program,
                      const std::string& start) {
  const std::string exec = "env " + ExecArgument("TQV_MACHINE=" + root) + " " + ExecArgument(AsIn(program, root));
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.5\n"
         "Name=" + StringValue(p.title) + "\n"
         "Comment=" + StringValue(fs::Join(p.folder, p.program) + ".exe") + "\n"
         "Exec=" + StringValue(exec) + "\n"
         "Path=" + StringValue(AsIn(start, root)) + "\n"
         "Terminal=false\n"
         "Categories=Utility;\n";
}

}  // namespace

std::string DesktopEntriesFolder() { return fs::JoinNative(machine::Root(), "applications"); }

StepResult WriteDesktopEntries(const std::vector<ProgramPlace>& places) {
  int written = 0, rewritten = 0, kept = 0;
  std::vector<std::string> notes;
  const std::string folder = DesktopEntriesFolder();
  if (!fs::MakeFolders(folder)) return {false, "cannot create " + folder};
  for (const ProgramPlace& p : places) {
    if (!p.title) continue;
    const std::string file = fs::JoinNative(folder, "tqv-" + p.program + ".desktop");
    const auto program = fs::ToNative(fs::Join(p.folder, p.program));
    const auto start = fs::ToNative(p.folder);
    if (!program || !start) return {false, "no drive for " + p.folder};
    const std::string text = EntryText(p, machine::Root(), *program, *start);
    std::string old;
    const bool there = fs::NativeExists(file);
    if (there && !fs::ReadFileBytes(file, old)) return {false, "cannot read " + file};
    if (there && old == text) {
      ++kept;
      continue;
    }
    if (there) {
      const auto before = MachineOfEntry(old);
      if (!before || old != EntryText(p, *before, *program, *start)) {
        ++kept;
        notes.push_back("kept " + file + ": changed since set-up wrote it; remove it to have set-up's written");
        continue;
      }
    }
    if (!fs::WriteFileAtomic(file, text)) return {false, "cannot write " + file, notes};
    ++(there ? rewritten : written);
  }
  std::string summary = text::Format("desktop entries: %d written, %d kept in %s", written, kept, folder.c_str());
  if (rewritten) summary += text::Format(" (%d written again for this folder: they named the machine's earlier one)", rewritten);
  return {true, summary, notes};
}

}  // namespace tqv::setup
