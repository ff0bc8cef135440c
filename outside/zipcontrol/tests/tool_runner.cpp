/*
 * Test helpers that run an outside program in a given folder, waiting up to 60 s for it to end.
 * PythonZip builds zip archives by writing a python3 script beside the archive and running it with
 * that helper.
 */
#include "outside/zipcontrol/tests/tool_runner.h"

#include <fstream>

#include "platform/process/process.h"

namespace zipcontrol_testing {

int RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  tqv::process::StartInfo info;
  info.program = argv.at(0);
  info.args.assign(argv.begin() + 1, argv.end());
  info.currentDir = cwd.string();
  auto p = tqv::process::Process::Start(info);
  if (!p) return -1;
  // On timeout the tool is terminated with code 1, and the helper waits up to 5 s more before
  // returning -1.
  if (!p->Wait(60000)) {
    p->Terminate(1);
    p->Wait(5000);
    return -1;
  }
  return static_cast<int>(p->ExitCode());
}

namespace {
// Writes every byte as \xNN so any name or content survives unchanged, e.g. "a/" becomes
// b'\x61\x2f'.
std::string PyBytes(const std::string& s) {
  std::string out = "b'";
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : s) {
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out + "'";
}
}  // namespace

int PythonZip(const std::filesystem::path& archive, const std::vector<PyEntry>& entries) {
  std::string script = "import zipfile\nz = zipfile.ZipFile(" + PyBytes(archive.string()) + ".decode(), 'w')\n";
  for (const auto& e : entries) {
    script += "i = zipfile.ZipInfo(" + PyBytes(e.name) + ".decode('latin-1'))\n";
    // create_system 3 marks Unix, and mode 0o120777 in the high 16 bits marks a symbolic link
    // whose target is the content.
    if (e.link) script += "i.create_system = 3\ni.external_attr = (0o120777 << 16)\n";
    script += "z.writestr(i, " + PyBytes(e.content) + ")\n";
  }
  script += "z.close()\n";
  // The script sits beside the archive as "<archive>.py" and is deleted after the run.
  const auto py = archive.parent_path() / (archive.filename().string() + ".py");
  std::ofstream(py) << script;
  int rc = RunTool({"python3", py.string()}, archive.parent_path());
  std::filesystem::remove(py);
  return rc;
}

}  // namespace zipcontrol_testing
