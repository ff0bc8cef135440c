#pragma once
// Scripts that spoil a line on purpose: each rule drops or flips bytes of
// one direction of the pair at given positions, counted from 0 over the
// bytes that entered that direction.
//
//   # comment
//   a>b drop at 5000
//   b>a flip at 120 mask 0x40
//   a>b drop every 997 from 300 times 5
//   a>b flip every 50
//
// "at N" is one byte; "every N" is every N-th byte from "from" on (default
// 0), at most "times" of them (default no limit). A flip xors the byte with
// "mask" (default 0x01). A position that two rules name is dropped when one
// of them drops it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/ptypair/pty_pair.h"

namespace ptypair {

struct ByteRule {
  bool drop = false;
  std::uint64_t from = 0;
  std::uint64_t every = 0;  // 0: only the byte at "from"
  std::uint64_t times = 0;  // 0: no limit
  unsigned char mask = 0x01;
};

struct ByteScript {
  std::vector<ByteRule> aToB;
  std::vector<ByteRule> bToA;
};

// Parses a script; false with a message naming the line when a line is not
// a rule.
bool ParseByteScript(const std::string& text, ByteScript* script, std::string* error);

// The filter that applies a direction's rules.
std::unique_ptr<ByteFilter> MakeScriptFilter(std::vector<ByteRule> rules);

}  // namespace ptypair
