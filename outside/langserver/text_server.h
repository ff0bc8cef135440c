#pragma once
// The logic of the resource text server, without COM: a text database held
// in memory, a current language, texts by number.
#include <map>
#include <string>

#include "platform/base/win_errors.h"

namespace tqv::langserver {

// The answer of SetLanguage for a language the database does not offer: a
// success code (callers that only test for failures go on), after which the
// texts come in the database's default language.
inline constexpr HRESULT kLanguageNotOffered = 1012;

class TextServer {
 public:
  // Loads the database (either path form). A missing file gives
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), a file that is not a text
  // database E_FAIL; the server is then closed. message tells why.
  HRESULT Open(const std::string& path, std::string* message = nullptr);
  void Close();
  bool IsOpen() const { return open_; }

  // S_OK, kLanguageNotOffered (the default language is used), or E_FAIL when
  // no database is open. Codes are matched without regard to case.
  HRESULT SetLanguage(const std::string& code);
  // The current language code; E_FAIL when no database is open.
  HRESULT GetLanguage(std::string* code) const;
  // The text (UTF-8) in the current language, else in the default language;
  // E_FAIL when no database is open or neither has the number.
  HRESULT GetText(long number, std::string* text) const;

 private:
  bool open_ = false;
  std::map<std::string, std::map<long, std::string>> texts_;  // lower-case code -> texts
  std::map<std::string, std::string> codes_;                 // lower-case code -> code as stored
  std::string default_;
  std::string current_;
};

}  // namespace tqv::langserver
