#include "Qmtclient/TemplateLibrary.h"

namespace qmt {

void TemplateLibrary::Add(const std::string& text) {
  const size_t tab = text.find('\t');
  Entry e;
  e.index = static_cast<int>(m_entries.size());
  e.name = text.substr(0, tab);
  if (tab != std::string::npos) {
    const size_t next = text.find('\t', tab + 1);
    e.description = text.substr(tab + 1, next == std::string::npos ? std::string::npos : next - tab - 1);
  }
  m_entries.push_back(std::move(e));
}

int TemplateLibrary::Find(const std::string& name, std::string* description) const {
  for (const Entry& e : m_entries) {
    if (e.name != name) continue;
    if (description) *description = e.description;
    return e.index;
  }
  return -1;
}

}  // namespace qmt
