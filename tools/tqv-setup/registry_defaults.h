#pragma once
// Adds registry keys and values that are missing, leaving existing ones (of
// any type and content) as they are; reads the text values other steps go by.
#include <string>

#include "platform/registry/registry.h"

namespace tqv::setup {

class KeyDefaults {
 public:
  // Opens or creates root\path (HKLM unless another root is given).
  explicit KeyDefaults(const std::string& path, HKEY root = HKEY_LOCAL_MACHINE);
  ~KeyDefaults();
  KeyDefaults(const KeyDefaults&) = delete;
  KeyDefaults& operator=(const KeyDefaults&) = delete;

  bool ok() const { return error_ == 0; }
  LONG error() const { return error_; }
  bool created() const { return created_; }
  void String(const char* name, const std::string& value);
  void Dword(const char* name, DWORD value);
  // "key created, added 3 values, kept 5" (or the failure).
  std::string Summary(const std::string& label) const;

 private:
  bool Missing(const char* name);

  HKEY key_ = nullptr;
  LONG error_ = 0;
  bool created_ = false;
  int added_ = 0;
  int kept_ = 0;
  std::string path_;
};

// The text value name of HKLM\key, or fallback when the key, the value or
// its text is missing (a user's change of a value set-up wrote is followed).
std::string ReadText(const std::string& key, const char* name, const std::string& fallback);

}  // namespace tqv::setup
