/*
 * Holds an ini file as parallel containers. m_sections and m_sectionNames share positions, and
 * m_sectionIndex maps each name to its position; within a section, keys and values share positions
 * and index maps each key to its slot. ReadFile splits the file into lines and hands each to
 * ParseLine, which tracks the current section and stores pairs through SetValue with create.
 * WriteFile serializes the vectors in order. The delete methods erase by position and shift every
 * larger position in the maps down by one, keeping all three containers consistent.
 */
#include "common/IniFile.h"

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

CIniFile::CIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

CIniFile::~CIniFile() = default;

void CIniFile::SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

bool CIniFile::ReadFile() {
  std::string data;
  // A missing file or folder returns false without touching m_lastError; other read failures set
  // it.
  if (!tqv::fs::ReadFileBytes(m_fileName, data)) {
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) m_lastError = "Unable to open ini file.";
    return false;
  }
  // Starts empty, so lines before the first section header are dropped by the check in ParseLine.
  std::string currentSection;
  for (const std::string& line : tqv::text::SplitLines(data)) ParseLine(line, currentSection);
  return true;
}

void CIniFile::ParseLine(const std::string& line, std::string& currentSection) {
  if (line.empty()) return;
  // A header starts with '[' and ends with ']'; all leading '[' and trailing ']' are stripped, so
  // "[[Main]]" gives "Main". "[]" or "[[]]" gives an empty name, which skips the following pairs
  // until the next header.
  if (line.front() == '[' && line.back() == ']') {
    size_t first = line.find_first_not_of('[');
    size_t last = line.find_last_not_of(']');
    currentSection = (first == std::string::npos || last == std::string::npos || last < first)
                         ? std::string()
                         : line.substr(first, last - first + 1);
    return;
  }
  if (currentSection.empty()) return;
  if (line.front() == ';') return;
  size_t eq = line.find('=');
  // A line without '=' or with an empty key is skipped. The value is everything after the first
  // '=' with nothing trimmed, so "a = b=c" gives key "a " and value " b=c".
  if (eq == std::string::npos || eq == 0) return;
  // Create mode means a repeated header adds to the existing section. A repeated key keeps its
  // first position and takes the last value read.
  SetValue(currentSection, line.substr(0, eq), line.substr(eq + 1), true);
}

bool CIniFile::WriteFile() {
  std::string out;
  for (size_t i = 0; i < m_sections.size(); ++i) {
    const CIniSection& s = m_sections[i];
    // A section with no keys writes no header, only the blank line below, so it is not restored by
    // a later ReadFile.
    if (!s.keys.empty()) {
      out += '[';
      out += m_sectionNames[i];
      out += "]\r\n";
      for (size_t k = 0; k < s.keys.size(); ++k) {
        out += s.keys[k];
        out += '=';
        out += s.values[k];
        out += "\r\n";
      }
    }
    // Each section is followed by an empty line, which ParseLine skips when the file is read
    // again.
    out += "\r\n";
  }
  if (!tqv::fs::WriteFileAtomic(m_fileName, out)) {
    m_lastError = "WriteFile::Open failed";
    return false;
  }
  return true;
}

void CIniFile::RemoveAll() {
  // All three containers are cleared together so positions stay consistent; the file name and
  // m_lastError are kept.
  m_sections.clear();
  m_sectionNames.clear();
  m_sectionIndex.clear();
}

int CIniFile::GetSectionCount() const { return static_cast<int>(m_sections.size()); }

int CIniFile::GetKeyCount(const std::string& section) const {
  int s = FindSection(section);
  return s < 0 ? -1 : static_cast<int>(m_sections[s].keys.size());
}

std::string CIniFile::GetValue(const std::string& section, const std::string& key) {
  int s = FindSection(section);
  // A stored empty value also returns "", so only FindSection and FindKey tell a missing key from
  // an empty one.
  if (s < 0) {
    m_lastError = "Falied to locate section " + section + ".";
    return {};
  }
  int k = FindKey(s, key);
  if (k < 0) {
    m_lastError = "Failed to locate value " + key + ".";
    return {};
  }
  return m_sections[s].values[k];
}

bool CIniFile::SetValue(const std::string& section, const std::string& key, const std::string& value,
                        bool create) {
  int s = FindSection(section);
  if (s < 0) {
    // Without create, a missing section or key returns false and nothing is added.
    if (!create) return false;
    // A new section goes at the end; its position, the old size, is recorded in all three
    // containers at once.
    s = static_cast<int>(m_sections.size());
    m_sectionNames.push_back(section);
    m_sections.emplace_back();
    m_sectionIndex.emplace(section, s);
  }
  CIniSection& sec = m_sections[s];
  int k = FindKey(s, key);
  if (k < 0) {
    if (!create) return false;
    k = static_cast<int>(sec.keys.size());
    sec.keys.push_back(key);
    sec.values.emplace_back();
    sec.index.emplace(key, k);
  }
  // An existing key keeps its position; only the value changes.
  sec.values[k] = value;
  return true;
}

bool CIniFile::SetValue(const std::string& section, const std::string& key, int value, bool create) {
  return SetValue(section, key, tqv::text::Format("%d", value), create);
}

bool CIniFile::SetValue(const std::string& section, const std::string& key, double value, bool create) {
  // "%g" keeps six significant digits, e.g. 3.14159265 is stored as "3.14159" and 1e7 as "1e+07".
  return SetValue(section, key, tqv::text::Format("%g", value), create);
}

bool CIniFile::DeleteValue(const std::string& section, const std::string& key) {
  int s = FindSection(section);
  // A missing section gives -1, which FindKey rejects through SectionAt, so this also returns
  // false.
  int k = FindKey(s, key);
  if (k < 0) return false;
  CIniSection& sec = m_sections[s];
  sec.keys.erase(sec.keys.begin() + k);
  sec.values.erase(sec.values.begin() + k);
  sec.index.erase(key);
  // Keys above the erased one move down one slot; deleting "b" from a, b, c turns c's position 2
  // into 1.
  for (auto& [name, pos] : sec.index) {
    if (pos > k) --pos;
  }
  return true;
}

bool CIniFile::DeleteSection(const std::string& section) {
  int s = FindSection(section);
  if (s < 0) return false;
  m_sections.erase(m_sections.begin() + s);
  m_sectionNames.erase(m_sectionNames.begin() + s);
  m_sectionIndex.erase(section);
  // Same shift for sections: every section after the erased one moves one position down in the
  // index.
  for (auto& [name, pos] : m_sectionIndex) {
    if (pos > s) --pos;
  }
  return true;
}

int CIniFile::FindSection(const std::string& section) const {
  auto it = m_sectionIndex.find(section);
  return it == m_sectionIndex.end() ? -1 : it->second;
}

int CIniFile::FindKey(int sectionIndex, const std::string& key) const {
  const CIniSection* sec = SectionAt(sectionIndex);
  if (!sec) return -1;
  auto it = sec->index.find(key);
  return it == sec->index.end() ? -1 : it->second;
}

const CIniSection* CIniFile::SectionAt(int sectionIndex) const {
  // The bounds check that every position-based getter relies on.
  if (sectionIndex < 0 || sectionIndex >= static_cast<int>(m_sections.size())) return nullptr;
  return &m_sections[sectionIndex];
}

std::string CIniFile::GetSectionName(int sectionIndex) const {
  // Relies on m_sectionNames being as long as m_sections, which every add and erase keeps.
  return SectionAt(sectionIndex) ? m_sectionNames[sectionIndex] : std::string();
}

std::string CIniFile::GetKeyName(int sectionIndex, int keyIndex) const {
  const CIniSection* sec = SectionAt(sectionIndex);
  if (!sec || keyIndex < 0 || keyIndex >= static_cast<int>(sec->keys.size())) return {};
  return sec->keys[keyIndex];
}

std::string CIniFile::GetKeyValue(int sectionIndex, int keyIndex) const {
  const CIniSection* sec = SectionAt(sectionIndex);
  if (!sec || keyIndex < 0 || keyIndex >= static_cast<int>(sec->values.size())) return {};
  return sec->values[keyIndex];
}
