// tqv-textdb: builds the text database of the resource text server.
//   tqv-textdb --out <database> <code>=<name>=<text folder or file> ...
// The first language is the default one.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "outside/langserver/text_database.h"
#include "platform/fs/files.h"
#include "platform/process/usage.h"

namespace {
// Printed for a help request and for a language argument without two "=" signs.
constexpr char kUsage[] =
    "usage: tqv-textdb --out <database> <code>=<name>=<text folder or file> ...\n"
    "Builds the text database of the resource text server; the first language is the default one.\n";
}  // namespace

// Exits with 0 after writing the database or answering a help request, with 2 on a usage error,
// and with 1 when a text folder or the database write fails.
int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string out;
  std::vector<tqv::langserver::LanguageTexts> languages;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    // A trailing "--out" with no value falls through to the language parsing and is refused there,
    // since it has no "=".
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
      continue;
    }
    std::string spec = argv[i];
    // a is the first "=" and b the second. For "de=Deutsch=texts/de" the code is "de", the name
    // "Deutsch" and the folder "texts/de"; any further "=" stays in the folder.
    auto a = spec.find('='), b = a == std::string::npos ? a : spec.find('=', a + 1);
    if (b == std::string::npos || a == 0) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    std::string folder = spec.substr(b + 1);
    tqv::langserver::LanguageTexts l;
    std::vector<std::string> errors;
    if (!tqv::langserver::ReadTextFolder(folder, l, errors)) ok = false;
    for (const auto& e : errors) std::fprintf(stderr, "tqv-textdb: %s\n", e.c_str());
    // A failed language does not stop the loop, so every folder's errors are printed before the
    // program exits with 1.
    ok = ok && errors.empty();
    l.code = spec.substr(0, a);
    l.name = spec.substr(a + 1, b - a - 1);
    languages.push_back(std::move(l));
  }
  if (out.empty() || languages.empty()) {
    std::fprintf(stderr, "usage: tqv-textdb --out <database> <code>=<name>=<text folder or file> ...\n");
    return 2;
  }
  if (!ok) return 1;
  try {
    tqv::langserver::WriteTextDatabase(languages, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tqv-textdb: %s\n", e.what());
    return 1;
  }
  for (const auto& l : languages) std::printf("%s: %zu texts\n", l.code.c_str(), l.texts.size());
  return 0;
}
