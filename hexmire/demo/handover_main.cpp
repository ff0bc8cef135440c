// Writes the hand-over file QMTparam.ini of the sample VKx700 terminal into
// the Hexmire folder of the machine (the registry's Hexmirepath), as the
// parameter tool client would: every definition that carries no value of
// its own gets the default of its parameter in the module's model, in four
// setting groups. With --printer it also installs a PDF printer as the
// default when the machine has none, so that the plotter can print.
//   hexmire-handover --model FILE [--printer]
#include <cstdio>
#include <string>

#include "hexmire/App.h"
#include "hexmire/tests/hand_over_writer.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/print/print.h"
#include "platform/process/usage.h"

namespace {
constexpr char kUsage[] =
    "usage: hexmire-handover --model FILE [--printer]\n"
    "Writes the hand-over file QMTparam.ini of the sample terminal into the machine's Hexmire folder;\n"
    "--printer also installs a PDF printer as the default when the machine has none.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string model;
  bool printer = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) model = argv[++i];
    else if (a == "--printer") printer = true;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (model.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  hexmire::CRegReader key;
  std::string folder;
  if (!key.Open(hexmire::kHexmireKey) || key.QueryString("Hexmirepath", folder) != 0 || folder.empty()) {
    std::fprintf(stderr, "hexmire-handover: no Hexmirepath in the registry\n");
    return 1;
  }
  auto definitions = tqv::fs::ToNative(folder + "\\VKx700.ini");
  if (!definitions) {
    std::fprintf(stderr, "hexmire-handover: %s cannot be found\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> missing;
  std::string text = hexmire::testing::SampleHandOver(*definitions, model, &missing);
  for (const auto& m : missing) std::fprintf(stderr, "hexmire-handover: the model has no parameter %s\n", m.c_str());
  std::string target = folder + "\\QMTparam.ini";
  if (!tqv::fs::WriteFileAtomic(target, text)) {
    std::fprintf(stderr, "hexmire-handover: %s cannot be written\n", target.c_str());
    return 1;
  }
  std::printf("hand-over written: %s\n", target.c_str());
  if (printer && tqv::print::DefaultPrinterName().empty()) {
    if (!tqv::print::InstallPrinter("PDF Printer", "winspool", "PDF:", true)) return 1;
    std::printf("default printer installed: PDF Printer\n");
  }
  return 0;
}
