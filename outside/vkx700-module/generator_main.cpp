// vkx700-gen: builds the folder of a relay parameter module.
//   vkx700-gen --model <description> --name <module> --out <folder>
//   vkx700-gen --synthetic <parameters> --name <module> --out <folder>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "outside/vkx700-module/model_text.h"
#include "outside/vkx700-module/module_folder.h"
#include "platform/fs/files.h"
#include "platform/process/number_argument.h"
#include "platform/process/usage.h"

namespace {

constexpr char kUsage[] =
    "usage: vkx700-gen --model <description> --name <module> --out <folder>\n"
    "       vkx700-gen --synthetic <parameters> --name <module> --out <folder>\n"
    "Builds the folder of a relay parameter module from a model description or with a number of\n"
    "made-up parameters.\n";

// Prints the usage to stderr; exit code 2 marks a command-line error, while 1 below marks a
// reading, parsing or writing failure.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string model, name, out;
  long synthetic = 0;
  for (int i = 1; i < argc; ++i) {
    // Takes the argument after the option; false when the option comes last, which shows the
    // usage. A repeated option keeps its last value.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string s;
    if (!std::strcmp(argv[i], "--model")) {
      if (!value(model)) return Usage();
    } else if (!std::strcmp(argv[i], "--name")) {
      if (!value(name)) return Usage();
    } else if (!std::strcmp(argv[i], "--out")) {
      if (!value(out)) return Usage();
    } else if (!std::strcmp(argv[i], "--synthetic")) {
      if (!value(s)) return Usage();
      // Accepts 1 to 1000000, so synthetic is non-zero exactly when the option was given.
      const auto n = tqv::process::NumberArgument("vkx700-gen", "--synthetic", s, 1, 1000000);
      if (!n) return 2;
      synthetic = static_cast<long>(*n);
    } else {
      return Usage();
    }
  }
  // Exactly one source is allowed: the comparison is true when both --model and --synthetic are
  // given or neither is.
  if (name.empty() || out.empty() || (model.empty() == (synthetic == 0))) return Usage();
  // The module name becomes file names: no separators, no "..".
  if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") {
    std::fprintf(stderr, "vkx700-gen: invalid module name %s\n", name.c_str());
    return 2;
  }
  tqv::prd::Model m;
  if (synthetic) {
    m = tqv::module::MakeSyntheticModel(int(synthetic));
  } else {
    std::string text;
    if (!tqv::fs::ReadFileBytes(model, text)) {
      std::fprintf(stderr, "vkx700-gen: cannot read %s\n", model.c_str());
      return 1;
    }
    auto parsed = tqv::module::ParseModelText(text);
    // Every parse error is printed with the description's path, and nothing is written then.
    if (!parsed.errors.empty()) {
      for (const auto& e : parsed.errors) std::fprintf(stderr, "%s: %s\n", model.c_str(), e.c_str());
      return 1;
    }
    m = std::move(parsed.model);
  }
  try {
    // Writing can throw; its message becomes exit code 1.
    tqv::module::WriteModuleFolder(m, name, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vkx700-gen: %s\n", e.what());
    return 1;
  }
  std::printf("%s: %zu elements, %zu parameters in %s\n", name.c_str(), m.elements.size(), m.parameters.size(), out.c_str());
  return 0;
}
