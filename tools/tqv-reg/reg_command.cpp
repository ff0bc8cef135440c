#include "tools/tqv-reg/reg_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/registry/enumerate.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"

namespace tqv::regtool {
namespace {

using registry::KeyPath;

constexpr const char* kDone = "The operation completed successfully.";

const char* const kUsage =
    "Usage:\n"
    "  tqv-reg [--machine DIR] query  <KEY> [/v name | /ve] [/s]\n"
    "  tqv-reg [--machine DIR] add    <KEY> [/v name | /ve] [/t type] [/s separator] [/d data] [/f]\n"
    "  tqv-reg [--machine DIR] delete <KEY> [/v name | /ve | /va] [/f]\n"
    "  tqv-reg [--machine DIR] export <KEY> <file> [/y]\n"
    "  tqv-reg [--machine DIR] import <file>\n"
    "KEY: [\\\\COMPUTER\\]ROOT[\\path], ROOT one of HKLM, HKCU, HKCR, HKU\n"
    "     (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS)\n"
    "type: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE\n";

struct UsageError {
  std::string what;
};

// The command's arguments: positional ones and the options it knows.
struct Args {
  std::vector<std::string> positional;
  std::optional<std::string> value;  // /v
  bool defaultValue = false;         // /ve
  bool allValues = false;            // /va
  bool recurse = false;              // /s without an argument (query)
  std::optional<std::string> separator;  // /s with an argument (add)
  std::optional<std::string> type;   // /t
  std::optional<std::string> data;   // /d
  bool force = false;                // /f
  bool overwrite = false;            // /y
};

bool IsOption(const std::string& arg, const char* name) {
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  return text::LowerAnsi(arg.substr(1)) == name;
}

Args ParseArgs(const std::string& command, const std::vector<std::string>& a) {
  Args r;
  auto takeNext = [&](std::size_t& i, const char* opt) -> std::string {
    if (i + 1 >= a.size()) throw UsageError{std::string("/") + opt + " needs an argument"};
    return a[++i];
  };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    if (IsOption(s, "v")) {
      r.value = text::Utf8ToAnsi(takeNext(i, "v"));
    } else if (IsOption(s, "ve")) {
      r.defaultValue = true;
    } else if (IsOption(s, "va") && command == "delete") {
      r.allValues = true;
    } else if (IsOption(s, "s") && command == "query") {
      r.recurse = true;
    } else if (IsOption(s, "s") && command == "add") {
      r.separator = text::Utf8ToAnsi(takeNext(i, "s"));
    } else if (IsOption(s, "t") && command == "add") {
      r.type = takeNext(i, "t");
    } else if (IsOption(s, "d") && command == "add") {
      r.data = text::Utf8ToAnsi(takeNext(i, "d"));
    } else if (IsOption(s, "f") && (command == "add" || command == "delete")) {
      r.force = true;
    } else if (IsOption(s, "y") && command == "export") {
      r.overwrite = true;
    } else {
      r.positional.push_back(s);
    }
  }
  if (r.value && r.defaultValue) throw UsageError{"/v and /ve cannot be used together"};
  if (r.allValues && (r.value || r.defaultValue)) throw UsageError{"/va cannot be used with /v or /ve"};
  return r;
}

std::string ErrorText(LONG e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return "The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_BAD_NETPATH:
      return "The network path was not found.";
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
      return "Invalid key name.";
    case ERROR_KEY_DELETED:
      return "Illegal operation attempted on a registry key that has been marked for deletion.";
    default:
      return "Registry error " + std::to_string(e) + ".";
  }
}

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(LONG e) { throw Failure{ErrorText(e)}; }

// KEY argument: [\\COMPUTER\]ROOT[\path]. Another computer is refused by
// the registry as Windows refuses one that does not answer.
KeyPath ParseKey(const std::vector<std::string>& positional, std::size_t index) {
  if (positional.size() <= index) throw UsageError{"a key is needed"};
  std::string arg = text::Utf8ToAnsi(positional[index]);
  std::string_view rest(arg);
  std::string computer;
  if (rest.substr(0, 2) == "\\\\") {
    std::size_t sep = rest.find('\\', 2);
    if (sep == std::string_view::npos) throw Failure{"Invalid key name."};
    computer.assign(rest.substr(0, sep));
    rest.remove_prefix(sep + 1);
  }
  auto key = registry::ParseKeyPath(rest);
  if (!key) throw Failure{"Invalid key name."};
  if (!computer.empty()) {
    HKEY remote = nullptr;
    if (LONG e = RegConnectRegistryA(computer.c_str(), key->root, &remote)) Fail(e);
    RegCloseKey(remote);
  }
  return *key;
}

bool Confirm(std::istream& in, std::ostream& out, const std::string& question) {
  out << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(in, answer)) return false;
  std::string a = text::LowerAnsi(answer);
  while (!a.empty() && (a.back() == '\r' || a.back() == ' ')) a.pop_back();
  return a == "y" || a == "yes";
}

// An open key, closed at the end of the scope.
class Key {
 public:
  Key(const KeyPath& path, REGSAM sam) {
    if (LONG e = RegOpenKeyExA(path.root, path.subKey.c_str(), 0, sam, &h_)) Fail(e);
  }
  Key(HKEY parent, const std::string& sub, REGSAM sam) {
    if (LONG e = RegOpenKeyExA(parent, sub.c_str(), 0, sam, &h_)) Fail(e);
  }
  explicit Key(HKEY created) : h_(created) {}
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// ---- query ----

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return text::Format("0x%x", static_cast<unsigned>(type));
  }
}

std::uint64_t LittleEndian(const std::string& data, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
  return v;
}

std::string DataText(DWORD type, const std::string& data) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return text::AnsiToUtf8(std::string_view(data.c_str()));
    case REG_MULTI_SZ: {
      std::string out;
      std::size_t start = 0;
      while (start < data.size() && data[start] != '\0') {
        std::size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        if (!out.empty()) out += "\\0";
        out += text::AnsiToUtf8(std::string_view(data).substr(start, end - start));
        start = end + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (data.size() == 4) return text::Format("0x%x", static_cast<unsigned>(LittleEndian(data, 4)));
      break;
    case REG_QWORD:
      if (data.size() == 8) return text::Format("0x%llx", static_cast<unsigned long long>(LittleEndian(data, 8)));
      break;
    default:
      break;
  }
  std::string hex;
  for (char c : data) hex += text::Format("%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return hex;
}

void PrintValue(std::ostream& out, const std::string& name, DWORD type, const std::string& data) {
  out << "    " << (name.empty() ? std::string("(Default)") : text::AnsiToUtf8(name)) << "    " << TypeName(type)
      << "    " << DataText(type, data) << "\n";
}

std::optional<std::string> QueryValue(HKEY key, const std::string& name, DWORD* type) {
  DWORD cb = 0;
  LONG e = RegQueryValueExA(key, name.c_str(), nullptr, type, nullptr, &cb);
  for (;;) {
    if (e == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return std::nullopt;
    if (e) Fail(e);
    std::string data(cb, '\0');
    e = RegQueryValueExA(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &cb);
    if (e == static_cast<LONG>(ERROR_MORE_DATA)) continue;
    if (e) Fail(e);
    data.resize(cb);
    return data;
  }
}

using registry::NamedValue;

std::vector<NamedValue> AllValues(HKEY key) {
  std::vector<NamedValue> values;
  if (LONG e = registry::EnumValues(key, values)) Fail(e);
  return values;
}

std::vector<std::string> SubKeyNames(HKEY key) {
  std::vector<std::string> names;
  if (LONG e = registry::EnumSubKeys(key, names)) Fail(e);
  return names;
}

// Prints a key's values (or the one asked for); the number printed.
int PrintValues(std::ostream& out, HKEY key, const Args& args) {
  if (args.value || args.defaultValue) {
    std::string name = args.value.value_or("");
    for (const auto& v : AllValues(key)) {
      if (text::EqualsNoCase(v.name, name)) {
        PrintValue(out, v.name, v.type, v.data);
        return 1;
      }
    }
    return 0;
  }
  auto values = AllValues(key);
  for (const auto& v : values) PrintValue(out, v.name, v.type, v.data);
  return static_cast<int>(values.size());
}

int QueryTree(std::ostream& out, HKEY key, const std::string& path, const Args& args) {
  bool filtered = args.value || args.defaultValue;
  std::ostringstream values;
  int found = PrintValues(values, key, args);
  if (!filtered || found) out << text::AnsiToUtf8(path) << "\n" << values.str() << "\n";
  for (const auto& sub : SubKeyNames(key)) {
    Key child(key, sub, KEY_READ);
    found += QueryTree(out, child.get(), path + "\\" + sub, args);
  }
  return found;
}

int Query(const Args& args, std::ostream& out) {
  KeyPath path = ParseKey(args.positional, 0);
  if (args.positional.size() > 1) throw UsageError{"too many arguments"};
  Key key(path, KEY_READ);
  bool filtered = args.value || args.defaultValue;
  if (args.recurse) {
    out << "\n";
    int found = QueryTree(out, key.get(), path.Full(), args);
    if (filtered) out << "End of search: " << found << " match(es) found.\n";
    return 0;
  }
  std::ostringstream values;
  int found = PrintValues(values, key.get(), args);
  if (filtered && !found) {
    if (!args.defaultValue) Fail(ERROR_FILE_NOT_FOUND);
    values << "    (Default)    REG_SZ    (value not set)\n";
  }
  out << "\n" << text::AnsiToUtf8(path.Full()) << "\n" << values.str();
  if (!filtered) {
    out << "\n";
    for (const auto& sub : SubKeyNames(key.get())) out << text::AnsiToUtf8(path.Full() + "\\" + sub) << "\n";
  }
  return 0;
}

// ---- add ----

std::optional<std::uint64_t> ParseNumber(const std::string& s, std::uint64_t max) {
  std::string_view v(s);
  int base = 10;
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    v.remove_prefix(2);
    base = 16;
  }
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
    if (d >= base) return std::nullopt;
    if (n > (max - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base)) return std::nullopt;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  }
  return n;
}

std::string LittleEndianBytes(std::uint64_t v, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// The bytes /d gives for the type /t names.
std::string EncodeData(DWORD type, const std::string& d, const std::string& separator) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return d + '\0';
    case REG_MULTI_SZ: {
      std::string out;
      std::size_t start = 0;
      if (!d.empty()) {
        for (;;) {
          std::size_t end = d.find(separator, start);
          out += d.substr(start, end == std::string::npos ? std::string::npos : end - start);
          out += '\0';
          if (end == std::string::npos) break;
          start = end + separator.size();
        }
      }
      out += '\0';
      return out;
    }
    case REG_DWORD:
    case REG_QWORD: {
      std::size_t n = type == REG_DWORD ? 4 : 8;
      auto v = ParseNumber(d.empty() ? std::string("0") : d, n == 4 ? 0xFFFFFFFFull : ~0ull);
      if (!v) throw Failure{"Invalid value for " + TypeName(type) + ": \"" + d + "\"."};
      return LittleEndianBytes(*v, n);
    }
    default: {
      if (d.size() % 2) throw Failure{"Binary data needs an even number of hexadecimal digits."};
      std::string out;
      for (std::size_t i = 0; i < d.size(); i += 2) {
        auto v = ParseNumber("0x" + d.substr(i, 2), 0xFF);
        if (!v) throw Failure{"Binary data must be hexadecimal digits."};
        out += static_cast<char>(*v);
      }
      return out;
    }
  }
}

DWORD ParseType(const std::optional<std::string>& t) {
  if (!t) return REG_SZ;
  std::string u = text::UpperAnsi(*t);
  const std::pair<const char*, DWORD> types[] = {{"REG_SZ", REG_SZ},         {"REG_EXPAND_SZ", REG_EXPAND_SZ},
                                                  {"REG_MULTI_SZ", REG_MULTI_SZ}, {"REG_DWORD", REG_DWORD},
                                                  {"REG_QWORD", REG_QWORD},     {"REG_BINARY", REG_BINARY},
                                                  {"REG_NONE", REG_NONE}};
  for (const auto& [name, type] : types) {
    if (u == name) return type;
  }
  throw UsageError{"unknown type " + *t};
}

int Add(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  KeyPath path = ParseKey(args.positional, 0);
  if (args.positional.size() > 1) throw UsageError{"too many arguments"};
  DWORD type = ParseType(args.type);
  std::string separator = args.separator.value_or(std::string("\\0"));
  if (separator.empty()) throw UsageError{"/s needs a separator"};
  bool setValue = args.value || args.defaultValue || args.type || args.data;
  std::string bytes = setValue ? EncodeData(type, args.data.value_or(""), separator) : std::string();

  HKEY created = nullptr;
  if (LONG e = RegCreateKeyExA(path.root, path.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               setValue ? KEY_QUERY_VALUE | KEY_SET_VALUE : KEY_READ, nullptr, &created, nullptr)) {
    Fail(e);
  }
  Key key(created);
  if (setValue) {
    std::string name = args.value.value_or("");
    DWORD existing = 0;
    if (!args.force && QueryValue(key.get(), name, &existing)) {
      std::string shown = name.empty() ? std::string("(Default)") : text::AnsiToUtf8(name);
      if (!Confirm(in, out, "Value " + shown + " exists, overwrite")) {
        err << "The operation was cancelled by the user.\n";
        return 1;
      }
    }
    if (LONG e = RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size()))) {
      Fail(e);
    }
  }
  out << kDone << "\n";
  return 0;
}

// ---- delete ----

int Delete(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  KeyPath path = ParseKey(args.positional, 0);
  if (args.positional.size() > 1) throw UsageError{"too many arguments"};
  std::string shownKey = text::AnsiToUtf8(path.Full());
  auto cancelled = [&] {
    err << "The operation was cancelled by the user.\n";
    return 1;
  };
  if (args.value || args.defaultValue || args.allValues) {
    Key key(path, KEY_QUERY_VALUE | KEY_SET_VALUE);
    if (args.allValues) {
      if (!args.force && !Confirm(in, out, "Delete all values under the registry key " + shownKey)) return cancelled();
      for (const auto& v : AllValues(key.get())) {
        if (LONG e = RegDeleteValueA(key.get(), v.name.c_str())) Fail(e);
      }
    } else {
      std::string name = args.value.value_or("");
      DWORD type = 0;
      if (!QueryValue(key.get(), name, &type)) Fail(ERROR_FILE_NOT_FOUND);
      std::string shown = name.empty() ? std::string("(Default)") : text::AnsiToUtf8(name);
      if (!args.force && !Confirm(in, out, "Delete the registry value " + shown)) return cancelled();
      if (LONG e = RegDeleteValueA(key.get(), name.c_str())) Fail(e);
    }
  } else {
    if (path.subKey.empty()) throw Failure{"A root key cannot be deleted."};
    { Key exists(path, KEY_READ); }
    if (!args.force && !Confirm(in, out, "Permanently delete the registry key " + shownKey)) return cancelled();
    if (LONG e = RegDeleteTreeA(path.root, path.subKey.c_str())) Fail(e);
  }
  out << kDone << "\n";
  return 0;
}

// ---- export / import ----

// The most bytes of a .reg file imported: far more than the registry of a
// machine of the suite exports; a larger one is refused before it is read.
constexpr std::uint64_t kRegFileBound = std::uint64_t{256} << 20;

int Export(const Args& args, std::istream& in, std::ostream& out, std::ostream& err) {
  KeyPath path = ParseKey(args.positional, 0);
  if (args.positional.size() != 2) throw UsageError{"export needs a key and a file"};
  const std::string& file = args.positional[1];
  std::string bytes;
  if (LONG e = registry::ExportRegFile(path, bytes)) Fail(e);
  // Only a file's bytes are replaced (a pipe, a terminal or "-" take them
  // as a stream): only then is it asked for.
  if (file != "-" && fs::IsReadableFile(file) && !args.overwrite &&
      !Confirm(in, out, "File " + file + " already exists. Overwrite")) {
    err << "The operation was cancelled by the user.\n";
    return 1;
  }
  fs::AtomicFile output(fs::AtomicFile::Named{file, fs::Dash::kStandardOutput});
  if (!output.ok() || !output.Write(bytes) || !output.Commit()) {
    if (!output.refusal().empty()) throw Failure{"Cannot write the file " + file + ": it " + output.refusal() + "."};
    throw Failure{"Cannot write the file " + file + "."};
  }
  // What went to a stream may be the standard output: the word of success
  // goes beside it.
  (output.stream() ? err : out) << kDone << "\n";
  return 0;
}

int Import(const Args& args, std::ostream& out) {
  if (args.positional.size() != 1) throw UsageError{"import needs one file"};
  const std::string& file = args.positional[0];
  std::string bytes;
  // A file, or a pipe ("cat x.reg | tqv-reg import -", /dev/stdin) read as
  // a stream; never a device.
  fs::ReadRefusal why;
  if (!fs::ReadFileBytes(file, bytes, {kRegFileBound, true, true}, &why))
    throw Failure{"Cannot read the file " + file + ": it " + why.Text() + "."};
  std::string message;
  if (LONG e = registry::ImportRegFile(bytes, &message)) {
    if (e == static_cast<LONG>(ERROR_INVALID_DATA)) throw Failure{file + ": " + message};
    throw Failure{file + ": " + message + " (" + ErrorText(e) + ")"};
  }
  out << kDone << "\n";
  return 0;
}

}  // namespace

int Run(const std::vector<std::string>& all, std::istream& in, std::ostream& out, std::ostream& err) {
  // "--machine" is taken only before the command word: after it, a value's
  // name or data, a key or a file that reads so is an argument as typed.
  std::vector<std::string> args;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!args.empty()) {
      args.push_back(all[i]);
    } else if (all[i] == "--machine" || all[i].rfind("--machine=", 0) == 0) {
      // An empty folder (a script's unset variable) would be the default
      // machine: refused like a missing one.
      const bool separate = all[i] == "--machine";
      const std::string folder = separate ? (i + 1 < all.size() ? all[i + 1] : "") : all[i].substr(10);
      if (folder.empty()) {
        err << "ERROR: --machine needs a folder.\n" << kUsage;
        return 1;
      }
      if (separate) ++i;
      ::setenv("TQV_MACHINE", folder.c_str(), 1);
      machine::Reset();
    } else {
      args.push_back(all[i]);
    }
  }
  if (args.empty() || args[0] == "/?" || args[0] == "-?" || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 1 : 0;
  }
  std::string command = text::LowerAnsi(args[0]);
  try {
    Args parsed = ParseArgs(command, std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "query") return Query(parsed, out);
    if (command == "add") return Add(parsed, in, out, err);
    if (command == "delete") return Delete(parsed, in, out, err);
    if (command == "export") return Export(parsed, in, out, err);
    if (command == "import") return Import(parsed, out);
    throw UsageError{"unknown command " + args[0]};
  } catch (const UsageError& u) {
    err << "ERROR: Invalid syntax: " << u.what << ".\n" << kUsage;
  } catch (const Failure& f) {
    err << "ERROR: " << f.what << "\n";
  }
  return 1;
}

}  // namespace tqv::regtool
