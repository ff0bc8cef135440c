#pragma once
// Names registered as numbers (internal, broker side):
// RegisterWindowMessageA and RegisterClipboardFormatA give each name, without
// regard to case, one number of 0xC001..0xFFFF (0xC000 is the layer's own
// blob message). Every broker of a session gives a name the same number: the
// names are kept in a file of the session folder, a line "<number> <name>"
// appended for each new name, and a broker that follows another one (killed,
// or ended) reads them at its start. So a program that goes on across a
// broker's end, and joins the next one, keeps the numbers it had. A line cut
// short (a broker killed while writing it) is passed over, and so is a name
// that cannot be written on one line (it keeps its number for this broker).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::session::detail {

class RegisteredNames {
 public:
  static constexpr std::uint32_t kFirst = 0xC001;
  static constexpr std::uint32_t kLast = 0xFFFF;

  // file: where the names are kept (native path); empty: kept in memory only.
  explicit RegisteredNames(std::string file);
  // The name's number; a new one when the name is new; 0 when none is left.
  std::uint32_t Register(std::string_view name);

 private:
  void Load();
  void Keep(std::uint32_t id, std::string_view name);

  std::string file_;
  std::vector<std::pair<std::string, std::uint32_t>> names_;
  std::uint32_t next_ = kFirst;
  bool cutShort_ = false;  // the file ends within a line
};

}  // namespace tqv::session::detail
