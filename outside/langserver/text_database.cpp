/*
 * Reads and writes the text database. Numbered text files are parsed per language, and a folder of
 * them is merged in name order with duplicate numbers reported. WriteTextDatabase stores languages
 * and texts in two SQL tables, and ReadTextDatabase loads them back as one LanguageTexts per
 * language, in the order they were written. Language codes are matched between the two tables
 * without regard to case.
 */
#include "outside/langserver/text_database.h"

#include <algorithm>
#include <stdexcept>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/process/process.h"
#include "platform/sql/database.h"
#include "platform/sql/database_file.h"
#include "platform/text/codepage.h"
#include "platform/text/numbered_texts.h"
#include "platform/text/numbers.h"

namespace tqv::langserver {

LanguageTexts ParseTextFile(std::string_view content, std::vector<std::string>* errors) {
  LanguageTexts out;
  out.texts = text::ParseNumberedTexts(content, errors);
  return out;
}

bool ReadTextFolder(const std::string& folder, LanguageTexts& out, std::vector<std::string>& errors) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "/*.txt").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // Subfolders are skipped even when their names end in .txt.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + "/" + data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Name order decides which file keeps a number that appears in two files: the earlier name
    // wins.
    std::sort(files.begin(), files.end());
  } else {
    // When the pattern finds nothing, the path is read as one file; a path that does not exist
    // then fails at reading.
    files.push_back(folder);  // a plain text file
  }
  for (const auto& file : files) {
    std::string content;
    if (!fs::ReadFileBytes(file, content)) {
      errors.push_back(file + ": cannot be read");
      // A read failure stops at once with false; parse errors and duplicates only add to errors,
      // and the result stays true.
      return false;
    }
    std::vector<std::string> fileErrors;
    auto part = ParseTextFile(content, &fileErrors);
    for (const auto& e : fileErrors) errors.push_back(file + ": " + e);
    // emplace keeps the first text, so a.txt's "one" stays and b.txt's text 1 is reported as given
    // in another file.
    for (auto& [n, t] : part.texts)
      if (!out.texts.emplace(n, std::move(t)).second)
        errors.push_back(file + ": " + text::Format("text %ld given in another file too", n));
  }
  return true;
}

void WriteTextDatabase(const std::vector<LanguageTexts>& languages, const std::string& path) {
  sql::WriteDatabaseFile(path, [&](sql::Database& db) {
    db.Execute("CREATE TABLE Languages (Code TEXT PRIMARY KEY, Name TEXT, SortOrder INTEGER)");
    db.Execute("CREATE TABLE Texts (Number INTEGER, Language TEXT, Text TEXT, PRIMARY KEY (Number, Language))");
    // SortOrder records the vector's order; ReadTextDatabase sorts by it, so the first language
    // written comes back first.
    std::int64_t order = 0;
    for (const auto& l : languages) {
      db.Execute("INSERT INTO Languages VALUES (?, ?, ?)", {text::Utf8ToWide(l.code), text::Utf8ToWide(l.name), order++});
      for (const auto& [n, s] : l.texts)
        db.Execute("INSERT INTO Texts VALUES (?, ?, ?)", {std::int64_t(n), text::Utf8ToWide(l.code), text::Utf8ToWide(s)});
    }
  });
}

std::vector<LanguageTexts> ReadTextDatabase(const std::string& path) {
  // Read through the door of named files: a path a client names that is a
  // pipe or a device is refused at once instead of holding the server.
  auto db = sql::Database::OpenCopy(path, kTextDatabaseBound);
  std::vector<LanguageTexts> out;
  // Lower-cased code to position in out, so texts stored under "EN" still reach the language "en".
  std::map<std::string, std::size_t> index;
  for (auto rs = db.OpenRecordset("SELECT Code, Name FROM Languages ORDER BY SortOrder"); !rs.Eof(); rs.MoveNext()) {
    LanguageTexts l;
    l.code = rs.Fields("Code").AsUtf8();
    l.name = rs.Fields("Name").AsUtf8();
    index[text::LowerAnsi(l.code)] = out.size();
    out.push_back(std::move(l));
  }
  for (auto rs = db.OpenRecordset("SELECT Number, Language, Text FROM Texts"); !rs.Eof(); rs.MoveNext()) {
    auto it = index.find(text::LowerAnsi(rs.Fields("Language").AsUtf8()));
    // Texts whose language is not in Languages are dropped.
    if (it == index.end()) continue;
    // A Number that does not read as a number is stored under -1.
    out[it->second].texts[long(rs.Fields("Number").AsNumber().value_or(-1))] = rs.Fields("Text").AsUtf8();
  }
  return out;
}

}  // namespace tqv::langserver
