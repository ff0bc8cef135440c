#pragma once
// Tokens of an IDL file.
#include <string>

namespace idlc {

enum class Tok { End, Ident, Number, String, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  int line = 1;
};

class Lexer {
 public:
  Lexer(std::string source, std::string fileName);
  const Token& Peek();
  Token Next();
  bool IsPunct(char c);
  bool IsIdent(const char* word);
  // The raw text up to the parenthesis that closes one already read.
  std::string RawUntilClose();
  [[noreturn]] void Fail(const std::string& message);
  const std::string& FileName() const { return file_; }

 private:
  void SkipSpace();
  Token Scan();
  std::string src_;
  std::string file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  bool peeked_ = false;
  Token peek_;
};

}  // namespace idlc
