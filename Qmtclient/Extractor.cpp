#include "Qmtclient/Extractor.h"

#include "platform/text/codepage.h"

namespace qmt {

std::vector<std::u16string> SplitList(std::u16string_view text, std::u16string_view delimiter) {
  // Both go through the 8-bit code page, as the module's texts are 8-bit at heart.
  const std::string t = tqv::text::WideToAnsi(text);
  const std::string d = delimiter.empty() ? std::string("\n") : tqv::text::WideToAnsi(delimiter);
  std::vector<std::u16string> parts;
  size_t pos = 0;
  for (size_t hit = t.find(d, pos); hit != std::string::npos; hit = t.find(d, pos)) {
    parts.push_back(tqv::text::AnsiToWide(std::string_view(t).substr(pos, hit - pos)));
    pos = hit + 1;  // on one character after the start of the occurrence
  }
  if (pos < t.size()) parts.push_back(tqv::text::AnsiToWide(std::string_view(t).substr(pos)));
  return parts;
}

void CExtractor::Extract(std::u16string_view text, std::u16string_view delimiter) {
  m_parts = SplitList(text, delimiter);
}

tqv::com::Bstr CExtractor::GetAt(int index) const { return tqv::com::Bstr(At(index)); }

std::u16string CExtractor::At(int index) const {
  if (index < 0 || index >= GetCount()) return std::u16string();
  return m_parts[static_cast<size_t>(index)];
}

int CExtractor::Find(std::u16string_view text) const {
  for (size_t i = 0; i < m_parts.size(); ++i)
    if (m_parts[i] == text) return static_cast<int>(i);
  return -1;
}

}  // namespace qmt
