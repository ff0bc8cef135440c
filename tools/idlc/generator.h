#pragma once
// Writes the C++ header and source for one IDL file.
#include <string>

#include "tools/idlc/model.h"

namespace idlc {

struct Output {
  std::string header;
  std::string source;
};

Output Generate(const File& file, const Symbols& symbols);

}  // namespace idlc
