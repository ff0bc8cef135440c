#include "tools/idlc/lexer.h"

#include <cctype>
#include <stdexcept>

namespace idlc {

Lexer::Lexer(std::string source, std::string fileName) : src_(std::move(source)), file_(std::move(fileName)) {}

void Lexer::Fail(const std::string& message) {
  // Uses the pending token's line when one was peeked, since line_ has already moved past it.
  throw std::runtime_error(file_ + ":" + std::to_string(peeked_ ? peek_.line : line_) + ": " + message);
}

void Lexer::SkipSpace() {
  for (;;) {
    while (pos_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[pos_]))) {
      if (src_[pos_] == '\n') ++line_;
      ++pos_;
    }
    // A '#' is handled like '//' and drops the rest of the line, so preprocessor-style lines are
    // skipped.
    if (src_.compare(pos_, 2, "//") == 0 || (pos_ < src_.size() && src_[pos_] == '#')) {
      while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      continue;
    }
    if (src_.compare(pos_, 2, "/*") == 0) {
      std::size_t end = src_.find("*/", pos_ + 2);
      if (end == std::string::npos) Fail("unterminated comment");
      // Newlines inside the comment are counted so later line numbers stay right.
      for (std::size_t i = pos_; i < end; ++i)
        if (src_[i] == '\n') ++line_;
      pos_ = end + 2;
      continue;
    }
    return;
  }
}

Token Lexer::Scan() {
  SkipSpace();
  Token t;
  t.line = line_;
  if (pos_ >= src_.size()) return t;
  char c = src_[pos_];
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    std::size_t start = pos_;
    while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) ++pos_;
    t.kind = Tok::Ident;
    t.text = src_.substr(start, pos_ - start);
    return t;
  }
  if (std::isdigit(static_cast<unsigned char>(c))) {
    std::size_t start = pos_;
    while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.')) ++pos_;
    t.kind = Tok::Number;
    t.text = src_.substr(start, pos_ - start);
    return t;
  }
  if (c == '"') {
    ++pos_;
    std::string s;
    while (pos_ < src_.size() && src_[pos_] != '"') {
      // A backslash is kept together with the character after it, so escapes stay raw in the text
      // and an escaped quote does not end the string.
      if (src_[pos_] == '\\' && pos_ + 1 < src_.size()) {
        s += src_[pos_];
        ++pos_;
      }
      if (src_[pos_] == '\n') ++line_;
      s += src_[pos_++];
    }
    if (pos_ >= src_.size()) Fail("unterminated string");
    ++pos_;
    t.kind = Tok::String;
    t.text = s;
    return t;
  }
  ++pos_;
  t.kind = Tok::Punct;
  t.text = std::string(1, c);
  return t;
}

const Token& Lexer::Peek() {
  if (!peeked_) {
    peek_ = Scan();
    peeked_ = true;
  }
  return peek_;
}

Token Lexer::Next() {
  if (peeked_) {
    peeked_ = false;
    return peek_;
  }
  return Scan();
}

bool Lexer::IsPunct(char c) { return Peek().kind == Tok::Punct && Peek().text[0] == c; }
bool Lexer::IsIdent(const char* word) { return Peek().kind == Tok::Ident && Peek().text == word; }

std::string Lexer::RawUntilClose() {
  // The peeked token was already taken from src_, so reading raw from pos_ would skip it.
  if (peeked_) Fail("internal: raw read after peek");
  // Depth starts at 1 for the '(' the caller consumed; parentheses inside quotes are not counted,
  // so helpstring("a (b)") yields "a (b)" with its quotes.
  int depth = 1;
  std::size_t start = pos_;
  bool inString = false;
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    if (c == '\n') ++line_;
    if (inString) {
      if (c == '\\') ++pos_;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) {
        std::string raw = src_.substr(start, pos_ - start);
        ++pos_;
        // Surrounding whitespace is trimmed; all-blank text gives an empty string.
        std::size_t a = raw.find_first_not_of(" \t\r\n");
        std::size_t b = raw.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : raw.substr(a, b - a + 1);
      }
    }
    ++pos_;
  }
  Fail("unterminated parenthesis");
}

}  // namespace idlc
