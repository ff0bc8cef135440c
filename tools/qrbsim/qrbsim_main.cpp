// tqv-qrbsim: the QRB slave simulator as a program.
//
//   tqv-qrbsim [--config FILE] [--info FILE] [--transcript FILE] [--device PATH]
//              [--tcp PORT] [--iec-address N]
//
// Makes a pseudo-terminal (or works on the terminal --device names, for
// example a side of tqv-ptypair), runs the script of --config, writes
// "device=/dev/pts/N" to the --info file once the line is up (written whole,
// so a reader never sees half of it), appends every received line to the
// --transcript file, and takes further script lines on its standard input
// while it runs. With --tcp it also serves the model on a TCP endpoint of
// 127.0.0.1 (tcp_endpoint.h; PORT 0: an ephemeral one), whose port goes
// into the info file as "tcp=N". Ends on SIGTERM or SIGINT.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process/number_argument.h"
#include "platform/process/usage.h"
#include "platform/testing/child_process.h"
#include "platform/testing/info_file.h"
#include "tools/qrbsim/simulator.h"
#include "tools/qrbsim/tcp_endpoint.h"

namespace {
constexpr char kUsage[] =
    "usage: tqv-qrbsim [--config FILE] [--info FILE] [--transcript FILE] [--device PATH]\n"
    "                  [--tcp PORT] [--iec-address N]\n"
    "The QRB relay simulator: answers on a pseudo-terminal of its own (or the terminal PATH) by the\n"
    "script of FILE and further script lines on standard input, writes \"device=...\" (and \"tcp=N\")\n"
    "to the info file, logs received lines to the transcript; ends on SIGTERM or SIGINT.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string config, info, transcript, device;
  int tcpPort = -1;
  int iecAddress = 1;
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tqv-qrbsim: " << a << " wants a value\n" << kUsage;
      return 2;
    }
    if (a == "--config") config = argv[i + 1];
    else if (a == "--info") info = argv[i + 1];
    else if (a == "--transcript") transcript = argv[i + 1];
    else if (a == "--device") device = argv[i + 1];
    else if (a == "--tcp" || a == "--iec-address") {
      const bool port = a == "--tcp";
      const auto n = tqv::process::NumberArgument("tqv-qrbsim", a, argv[i + 1], 0, port ? 65535 : INT32_MAX);
      if (!n) return 2;
      (port ? tcpPort : iecAddress) = static_cast<int>(*n);
    }
    else {
      std::cerr << "tqv-qrbsim: unknown argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  tqv::testing::BlockStopSignals();

  std::unique_ptr<qrbsim::Simulator> line =
      device.empty() ? std::make_unique<qrbsim::Simulator>() : std::make_unique<qrbsim::Simulator>(device);
  qrbsim::Simulator& sim = *line;
  if (!sim.ok()) {
    std::cerr << "tqv-qrbsim: no line " << device << "\n";
    return 1;
  }
  if (!config.empty()) {
    std::ifstream in(config, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!in || !sim.Command(text.str(), &error)) {
      std::cerr << "tqv-qrbsim: " << config << ": " << (in ? error : "cannot read") << "\n";
      return 2;
    }
  }
  if (!transcript.empty()) sim.SetTranscriptFile(transcript);
  sim.Start();
  std::unique_ptr<qrbsim::TcpEndpoint> endpoint;
  std::string infoText = "device=" + sim.devicePath() + "\n";
  if (tcpPort >= 0) {
    endpoint = std::make_unique<qrbsim::TcpEndpoint>(sim, tcpPort, iecAddress);
    if (!endpoint->ok()) {
      std::cerr << "tqv-qrbsim: cannot listen on TCP port " << tcpPort << "\n";
      return 1;
    }
    infoText += "tcp=" + std::to_string(endpoint->port()) + "\n";
  }
  if (!info.empty() && !tqv::testing::WriteInfoFile(info, infoText)) {
    std::cerr << "tqv-qrbsim: cannot write " << info << "\n";
    return 1;
  }
  std::cout << "device=" << sim.devicePath() << std::endl;

  std::thread commands([&sim] {
    std::string line, error;
    while (std::getline(std::cin, line)) {
      if (!sim.Command(line, &error)) std::cerr << "tqv-qrbsim: " << error << std::endl;
    }
  });
  commands.detach();
  tqv::testing::WaitForStopSignal();
  sim.Stop();
  return 0;
}
