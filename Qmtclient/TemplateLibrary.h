#pragma once
// TemplateLibrary: the module's template library as the client reads it,
// entries of a name and a description indexed in the order added. The
// template dialogs list it; a template named by a caller is found in it.
#include <string>
#include <vector>

namespace qmt {

class TemplateLibrary {
 public:
  struct Entry {
    int index;
    std::string name;
    std::string description;
  };

  // Appends an entry from "name TAB description" (text after a second TAB
  // is ignored, a missing part is empty).
  void Add(const std::string& text);
  // The position of the first entry whose name equals name exactly, its
  // description copied out; -1 (description untouched) when none.
  int Find(const std::string& name, std::string* description) const;
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
};

}  // namespace qmt
