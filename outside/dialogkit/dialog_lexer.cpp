// Tokens of the dialog file.
#include "outside/dialogkit/dialog_lexer.h"

#include <cctype>

#include "platform/text/hex_digits.h"

namespace dmkit {
namespace {

// Bytes are cast to unsigned char before the <cctype> tests, because a negative char value is
// undefined for them. A name starts with a letter or underscore, and digits may follow.
bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool NamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// The source is scanned once, left to right, and the result replaces anything already in out. The
// line counter rises at each newline outside texts. A newline inside a text fails, so a token
// never spans two lines.
bool Tokenize(std::string_view s, std::vector<Token>& out, std::string& error) {
  out.clear();
  out.reserve(s.size() / 4 + 16);  // about one token per four characters of a dialog file
  int line = 1;
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    // Semicolons are skipped like blanks, so they may end statements but carry no meaning.
    if (c == ' ' || c == '\t' || c == '\r' || c == ';') {
      ++i;
      continue;
    }
    // The comment stops before the newline, so the next pass still counts that line.
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    Token t;
    t.line = line;
    if (NameStart(c)) {
      size_t b = i;
      while (i < s.size() && NamePart(s[i])) ++i;
      t.kind = Token::Kind::Name;
      t.text = std::string(s.substr(b, i - b));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t b = i;
      long long v = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        // The check runs before each new digit is multiplied in, so 13 significant digits pass and
        // a 14th fails. The largest value reached, 9999999999999, fits easily in long long.
        if (v > 999999999999LL) return fail("number too long");
        v = v * 10 + (s[i] - '0');
        ++i;
      }
      // "12abc" is rejected rather than split into the number 12 and the name abc.
      if (i < s.size() && NameStart(s[i])) return fail("a name may not begin with a digit");
      t.kind = Token::Kind::Number;
      t.number = v;
      t.text = std::string(s.substr(b, i - b));
    } else if (c == '"') {
      ++i;
      std::string text;
      bool closed = false;
      while (i < s.size()) {
        char d = s[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\n') return fail("a text may not run over the line end");
        if (d != '\\') {
          text += d;
          continue;
        }
        // A backslash as the very last byte leaves closed false, so this reports a missing closing
        // quote.
        if (i >= s.size()) break;
        char e = s[i++];
        switch (e) {
          case 'n': text += '\n'; break;
          case 'r': text += '\r'; break;
          case 't': text += '\t'; break;
          case '"': text += '"'; break;
          case '\\': text += '\\'; break;
          case 'x': {
            // Each digit position is bounds-checked first, and a negative value marks a non-hex
            // byte. For example, "\x41" gives 4*16+1 = 65.
            int h1 = i < s.size() ? tqv::text::HexDigitValue(s[i]) : -1;
            int h2 = i + 1 < s.size() ? tqv::text::HexDigitValue(s[i + 1]) : -1;
            if (h1 < 0 || h2 < 0) return fail("\\x needs two hexadecimal digits");
            text += static_cast<char>(h1 * 16 + h2);
            i += 2;
            break;
          }
          default: return fail(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) return fail("text without closing quote");
      t.kind = Token::Kind::Text;
      t.text = std::move(text);
    } else {
      // The two-character operators are tried before the single-character list, so "<=" becomes
      // one token instead of "<" followed by "=". At most one of them can match.
      static const char* const kTwo[] = {"<>", "<=", ">="};
      t.kind = Token::Kind::Punct;
      for (const char* two : kTwo) {
        if (s.substr(i, 2) == two) t.text = two;
      }
      if (t.text.empty()) {
        if (std::string_view("{}(),.=[]<>+-*/").find(c) == std::string_view::npos)
          return fail(std::string("unexpected character '") + c + "'");
        t.text = std::string(1, c);
      }
      // This advances past one or two characters, depending on which operator matched.
      i += t.text.size();
    }
    out.push_back(std::move(t));
  }
  // A final End token always closes the list with the last line number. The parser's lookahead
  // falls back to this token instead of reading past the vector.
  Token end;
  end.line = line;
  out.push_back(end);
  return true;
}

}  // namespace dmkit
