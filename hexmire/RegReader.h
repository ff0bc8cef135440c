#pragma once
// The plotter's registry keys and a key opened for reading: the plotter
// only reads the registry (users without write rights can still start it).
#include <string>

#include "platform/registry/registry.h"

namespace hexmire {

// The registry key the plotter reads (the installer writes it).
inline constexpr const char* kHexmireKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire";
inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// A registry key opened for reading (the plotter only reads).
class CRegReader {
 public:
  CRegReader() = default;
  ~CRegReader();
  CRegReader(const CRegReader&) = delete;
  CRegReader& operator=(const CRegReader&) = delete;
  // Opens the path under HKEY_LOCAL_MACHINE for reading; false when it
  // cannot be opened (every later read then fails).
  bool Open(const std::string& path);
  // The registry error code, or -1 when no buffer can be had; out is
  // unchanged on failure.
  long QueryString(const std::string& name, std::string& out) const;
  void Close();

 private:
  HKEY m_key = nullptr;
  std::string m_path;
};

}  // namespace hexmire
