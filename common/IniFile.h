#pragma once
// Ini files held in memory: an ordered list of sections, each an ordered list
// of key/value pairs, read from and written back to one file as a whole.
// Names are compared exactly (case-sensitive) and nothing is trimmed. Texts
// are Windows-1252 bytes. The file is touched only by ReadFile and WriteFile.
#include <string>
#include <unordered_map>
#include <vector>

// One section: keys in the order of their first appearance, values parallel.
struct CIniSection {
  std::vector<std::string> keys;
  std::vector<std::string> values;
  // key -> position in keys; kept in step with keys.
  std::unordered_map<std::string, int> index;
};

class CIniFile {
 public:
  explicit CIniFile(std::string fileName = {});
  virtual ~CIniFile();

  void SetFileName(std::string fileName);
  const std::string& GetFileName() const { return m_fileName; }

  // Adds the file's content to what the object holds (a fresh read needs
  // RemoveAll first). False when the file is missing (last error unchanged)
  // or cannot be read ("Unable to open ini file.").
  bool ReadFile();
  // Writes the whole content, each line ended by CR LF. The file is replaced
  // whole or left as it was; false with "WriteFile::Open failed" on failure.
  bool WriteFile();

  void RemoveAll();

  int GetSectionCount() const;
  // -1 when the section does not exist.
  int GetKeyCount(const std::string& section) const;

  // The value, or "" with the last error set when the section or key is missing.
  std::string GetValue(const std::string& section, const std::string& key);
  // Sets an existing key; with create, a missing section or key is appended.
  bool SetValue(const std::string& section, const std::string& key, const std::string& value,
                bool create);
  bool SetValue(const std::string& section, const std::string& key, const char* value, bool create) {
    return SetValue(section, key, std::string(value ? value : ""), create);
  }
  bool SetValue(const std::string& section, const std::string& key, int value, bool create);
  bool SetValue(const std::string& section, const std::string& key, double value, bool create);

  bool DeleteValue(const std::string& section, const std::string& key);
  bool DeleteSection(const std::string& section);

  int FindSection(const std::string& section) const;
  // -1 when the section index is -1 or the key is missing.
  int FindKey(int sectionIndex, const std::string& key) const;

  // Copies by position; "" for positions outside the content.
  std::string GetSectionName(int sectionIndex) const;
  std::string GetKeyName(int sectionIndex, int keyIndex) const;
  std::string GetKeyValue(int sectionIndex, int keyIndex) const;
  // The same two lookups under the names some callers use.
  std::string GetKeyAt(int sectionIndex, int keyIndex) const { return GetKeyName(sectionIndex, keyIndex); }
  std::string GetValueAt(int sectionIndex, int keyIndex) const { return GetKeyValue(sectionIndex, keyIndex); }

  // Text of the most recent failure; empty after construction, never cleared.
  std::string m_lastError;

 private:
  const CIniSection* SectionAt(int sectionIndex) const;
  void ParseLine(const std::string& line, std::string& currentSection);

  std::string m_fileName;
  std::vector<CIniSection> m_sections;
  std::vector<std::string> m_sectionNames;
  std::unordered_map<std::string, int> m_sectionIndex;
};
