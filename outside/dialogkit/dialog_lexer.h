#pragma once
// Tokens of the dialog file: names, whole numbers, quoted texts and
// punctuation; "#" starts a comment that runs to the line end. Internal to
// the kit.
#include <string>
#include <string_view>
#include <vector>

namespace dmkit {

struct Token {
  enum class Kind { Name, Number, Text, Punct, End };
  Kind kind = Kind::End;
  std::string text;  // the name, the punctuation, the text without quotes and escapes
  long long number = 0;
  int line = 0;
};

// Splits the file into tokens; on a malformed token returns false with a
// message naming its line.
bool Tokenize(std::string_view source, std::vector<Token>& out, std::string& error);

}  // namespace dmkit
