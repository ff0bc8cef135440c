#pragma once
// The tree of an open compound file as it is held in memory: storages with
// their elements, streams with their bytes. Element names compare as the file
// format orders them: shorter names first, then unit by unit in upper case,
// so one name can be found in any letter case.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/storage/storage_interfaces.h"

namespace tqv::storage {

char16_t UpperUnit(char16_t c);
// <0, 0, >0 in the order of the compound file format.
int CompareNames(std::u16string_view a, std::u16string_view b);

struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNames(a, b) < 0; }
};

// STG_E_INVALIDNAME for names the format cannot hold (empty, longer than 31
// units, or holding / \ : !), S_OK otherwise.
HRESULT CheckElementName(LPCOLESTR name, std::u16string* out);

struct Node {
  std::u16string name;
  DWORD type = STGTY_STORAGE;  // STGTY_STORAGE or STGTY_STREAM
  CLSID clsid{};
  DWORD stateBits = 0;
  FILETIME ctime{};
  FILETIME mtime{};
  FILETIME atime{};
  std::vector<unsigned char> data;  // a stream's bytes
  std::map<std::u16string, std::shared_ptr<Node>, NameLess> children;
  int openCount = 0;     // objects open on this element
  bool removed = false;  // destroyed or replaced while objects were open on it
};

// Marks an element and everything below it as gone.
void MarkRemoved(Node& node);

FILETIME FileTimeNow();

}  // namespace tqv::storage
