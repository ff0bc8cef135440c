// idlc: the interface compiler. Reads one IDL file (and the files it
// imports, looked up in the include folders) and writes the C++ header and
// source that declare its interfaces, dispatch tables, proxies and stubs.
//   idlc [-I dir]... --header out.h --source out.cpp [--depfile out.d] file.idl
// The file is named by its path below an include folder, so that its
// imports and its generated include path agree ("platform/com/idl/x.idl").
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/idlc/build_files.h"
#include "tools/idlc/generator.h"
#include "tools/idlc/parser.h"

namespace {

// Writes only when the contents changed (keeps rebuilds small), via a
// temporary file and a rename.
void WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str() == text) return;
  }
  idlc::MakeFolderOf(path);
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + tmp);
  }
  idlc::RenameOver(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> includes;
  std::string header, source, input, depfile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-I" && i + 1 < argc) includes.push_back(argv[++i]);
    else if (a.rfind("-I", 0) == 0 && a.size() > 2) includes.push_back(a.substr(2));
    else if (a == "--header" && i + 1 < argc) header = argv[++i];
    else if (a == "--source" && i + 1 < argc) source = argv[++i];
    else if (a == "--depfile" && i + 1 < argc) depfile = argv[++i];
    else if (a == "--help" || a == "-h") {
      std::puts("usage: idlc [-I dir]... --header out.h --source out.cpp [--depfile out.d] file.idl");
      return 0;
    } else if (input.empty() && a[0] != '-') input = a;
    else {
      std::fprintf(stderr, "idlc: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (input.empty() || header.empty() || source.empty()) {
    std::fprintf(stderr, "usage: idlc [-I dir]... --header out.h --source out.cpp [--depfile out.d] file.idl\n");
    return 2;
  }
  try {
    idlc::Symbols symbols;
    idlc::Parser parser(symbols, includes);
    idlc::File file = parser.ParseFile(input, false);
    idlc::Output out = idlc::Generate(file, symbols);
    WriteIfChanged(header, out.header);
    WriteIfChanged(source, out.source);
    if (!depfile.empty()) {
      std::string deps = header + ":";
      for (const auto& f : parser.FilesRead()) deps += " " + f;
      WriteIfChanged(depfile, deps + "\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "idlc: %s\n", e.what());
    return 1;
  }
  return 0;
}
