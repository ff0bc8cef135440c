/*
 * Converts between registry keys and .reg text. Export walks a key and its subkeys depth first
 * through the registry API and writes each value as quoted text, a dword or hex. The result is
 * returned as UTF-16LE with a byte-order mark, under the version 5 header. Import decodes the
 * bytes to 8-bit text and parses every line into a list of operations first, so a malformed file
 * changes nothing. It then applies them in order, holding the key of the latest key line open for
 * the value lines after it, and stops at the first registry error.
 */
#include "platform/registry/reg_file.h"

#include <algorithm>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/value_kinds.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace tqv::registry {
namespace {

using detail::Err;
using detail::IsStringType;

// Under this header, hex(N) data of string types is UTF-16LE; under kHeader4 that data is taken
// byte for byte.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";

struct RootName {
  HKEY root;
  const char* shortName;
  const char* longName;
};
// Either name matches when parsing, but KeyPath keeps the long one, so an export asked for
// "HKCU\..." writes "[HKEY_CURRENT_USER\...]".
const RootName kRoots[] = {
    {HKEY_LOCAL_MACHINE, "HKLM", "HKEY_LOCAL_MACHINE"},
    {HKEY_CURRENT_USER, "HKCU", "HKEY_CURRENT_USER"},
    {HKEY_CLASSES_ROOT, "HKCR", "HKEY_CLASSES_ROOT"},
    {HKEY_USERS, "HKU", "HKEY_USERS"},
};

// Blanks and tabs go from both ends, and a CR from the end, so lines with CR LF ends trim cleanly.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// ---- export ----

std::string Quote(std::string_view s) {
  // Backslash and double quote get a backslash before them, which ParseQuoted undoes: a"b\c
  // becomes "a\"b\\c".
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Data of string types in the file: UTF-16LE of the 8-bit text.
std::string WideBytes(std::string_view ansi) {
  // Each UTF-16 unit goes low byte first, so 'A' becomes the bytes 41 00.
  std::u16string wide = text::AnsiToWide(ansi);
  std::string out;
  out.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// "hex(N):01,02,..." wrapped as the format does, lines of at most 80 characters.
void AppendHex(std::string& line, std::string& out, DWORD type, std::string_view bytes) {
  // REG_BINARY is written "hex:", and any other type as its number in hex, so type 7 gives
  // "hex(7):".
  line += type == REG_BINARY ? std::string("hex:") : text::Format("hex(%x):", static_cast<unsigned>(type));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string piece = text::Format("%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    if (i + 1 < bytes.size()) piece += ',';
    // Each piece is "xx," (3 characters); before the line would pass 78 characters it is ended
    // with a backslash and CR LF. The next line starts with two blanks, which import trims before
    // joining.
    if (line.size() + piece.size() > 78) {
      out += line + "\\\r\n";
      line = "  ";
    }
    line += piece;
  }
}

bool QuotedFormFits(std::string_view data) {
  // The quoted form is used only when the data ends in one zero and holds no other zero, CR or LF:
  // "ab\0" fits, while "ab" or "a\nb\0" go to hex so that they read back byte for byte.
  if (data.empty() || data.back() != '\0') return false;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == '\0' || data[i] == '\r' || data[i] == '\n') return false;
  }
  return true;
}

void AppendValue(std::string& out, const std::string& name, DWORD type, const std::string& data) {
  std::string line = name.empty() ? std::string("@") : Quote(name);
  line += '=';
  if (type == REG_SZ && QuotedFormFits(data)) {
    // The terminating zero is dropped here; import appends it again.
    line += Quote(std::string_view(data).substr(0, data.size() - 1));
  } else if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    // The bytes are little-endian: 78 56 34 12 give 0x12345678, written "dword:12345678".
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    line += text::Format("dword:%08x", static_cast<unsigned>(v));
  } else {
    // Every other case lands here, including a dword not 4 bytes long and text that does not fit
    // the quoted form. String types are widened so that a version 5 import narrows them back.
    AppendHex(line, out, type, IsStringType(type) ? WideBytes(data) : data);
  }
  out += line + "\r\n";
}

LONG ExportKey(HKEY key, const std::string& path, std::string& out) {
  // Each key gets its bracket line, its values and a blank line before its subkeys. On an error,
  // out keeps what was written so far.
  out += "[" + path + "]\r\n";
  std::vector<NamedValue> values;
  if (LONG e = EnumValues(key, values)) return e;
  for (const auto& v : values) AppendValue(out, v.name, v.type, v.data);
  out += "\r\n";
  std::vector<std::string> subKeys;
  if (LONG e = EnumSubKeys(key, subKeys)) return e;
  for (const auto& sub : subKeys) {
    HKEY child = nullptr;
    LONG e = RegOpenKeyExA(key, sub.c_str(), 0, KEY_READ, &child);
    // A subkey deleted between enumeration and opening is skipped rather than failing the export.
    if (e == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) continue;  // deleted meanwhile
    if (e) return e;
    // The child's path is built from the parent's text, so the whole tree shares the root's
    // spelling.
    e = ExportKey(child, path + "\\" + sub, out);
    RegCloseKey(child);
    if (e) return e;
  }
  return ERROR_SUCCESS;
}

// ---- import ----

struct Op {
  // OpenKey and DeleteKey use key; SetValue and DeleteValue use name, type and data and apply to
  // the key of the latest OpenKey; line is kept for messages.
  enum Kind { OpenKey, DeleteKey, SetValue, DeleteValue } kind;
  KeyPath key;
  std::string name;
  DWORD type = 0;
  std::string data;
  int line = 0;
};

// Thrown by the parsing helpers and caught only in ImportRegFile, which turns it into "line N:
// what".
struct ParseError {
  int line;
  std::string what;
};

// The file's text as 8-bit Windows-1252 bytes.
bool DecodeFile(std::string_view bytes, std::string& out) {
  // An FF FE mark means UTF-16LE; an odd byte count after it returns false, which import reports
  // as broken UTF-16.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2) return false;
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    out = text::WideToAnsi(wide);
    return true;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out = text::Utf8ToAnsi(bytes.substr(3));
    return true;
  }
  // Without a mark: UTF-8 when the bytes are valid UTF-8, else 8-bit text.
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Pure ASCII is copied as is. Other unmarked bytes count as UTF-8 only when converting them to
  // 8-bit and back reproduces them exactly; otherwise they are taken as 8-bit text already.
  if (!ascii && text::AnsiToUtf8(text::Utf8ToAnsi(bytes)) == bytes) {
    out = text::Utf8ToAnsi(bytes);
  } else {
    out.assign(bytes);
  }
  return true;
}

// A quoted string at the start of s; s is left after its closing quote.
std::string ParseQuoted(std::string_view& s, int line) {
  std::string out;
  // Starting at 1 skips the opening quote, which the callers have already seen. A backslash takes
  // the next character literally: "\"a\\\"b\" x" gives a"b and leaves " x".
  std::size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    out += c;
  }
  // Running off the end, including after a final lone backslash, means the closing quote is
  // missing.
  if (i >= s.size()) throw ParseError{line, "a quoted text has no closing quote"};
  s.remove_prefix(i + 1);
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Items are 1 or 2 hex digits with optional blanks around them: "01, 0a," gives 01 0a. The
// trailing comma ends the loop on an empty last item, while ",01" or "01,,02" throw. Empty text
// gives empty data.
std::string ParseHexBytes(std::string_view s, int line) {
  std::string out;
  s = Trim(s);
  if (s.empty()) return out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(',', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view item = Trim(s.substr(start, end - start));
    if (item.empty() && end == s.size() && start > 0) break;  // a trailing comma
    if (item.empty() || item.size() > 2) throw ParseError{line, "bad hexadecimal byte"};
    int v = 0;
    for (char c : item) {
      int d = HexDigit(c);
      if (d < 0) throw ParseError{line, "bad hexadecimal byte"};
      v = v * 16 + d;
    }
    out += static_cast<char>(v);
    start = end + 1;
  }
  return out;
}

std::string NarrowFromWideBytes(std::string_view bytes, int line) {
  // An odd count cannot form whole UTF-16 units.
  if (bytes.size() % 2) throw ParseError{line, "UTF-16 string data has an odd number of bytes"};
  std::u16string wide;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return text::WideToAnsi(wide);
}

void ParseValueData(std::string_view s, bool wideStrings, Op& op) {
  s = Trim(s);
  // "-" in place of data marks the value for deletion.
  if (s == "-") {
    op.kind = Op::DeleteValue;
    return;
  }
  op.kind = Op::SetValue;
  if (!s.empty() && s.front() == '"') {
    op.type = REG_SZ;
    op.data = ParseQuoted(s, op.line);
    // The terminator is appended so that REG_SZ data is stored with it, matching what export
    // dropped.
    op.data += '\0';
    if (!Trim(s).empty()) throw ParseError{op.line, "unexpected text after the value"};
    return;
  }
  if (s.substr(0, 6) == "dword:") {
    std::string_view digits = Trim(s.substr(6));
    // At most 8 digits, so the value fits a DWORD: "dword:0000002a" gives 42, stored as the bytes
    // 2a 00 00 00.
    if (digits.empty() || digits.size() > 8) throw ParseError{op.line, "bad dword value"};
    DWORD v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) throw ParseError{op.line, "bad dword value"};
      v = v * 16 + static_cast<DWORD>(d);
    }
    op.type = REG_DWORD;
    op.data = std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    return;
  }
  if (s.substr(0, 4) == "hex:") {
    op.type = REG_BINARY;
    op.data = ParseHexBytes(s.substr(4), op.line);
    return;
  }
  if (s.substr(0, 4) == "hex(") {
    std::size_t close = s.find("):");
    // ")" at position 4 means no type digits; beyond 12 means more than 8.
    if (close == std::string_view::npos || close == 4 || close > 12) throw ParseError{op.line, "bad value type"};
    DWORD type = 0;
    for (char c : s.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) throw ParseError{op.line, "bad value type"};
      type = type * 16 + static_cast<DWORD>(d);
    }
    op.type = type;
    op.data = ParseHexBytes(s.substr(close + 2), op.line);
    // Only version 5 files hold string data as UTF-16; REGEDIT4 data stays as it is.
    if (wideStrings && IsStringType(type)) op.data = NarrowFromWideBytes(op.data, op.line);
    return;
  }
  throw ParseError{op.line, "the value's data cannot be read"};
}

std::vector<Op> Parse(const std::string& file) {
  std::vector<std::string> lines = text::SplitLines(file);
  std::vector<Op> ops;
  std::size_t i = 0;
  while (i < lines.size() && Trim(lines[i]).empty()) ++i;
  if (i == lines.size()) throw ParseError{1, "not a registry file (empty)"};
  std::string_view header = Trim(lines[i]);
  bool wideStrings = header == kHeader;
  if (!wideStrings && header != kHeader4) {
    throw ParseError{static_cast<int>(i + 1),
                     "not a registry file: the first line must be \"" + std::string(kHeader) + "\""};
  }
  bool inKey = false;
  for (++i; i < lines.size(); ++i) {
    int lineNo = static_cast<int>(i + 1);
    std::string line(Trim(lines[i]));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // rfind keeps a "]" inside the key name; close < 2 rejects "[]".
      std::size_t close = line.rfind(']');
      if (close == std::string::npos || close < 2) throw ParseError{lineNo, "a key line has no closing bracket"};
      // "[-" marks a key to delete together with its subkeys.
      bool remove = line[1] == '-';
      std::string path = line.substr(remove ? 2 : 1, close - (remove ? 2 : 1));
      auto key = ParseKeyPath(path);
      if (!key) throw ParseError{lineNo, "unknown key \"" + path + "\""};
      if (remove && key->subKey.empty()) throw ParseError{lineNo, "a root key cannot be deleted"};
      Op op{remove ? Op::DeleteKey : Op::OpenKey, *key, {}, 0, {}, lineNo};
      ops.push_back(std::move(op));
      // After a delete line, value lines are refused until the next key line.
      inKey = !remove;
      continue;
    }
    // Hex data may go on over lines ending in "\".
    while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
      line.pop_back();
      line += Trim(lines[++i]);
    }
    if (!inKey) throw ParseError{lineNo, "a value outside a key"};
    Op op{Op::SetValue, {}, {}, 0, {}, lineNo};
    std::string_view rest(line);
    // "@" is the key's default value, stored with an empty name.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (rest.front() == '"') {
      op.name = ParseQuoted(rest, lineNo);
    } else {
      throw ParseError{lineNo, "a value line must start with a quoted name or @"};
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') throw ParseError{lineNo, "\"=\" expected after the value name"};
    ParseValueData(rest.substr(1), wideStrings, op);
    ops.push_back(std::move(op));
  }
  return ops;
}

}  // namespace

// The root name alone when subKey is empty.
std::string KeyPath::Full() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }

// The part before the first backslash is matched against both names without regard to case.
// Example: "hkcu\Software\A\" gives root HKEY_CURRENT_USER, rootName "HKEY_CURRENT_USER" and
// subKey "Software\A", with the trailing backslash removed. An unknown head gives nullopt.
std::optional<KeyPath> ParseKeyPath(std::string_view path) {
  std::size_t sep = path.find('\\');
  std::string_view head = path.substr(0, sep);
  for (const auto& r : kRoots) {
    if (text::EqualsNoCase(head, r.shortName) || text::EqualsNoCase(head, r.longName)) {
      KeyPath k;
      k.root = r.root;
      k.rootName = r.longName;
      if (sep != std::string_view::npos) {
        std::string_view rest = path.substr(sep + 1);
        while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
        k.subKey.assign(rest);
      }
      return k;
    }
  }
  return std::nullopt;
}

LONG ExportRegFile(const KeyPath& key, std::string& fileBytes) {
  HKEY h = nullptr;
  LONG e = RegOpenKeyExA(key.root, key.subKey.c_str(), 0, KEY_READ, &h);
  if (e) return e;
  std::string out(kHeader);
  out += "\r\n\r\n";
  e = ExportKey(h, key.Full(), out);
  RegCloseKey(h);
  if (e) return e;
  // The text is built as 8-bit bytes and widened whole. fileBytes is set only on success.
  fileBytes = "\xFF\xFE" + WideBytes(out);
  return ERROR_SUCCESS;
}

LONG ImportRegFile(std::string_view fileBytes, std::string* message) {
  std::string file;
  std::vector<Op> ops;
  // The whole file is parsed before any change, so a syntax error anywhere leaves the registry
  // untouched.
  try {
    if (!DecodeFile(fileBytes, file)) throw ParseError{1, "not a registry file (broken UTF-16 text)"};
    ops = Parse(file);
  } catch (const ParseError& p) {
    if (message) *message = "line " + std::to_string(p.line) + ": " + p.what;
    return Err(ERROR_INVALID_DATA);
  }
  HKEY current = nullptr;
  LONG result = ERROR_SUCCESS;
  for (const Op& op : ops) {
    LONG e = ERROR_SUCCESS;
    switch (op.kind) {
      case Op::OpenKey:
        // The previous key is closed before switching, so at most one handle is open here.
        if (current) RegCloseKey(current);
        current = nullptr;
        // Creating also opens a key that exists, so an import can add values to existing keys.
        e = RegCreateKeyExA(op.key.root, op.key.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &current, nullptr);
        break;
      case Op::DeleteKey:
        if (current) RegCloseKey(current);
        current = nullptr;
        e = RegDeleteTreeA(op.key.root, op.key.subKey.c_str());
        // A key or value that is already absent counts as deleted.
        if (e == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) e = ERROR_SUCCESS;
        break;
      case Op::SetValue:
        // The parser guarantees that an OpenKey precedes every value line, so current is the key
        // of the latest key line.
        e = RegSetValueExA(current, op.name.c_str(), 0, op.type, reinterpret_cast<const BYTE*>(op.data.data()),
                           static_cast<DWORD>(op.data.size()));
        break;
      case Op::DeleteValue:
        e = RegDeleteValueA(current, op.name.c_str());
        if (e == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) e = ERROR_SUCCESS;
        break;
    }
    // The first error stops the import, and the operations before it stay applied.
    if (e) {
      if (message) *message = "line " + std::to_string(op.line) + ": registry error " + std::to_string(e);
      result = e;
      break;
    }
  }
  if (current) RegCloseKey(current);
  return result;
}

}  // namespace tqv::registry
