#pragma once
// The values and subkeys of an open key, enumerated whole.
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace tqv::registry {

struct NamedValue {
  std::string name;
  DWORD type = 0;
  std::string data;
};

// Every value of key in enumeration order (buffers grow for long names and
// data); ERROR_SUCCESS, or the first other error with the values before it.
LONG EnumValues(HKEY key, std::vector<NamedValue>& values);

// The names of the direct subkeys of key in enumeration order;
// ERROR_SUCCESS, or the first other error with the names before it.
LONG EnumSubKeys(HKEY key, std::vector<std::string>& names);

}  // namespace tqv::registry
