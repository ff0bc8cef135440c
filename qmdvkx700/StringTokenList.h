#pragma once
// CStringTokenList: a list of BSTR items split from a text at a
// one-character separator; items keep the order in which they stand in the
// text. Made on the stack, filled once or a few times, then dropped.
#include <vector>

#include "platform/com/bstr.h"

class CStringTokenList {
 public:
  CStringTokenList() = default;
  CStringTokenList(const CStringTokenList&) = delete;
  CStringTokenList& operator=(const CStringTokenList&) = delete;
  // Frees all items.
  virtual ~CStringTokenList();

  // Empties the list, then fills it from text (null counts as empty) split at
  // separator (null or empty: a line feed). The texts pass through the
  // Windows code page. An empty text gives no items; a text ending with the
  // separator gives no empty last item.
  void Split(const OLECHAR* text, const OLECHAR* separator = nullptr);
  long GetCount() const;
  // A new BSTR copy of the item (the caller frees it), or an empty BSTR when
  // the index is outside the list.
  BSTR GetItem(long index) const;
  // Index of the first item equal to text (exact, case-sensitive), or -1.
  long FindItem(const OLECHAR* text) const;

 private:
  void Clear();
  std::vector<BSTR> m_items;
};
