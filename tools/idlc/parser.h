#pragma once
// Reads IDL files (and what they import) into the model.
#include <string>
#include <vector>

#include "tools/idlc/model.h"

namespace idlc {

class Parser {
 public:
  Parser(Symbols& symbols, std::vector<std::string> includeDirs);
  // relPath: the file's path below one of the include folders (or as given).
  File ParseFile(const std::string& relPath, bool imported);
  // Every file read so far (full paths), for the build's dependency file.
  const std::vector<std::string>& FilesRead() const { return read_; }

 private:
  std::string Locate(const std::string& relPath) const;
  Symbols& sym_;
  std::vector<std::string> includeDirs_;
  std::vector<std::string> parsing_;
  std::vector<std::string> done_;
  std::vector<std::string> read_;
};

// The generated header path for an IDL path ("a/b.idl" -> "a/b.h").
std::string HeaderFor(const std::string& idlPath);

}  // namespace idlc
