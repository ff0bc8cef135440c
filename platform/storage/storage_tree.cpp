/*
 * Helpers for the in-memory compound-file tree: the case-folding name order that the children maps
 * sort by, checks on element names, marking of a removed subtree, and the current time as a
 * FILETIME.
 */
#include "platform/storage/storage_tree.h"

#include <chrono>
#include <vector>

#include "platform/text/codepage.h"

namespace tqv::storage {

char16_t UpperUnit(char16_t c) { return text::ToUpperWide(c); }

namespace {

// UpperUnit, with the ASCII units (nearly every name) answered here.
inline char16_t AsciiOrUpper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return UpperUnit(c);
}

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b) {
  // Length decides first, so "Z" sorts before "aa". Only names of equal length are compared unit
  // by unit, and "data" against "DATA" gives 0 because each pair upper-cases alike.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const char16_t x = AsciiOrUpper(a[i]);
    const char16_t y = AsciiOrUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

HRESULT CheckElementName(LPCOLESTR name, std::u16string* out) {
  if (name == nullptr) return STG_E_INVALIDPOINTER;
  std::u16string n;
  for (const char16_t* p = name; *p != 0; ++p) {
    // The size is checked before each push, so the scan stops at the 33rd unit instead of walking
    // a very long or unterminated string. A name of exactly 32 units is caught by the check after
    // the loop.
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
  // An explicit stack takes the place of recursion, so a deep tree cannot exhaust the call stack.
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
