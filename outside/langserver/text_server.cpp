/*
 * Holds one text database in memory once Open has read it. Each language's texts sit in texts_
 * under the lower-cased code, and codes_ maps that key back to the code as stored. default_ and
 * current_ are such keys: SetLanguage moves current_, and GetText looks a number up under current_
 * and then under default_. Every call but Open and Close answers E_FAIL until an Open succeeds.
 */
#include "outside/langserver/text_server.h"

#include "outside/langserver/text_database.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"

namespace tqv::langserver {

HRESULT TextServer::Open(const std::string& path, std::string* message) {
  // Clearing first means a failed Open leaves the server closed, not still holding the previous
  // database.
  Close();
  if (!tqv::fs::IsFile(path)) {
    if (message) *message = "Cannot find the text database " + path + ".";
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  std::vector<LanguageTexts> languages;
  try {
    languages = ReadTextDatabase(path);
  } catch (const std::exception& e) {
    if (message) *message = "The text database " + path + " cannot be read: " + e.what();
    return E_FAIL;
  }
  if (languages.empty()) {
    if (message) *message = "The text database " + path + " offers no language.";
    return E_FAIL;
  }
  // Two codes that differ only in case share one key, and the later one's texts win.
  for (auto& l : languages) {
    std::string key = text::LowerAnsi(l.code);
    codes_[key] = l.code;
    texts_[key] = std::move(l.texts);
  }
  default_ = current_ = text::LowerAnsi(languages.front().code);
  open_ = true;
  return S_OK;
}

void TextServer::Close() {
  open_ = false;
  texts_.clear();
  codes_.clear();
  default_.clear();
  current_.clear();
}

HRESULT TextServer::SetLanguage(const std::string& code) {
  if (!open_) return E_FAIL;
  std::string key = text::LowerAnsi(code);
  if (!texts_.count(key)) {
    // An unknown code falls back to the default language, not to the language chosen before.
    current_ = default_;
    return kLanguageNotOffered;
  }
  current_ = key;
  return S_OK;
}

HRESULT TextServer::GetLanguage(std::string* code) const {
  if (!open_) return E_FAIL;
  *code = codes_.at(current_);
  return S_OK;
}

HRESULT TextServer::GetText(long number, std::string* text) const {
  if (!open_) return E_FAIL;
  // at() cannot throw here: while open, default_ and current_ are always keys of texts_, because
  // SetLanguage only ever sets current_ to an existing key or to default_.
  for (const std::string* lang : {&current_, &default_}) {
    const auto& t = texts_.at(*lang);
    auto it = t.find(number);
    if (it != t.end()) {
      *text = it->second;
      return S_OK;
    }
  }
  return E_FAIL;
}

}  // namespace tqv::langserver
