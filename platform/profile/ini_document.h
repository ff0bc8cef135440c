#pragma once
// An ini file as lines, so that changes keep everything else as it was.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::profile {

class IniDocument {
 public:
  static IniDocument Parse(std::string_view text);
  // CR LF after every line.
  std::string Serialize() const;

  std::vector<std::string> SectionNames() const;
  // Keys of the first section of that name (nullopt when there is none).
  std::optional<std::vector<std::string>> Keys(std::string_view section) const;
  // "key=value" entries of the section.
  std::vector<std::string> Entries(std::string_view section) const;
  // The raw value (blanks around it removed), nullopt when missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  void Set(std::string_view section, std::string_view key, std::string_view value);
  // True when something was removed.
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);
  // Replaces the section's lines with entries (the header kept or added).
  void ReplaceSection(std::string_view section, const std::vector<std::string>& entries);

 private:
  struct Line {
    std::string text;
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string name;   // section name or key
    std::string value;  // entry value
  };
  static Line Classify(std::string text);
  // [header, end) line range of the first section of that name.
  std::optional<std::pair<size_t, size_t>> Find(std::string_view section) const;
  // Where a new entry of the section goes.
  size_t InsertPoint(size_t header, size_t end) const;
  void AppendSection(std::string_view section);

  std::vector<Line> lines_;
};

}  // namespace tqv::profile
