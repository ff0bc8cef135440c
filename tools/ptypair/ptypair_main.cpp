// tqv-ptypair: two pseudo-terminals joined back to back.
//
//   tqv-ptypair --info FILE [--bitrate N] [--script FILE]
//
// Writes "a=/dev/pts/X" and "b=/dev/pts/Y" to FILE (whole, once both sides
// are up) and carries bytes between the sides, at most N bit/s each way when
// a bit rate is given, dropping and flipping bytes as the script says
// (byte_script.h), until SIGTERM or SIGINT.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>

#include "platform/process/number_argument.h"
#include "platform/process/usage.h"
#include "platform/testing/child_process.h"
#include "platform/testing/info_file.h"
#include "tools/ptypair/byte_script.h"
#include "tools/ptypair/pty_pair.h"

namespace {
constexpr char kUsage[] =
    "usage: tqv-ptypair --info FILE [--bitrate N] [--script FILE]\n"
    "Joins two pseudo-terminals back to back, writes \"a=...\" and \"b=...\" to the info file and\n"
    "carries bytes between them (at most N bit/s each way; spoiled as the script says) until\n"
    "SIGTERM or SIGINT.\n";
}  // namespace

int main(int argc, char** argv) {
  if (tqv::process::AnswerHelpRequest(argc, argv, kUsage)) return 0;
  std::string info;
  std::string scriptFile;
  int bitRate = 0;
  for (int i = 1; i < argc; i += 2) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "tqv-ptypair: " << a << " wants a value\n" << kUsage;
      return 2;
    }
    if (a == "--info") info = argv[i + 1];
    else if (a == "--bitrate") {
      const auto n = tqv::process::NumberArgument("tqv-ptypair", a, argv[i + 1], 0, INT32_MAX);
      if (!n) return 2;
      bitRate = static_cast<int>(*n);
    }
    else if (a == "--script") scriptFile = argv[i + 1];
    else {
      std::cerr << "tqv-ptypair: unknown argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  tqv::testing::BlockStopSignals();

  ptypair::PtyPair pair;
  if (!pair.ok()) {
    std::cerr << "tqv-ptypair: no pseudo-terminals\n";
    return 1;
  }
  pair.SetBitRate(bitRate);
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ptypair::ByteScript script;
    std::string error;
    if (!in.is_open()) error = "cannot read " + scriptFile;
    if (!error.empty() || !ptypair::ParseByteScript(text, &script, &error)) {
      std::cerr << "tqv-ptypair: " << error << "\n";
      return 2;
    }
    pair.SetFilter(true, ptypair::MakeScriptFilter(script.aToB));
    pair.SetFilter(false, ptypair::MakeScriptFilter(script.bToA));
  }
  std::string text = "a=" + pair.a() + "\nb=" + pair.b() + "\n";
  if (!info.empty() && !tqv::testing::WriteInfoFile(info, text)) {
    std::cerr << "tqv-ptypair: cannot write " << info << "\n";
    return 1;
  }
  std::cout << text << std::flush;
  ptypair::PairThread carry(pair);
  tqv::testing::WaitForStopSignal();
  return 0;
}
