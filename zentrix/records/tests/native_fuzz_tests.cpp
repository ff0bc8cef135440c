// Short deterministic mutation runs of the native parsers' fuzz entry
// points over small fixtures (a longer run by hand: see fuzz/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "zentrix/records/fuzz/native_fuzz.h"

namespace {

// The first header uses every kind of key and section. The second has a 150-character key and an
// EVENT section that opens but, after a line of 300 '#', never closes.
std::vector<std::string> ZthCorpus() {
  return {
      "Time=12-03-04,10:05:07.250\nSampleRate=1000\nTPRE=100\nTTOT=1000\nPF2S1=200\nPF2R1=400\nTP2=300\n"
      "LFreq=2\nKalmit=1\n+AnalogueChannels\n#1,id=UL1,Type=0,Prim=110,Sec=2,Res=0.01,PRANG=1\n"
      "#2,id=IL1,Type=1,Prim=1000,Sec=1,Res=0.001\n-AnalogueChannels\n+DigitalChannels\n#1,id=Trip\n"
      "-DigitalChannels\n+Frequency\n#1,id=f,InUse=1,Res=0.01\n-Frequency\n+Event\n#1,Start!\n#2,Trip\n-Event\n",
      std::string(150, 'k') + "=1\n+EVENT\n" + std::string(300, '#') + "\n",
  };
}

// Builds a single sample file of one block of each kind after a four-byte lead. The corpus has
// exactly one entry.
std::vector<std::string> ZtxCorpus() {
  std::string blocks;
  auto add = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) blocks += static_cast<char>(b);
  };
  add({0x10, 0x00, 0x03, 0x00});                          // segment header of the harness
  add({0x01, 0x02, 0x05, 0x00, 0xF9, 0xFF, 0xFF, 0x7F});  // plain
  add({0x02, 0x05, 0x00, 0x00, 0x10, 0x00, 0x71, 0xF8, 0x02, 0x00});
  add({0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x7F, 0x00});
  add({0x24, 0x02, 0x10, 0x00, 0x20, 0x00});
  add({0x85, 0xFF, 0x01, 0x00});
  return {blocks};
}

// Applies 1 to 4 edits of five kinds. Four of them change bytes by position; the fifth inserts a
// whole header token, including out-of-range key values, so mutations reach the parser's value
// checks and not only its byte handling.
void Mutate(std::string& s, std::mt19937& rng) {
  int n = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    switch (rng() % 5) {
      case 0:
        // Every position-based edit first checks for an empty string, because rng() % s.size()
        // would divide by zero.
        if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty()) s.erase(rng() % s.size(), 1 + rng() % 8);
        break;
      case 2:
        // On an empty string the insertion goes to position 0, so a string emptied by an earlier
        // edit can grow again.
        s.insert(s.empty() ? 0 : rng() % s.size(), 1 + rng() % 4, static_cast<char>(rng()));
        break;
      case 3:
        if (!s.empty()) s.resize(rng() % s.size());
        break;
      default: {
        static const char* tokens[] = {"=", "!", ",", "\n", "#", "-", "+Event\n", "TTOT=-9", "SampleRate=0",
                                       "PF2S1=99999999", "\xFF\xFF", "TPRE=32767"};
        const char* t = tokens[rng() % (sizeof tokens / sizeof *tokens)];
        s.insert(s.empty() ? 0 : rng() % s.size(), t);
      }
    }
  }
}

// Feeds mutated copies of the corpus entries to one fuzz entry point in turn, using the run index
// modulo the corpus size. The entry point's return value is ignored; a run counts as passing if it
// returns.
void RunMutations(int (*fn)(const std::uint8_t*, size_t), const std::vector<std::string>& corpus, unsigned seed) {
  std::mt19937 rng(seed);
  // ZX_FUZZ_SECONDS gives a longer run by hand.
  const char* env = std::getenv("ZX_FUZZ_SECONDS");
  // Without the variable the run is capped at 2 seconds or 20000 inputs, whichever comes first.
  // With it, the seconds come from the variable (at least 1, even for a non-number), and the cap
  // of 2^40 runs leaves time as the only limit.
  const int seconds = env ? std::max(1, std::atoi(env)) : 2;
  const long maxRuns = env ? 1L << 40 : 20000;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long runs = 0;
  while (runs < maxRuns && std::chrono::steady_clock::now() < deadline) {
    std::string s = corpus[static_cast<size_t>(runs) % corpus.size()];
    Mutate(s, rng);
    fn(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    ++runs;
  }
  // More than 100 runs within the time must complete, so a parser that hangs or runs slowly fails
  // here.
  EXPECT_GT(runs, 100);
}

std::vector<std::string> RecordingCorpus() {
  // The four-byte lead of the sample corpus is dropped. Each recording input is header text, one
  // NUL byte, then the remaining block bytes, once or twice.
  std::string z = ZtxCorpus()[0].substr(4);
  return {"TTOT=20\nTPRE=5\n+AnalogueChannels\n#1\n-AnalogueChannels\n+DigitalChannels\n" + std::string(16, '#') +
              "\n-DigitalChannels\n" + std::string(1, '\0') + z + z,
          "TTOT=3\nPF2S1=1\nTP2=4\nSampleRate=1000\n+Frequency\n#1,InUse=1,Res=0.5\n-Frequency\n" +
              std::string(1, '\0') + z};
}

// Each entry point has its own seed, so the three runs produce different mutation sequences.
TEST(NativeFuzz, RecordingMutations) { RunMutations(FuzzNatRecording, RecordingCorpus(), 99); }
TEST(NativeFuzz, ZthMutations) { RunMutations(FuzzZth, ZthCorpus(), 1234); }
TEST(NativeFuzz, ZtxMutations) { RunMutations(FuzzZtx, ZtxCorpus(), 4321); }

}  // namespace
