#include "platform/profile/ini_document.h"

#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace tqv::profile {
namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

IniDocument::Line IniDocument::Classify(std::string text) {
  Line line;
  std::string t = Trim(text);
  line.text = std::move(text);
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    size_t close = t.find(']');
    line.kind = Line::kSection;
    line.name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  size_t eq = t.find('=');
  if (eq == std::string::npos) return line;
  line.name = Trim(std::string_view(t).substr(0, eq));
  if (line.name.empty()) return line;
  line.kind = Line::kEntry;
  line.value = Trim(std::string_view(t).substr(eq + 1));
  return line;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  for (auto& l : text::SplitLines(text)) doc.lines_.push_back(Classify(std::move(l)));
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const auto& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  return out;
}

std::optional<std::pair<size_t, size_t>> IniDocument::Find(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Line::kSection || !text::EqualsNoCase(lines_[i].name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != Line::kSection) ++end;
    return std::make_pair(i, end);
  }
  return std::nullopt;
}

size_t IniDocument::InsertPoint(size_t header, size_t end) const {
  // After the last entry, so that comments and blank lines that lead into
  // the next section stay with it.
  size_t p = header + 1;
  for (size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry) p = i + 1;
  }
  return p;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& l : lines_) {
    if (l.kind != Line::kSection) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || text::EqualsNoCase(n, l.name);
    if (!seen) names.push_back(l.name);
  }
  return names;
}

std::optional<std::vector<std::string>> IniDocument::Keys(std::string_view section) const {
  auto range = Find(section);
  if (!range) return std::nullopt;
  std::vector<std::string> keys;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Line::kEntry) keys.push_back(lines_[i].name);
  }
  return keys;
}

std::vector<std::string> IniDocument::Entries(std::string_view section) const {
  std::vector<std::string> entries;
  auto range = Find(section);
  if (!range) return entries;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Line::kEntry) entries.push_back(lines_[i].name + "=" + lines_[i].value);
  }
  return entries;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  auto range = Find(section);
  if (!range) return std::nullopt;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Line::kEntry && text::EqualsNoCase(lines_[i].name, key)) return lines_[i].value;
  }
  return std::nullopt;
}

void IniDocument::AppendSection(std::string_view section) {
  if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Classify(""));
  lines_.push_back(Classify("[" + std::string(section) + "]"));
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  auto range = Find(section);
  if (!range) {
    AppendSection(section);
    lines_.push_back(Classify(std::string(key) + "=" + std::string(value)));
    return;
  }
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Line::kEntry && text::EqualsNoCase(lines_[i].name, key)) {
      lines_[i] = Classify(lines_[i].name + "=" + std::string(value));
      return;
    }
  }
  size_t at = InsertPoint(range->first, range->second);
  lines_.insert(lines_.begin() + static_cast<long>(at), Classify(std::string(key) + "=" + std::string(value)));
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
  auto range = Find(section);
  if (!range) return false;
  for (size_t i = range->first + 1; i < range->second; ++i) {
    if (lines_[i].kind == Line::kEntry && text::EqualsNoCase(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

bool IniDocument::RemoveSection(std::string_view section) {
  bool removed = false;
  while (auto range = Find(section)) {
    lines_.erase(lines_.begin() + static_cast<long>(range->first), lines_.begin() + static_cast<long>(range->second));
    removed = true;
  }
  return removed;
}

void IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& entries) {
  auto range = Find(section);
  size_t at;
  if (range) {
    size_t stop = InsertPoint(range->first, range->second);
    lines_.erase(lines_.begin() + static_cast<long>(range->first + 1), lines_.begin() + static_cast<long>(stop));
    at = range->first + 1;
  } else {
    AppendSection(section);
    at = lines_.size();
  }
  for (const auto& e : entries) {
    lines_.insert(lines_.begin() + static_cast<long>(at++), Classify(e));
  }
}

}  // namespace tqv::profile
