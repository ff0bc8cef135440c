// tqv-modemsim: the simulated modem as a program.
//
//   tqv-modemsim [--config FILE] [--info FILE] [--events FILE] [--device PATH]
//
// Makes a pseudo-terminal for the computer's side (or works on the terminal
// --device names), runs the number table of --config (modem_model.h), writes
// "device=/dev/pts/N" to the --info file once the line is up (written whole),
// appends its events to the --events file, and takes further script lines on
// its standard input while it runs ("hangup" drops a call from the far end).
// Ends on SIGTERM or SIGINT.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/usage.h"
#include "platform/testing/child_process.h"
#include "platform/testing/info_file.h"
#include "platform/testing/line_thread.h"
#include "tools/modemsim/modem_line.h"

namespace {
constexpr char kUsage[] =
    "usage: tqv-modemsim [--config FILE] [--info FILE] [--events FILE] [--device PATH]\n"
    "The simulated Hayes modem: answers AT commands on a pseudo-terminal of its own (or the terminal\n"
    "PATH), dials by the number table of FILE and of script lines on standard input, writes\n"
    "\"device=...\" to the info file and its events to the events file; ends on SIGTERM or SIGINT.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string config, info, events, device;
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tqv-modemsim: " << a << " wants a value\n" << kUsage;
      return 2;
    }
    if (a == "--config") config = argv[i + 1];
    else if (a == "--info") info = argv[i + 1];
    else if (a == "--events") events = argv[i + 1];
    else if (a == "--device") device = argv[i + 1];
    else {
      std::cerr << "tqv-modemsim: unknown argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  tqv::testing::BlockStopSignals();

  auto line = device.empty() ? std::make_unique<modemsim::ModemLine>() : std::make_unique<modemsim::ModemLine>(device);
  if (!line->ok()) {
    std::cerr << "tqv-modemsim: no line " << device << "\n";
    return 1;
  }
  if (!events.empty()) line->SetEventFile(events);
  if (!config.empty()) {
    std::ifstream in(config, std::ios::binary);
    if (!in) {
      std::cerr << "tqv-modemsim: cannot read " << config << "\n";
      return 2;
    }
    std::string text, error;
    while (std::getline(in, text)) {
      if (!line->ScriptLine(text, &error)) {
        std::cerr << "tqv-modemsim: " << config << ": " << error << "\n";
        return 2;
      }
    }
  }
  tqv::testing::LineThread<modemsim::ModemLine> carrier(*line);
  if (!info.empty() && !tqv::testing::WriteInfoFile(info, "device=" + line->devicePath() + "\n")) {
    std::cerr << "tqv-modemsim: cannot write " << info << "\n";
    return 1;
  }
  std::cout << "device=" << line->devicePath() << std::endl;

  std::thread commands([&line] {
    std::string text, error;
    while (std::getline(std::cin, text)) {
      if (!line->ScriptLine(text, &error)) std::cerr << "tqv-modemsim: " << error << std::endl;
    }
  });
  commands.detach();
  tqv::testing::WaitForStopSignal();
  return 0;
}
