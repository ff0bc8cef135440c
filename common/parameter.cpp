#include "common/parameter.h"

#include <cstdio>

#include "common/IniFile.h"
#include "platform/text/numbers.h"

CParameter::CParameter() = default;

CParameter::~CParameter() = default;

bool CParameter::UpdateValue() {
  bool fixedEmpty = m_fixedValue.empty();
  if (!fixedEmpty) m_value = m_fixedValue;
  m_number = tqv::text::AtoF(m_value);
  return fixedEmpty;
}

namespace tqv::common {
void ReportReAllocFailure() { std::fputs("ReAlloc::Failed\n", stderr); }
}  // namespace tqv::common

int SplitString(const std::string& text, std::string& first, std::string& rest, int delimiterSet) {
  const char* delimiters = delimiterSet == 1 ? "|\n" : delimiterSet == 2 ? " " : "\t\n";
  size_t cut = text.find_first_of(delimiters);
  std::string head = cut == std::string::npos ? text : text.substr(0, cut);
  rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  first = std::move(head);
  return 1;
}

int LoadParameters(const std::string& fileName, CPointerArray<CParameter>& list) {
  list.RemoveAll();
  CIniFile ini(fileName);
  if (!ini.ReadFile()) return 0;
  int added = 0;
  for (int s = 0; s < ini.GetSectionCount(); ++s) {
    std::string section = ini.GetSectionName(s);
    int keys = ini.GetKeyCount(section);
    for (int k = 0; k < keys; ++k) {
      std::string value = ini.GetKeyValue(s, k);
      if (value.empty()) break;
      CParameter* p = new (std::nothrow) CParameter;
      if (!p) {
        std::fputs("Error: CParameter failed\n", stderr);
        return added;
      }
      p->m_key = ini.GetKeyName(s, k);
      p->m_section = section;
      std::string rest;
      SplitString(value, p->m_firstField, rest, 0);
      std::string dropped;
      SplitString(rest, p->m_fixedValue, dropped, 0);
      p->UpdateValue();
      int before = list.GetSize();
      if (list.Add(p) == before) {
        // The list could not take it: nobody else would free it.
        delete p;
        return added;
      }
      ++added;
    }
  }
  return added;
}
