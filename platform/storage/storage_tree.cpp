#include "platform/storage/storage_tree.h"

#include <chrono>
#include <vector>

#include "platform/text/codepage.h"

namespace tqv::storage {

char16_t UpperUnit(char16_t c) { return text::ToUpperWide(c); }

int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperUnit(a[i]);
    char16_t y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

HRESULT CheckElementName(LPCOLESTR name, std::u16string* out) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  std::u16string n;
  for (const char16_t* p = name; *p != 0; ++p) {
    if (n.size() >= 32) return STG_E_INVALIDNAME;
    char16_t c = *p;
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return STG_E_INVALIDNAME;
    n.push_back(c);
  }
  if (n.empty() || n.size() > 31) return STG_E_INVALIDNAME;
  if (out) *out = std::move(n);
  return S_OK;
}

void MarkRemoved(Node& node) {
  std::vector<Node*> todo{&node};
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    n->removed = true;
    for (auto& [name, child] : n->children) todo.push_back(child.get());
  }
}

FILETIME FileTimeNow() {
  using namespace std::chrono;
  // 100 ns units between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDelta = 116444736000000000ULL;
  auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  std::uint64_t v = kEpochDelta + static_cast<std::uint64_t>(since / 100);
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

}  // namespace tqv::storage
