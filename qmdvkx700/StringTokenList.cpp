/*
 * Splits a text by going through the ANSI code page: the text becomes narrow, the separator is
 * searched in it, and each piece becomes wide again before it is copied into a BSTR that the list
 * owns and frees in Clear.
 */
#include "qmdvkx700/StringTokenList.h"

#include <string>

#include "platform/text/codepage.h"
#include "qmdvkx700/AnsiText.h"

CStringTokenList::~CStringTokenList() { Clear(); }

void CStringTokenList::Clear() {
  for (BSTR item : m_items) SysFreeString(item);
  m_items.clear();
}

void CStringTokenList::Split(const OLECHAR* text, const OLECHAR* separator) {
  Clear();
  std::string ansi = qmd::Ansi(text);
  // A missing separator means a line end; so does an empty one, which would
  // match everywhere and never advance.
  const std::string sep =
      separator && separator[0] ? tqv::text::WideToAnsi(separator) : std::string(1, '\n');
  std::size_t start = 0;
  for (std::size_t found = ansi.find(sep, start); found != std::string::npos; found = ansi.find(sep, start)) {
    std::u16string item = tqv::text::AnsiToWide(std::string_view(ansi).substr(start, found - start));
    m_items.push_back(SysAllocStringLen(item.data(), UINT(item.size())));
    // Advancing by one byte assumes a one-character separator; with "a\n\nb" the loop yields "a"
    // and an empty middle item, and leaves "b" for the rest.
    start = found + 1;
  }
  // Only a non-empty rest becomes an item, so "a\n" gives one item while empty items between
  // separators stay.
  if (start < ansi.size()) {
    std::u16string item = tqv::text::AnsiToWide(std::string_view(ansi).substr(start));
    m_items.push_back(SysAllocStringLen(item.data(), UINT(item.size())));
  }
}

long CStringTokenList::GetCount() const { return long(m_items.size()); }

BSTR CStringTokenList::GetItem(long index) const {
  if (index < 0 || index >= GetCount()) return SysAllocString(u"");
  BSTR item = m_items[std::size_t(index)];
  // A fresh copy, so the caller freeing it never touches the list's own BSTR.
  return SysAllocStringLen(item, SysStringLen(item));
}

long CStringTokenList::FindItem(const OLECHAR* text) const {
  std::u16string_view wanted = text ? std::u16string_view(text) : std::u16string_view();
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (tqv::com::BstrView(m_items[i]) == wanted) return long(i);
  return -1;
}
