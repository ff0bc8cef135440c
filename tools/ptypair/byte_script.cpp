/*
 * Turns spoil-a-line scripts into per-direction lists of ByteRule and applies a list as a filter.
 * ParseByteScript strips "#" comments and blank lines and hands each remaining line to ParseRule,
 * which appends to aToB or bToA. MakeScriptFilter wraps one list in a ScriptFilter. Its position
 * counter runs on across every Apply call and also counts dropped bytes, so a position means the
 * n-th byte that entered the direction, however the bytes arrive in chunks.
 */
#include "tools/ptypair/byte_script.h"

#include <sstream>

namespace ptypair {
namespace {

// Base 0 of stoull takes decimal, "0x" hex and leading-zero octal, so "010" is 8. Trailing
// characters fail the word, and an out-of-range value fails through the caught exception.
bool ParseNumber(const std::string& word, std::uint64_t* out) {
  if (word.empty()) return false;
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(word, &used, 0);
    if (used != word.size()) return false;
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}

// The fields come in order: direction, action, "at" or "every", the count, then name-value pairs.
// The direction is checked last, and the rule is appended only when the whole line parsed. "from"
// and "times" need "every", "mask" needs a flip and must be 1 to 255, and "every 0" is refused.
bool ParseRule(const std::string& line, ByteScript* script) {
  std::istringstream in(line);
  std::string dir, action, where;
  std::uint64_t n = 0;
  if (!(in >> dir >> action >> where)) return false;
  ByteRule rule;
  if (action == "drop") rule.drop = true;
  else if (action != "flip") return false;
  std::string word;
  if (!(in >> word) || !ParseNumber(word, &n)) return false;
  if (where == "at") rule.from = n;
  else if (where == "every" && n > 0) rule.every = n;
  else return false;
  while (in >> word) {
    std::string value;
    std::uint64_t v = 0;
    if (!(in >> value) || !ParseNumber(value, &v)) return false;
    if (word == "from" && rule.every) rule.from = v;
    else if (word == "times" && rule.every) rule.times = v;
    else if (word == "mask" && !rule.drop && v > 0 && v < 256) rule.mask = static_cast<unsigned char>(v);
    else return false;
  }
  if (dir == "a>b") script->aToB.push_back(rule);
  else if (dir == "b>a") script->bToA.push_back(rule);
  else return false;
  return true;
}

// Whether the rule names the byte at position pos.
bool Hits(const ByteRule& r, std::uint64_t pos) {
  // A worked example with "every 997 from 300 times 5": position 300 gives k=0 and hits, and 1297
  // gives k=997 and hits. The hits are 300, 1297, 2294, 3291 and 4288; at 5285, k/every is 5, so
  // it misses.
  if (pos < r.from) return false;
  if (r.every == 0) return pos == r.from;
  std::uint64_t k = pos - r.from;
  if (k % r.every != 0) return false;
  return r.times == 0 || k / r.every < r.times;
}

class ScriptFilter : public ByteFilter {
 public:
  explicit ScriptFilter(std::vector<ByteRule> rules) : rules_(std::move(rules)) {}

  void Apply(std::string& bytes) override {
    if (rules_.empty()) return;
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
      bool drop = false;
      // Every rule is checked for each byte. Two flips on one position xor both masks, and one
      // drop removes the byte whatever order the rules are in.
      for (const ByteRule& r : rules_) {
        if (!Hits(r, pos_)) continue;
        if (r.drop) drop = true;
        else c = static_cast<char>(c ^ r.mask);
      }
      // The position advances for dropped bytes too, so a rule at 10 still names the 11th byte
      // that entered, even after earlier drops.
      ++pos_;
      if (!drop) out.push_back(c);
    }
    bytes.swap(out);
  }

 private:
  std::vector<ByteRule> rules_;
  std::uint64_t pos_ = 0;
};

}  // namespace

bool ParseByteScript(const std::string& text, ByteScript* script, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // A line that is blank once its comment is cut is skipped but still counted, so the error
    // names the line as it stands in the text.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (!ParseRule(line, script)) {
      if (error) *error = "line " + std::to_string(number) + ": not a rule: " + line;
      return false;
    }
  }
  return true;
}

std::unique_ptr<ByteFilter> MakeScriptFilter(std::vector<ByteRule> rules) {
  return std::make_unique<ScriptFilter>(std::move(rules));
}

}  // namespace ptypair
