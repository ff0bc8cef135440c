#pragma once
// The text database of the resource text server: an SQLite file with
//   Languages (Code, Name, SortOrder)   the first language is the default one
//   Texts     (Number, Language, Text)  texts in UTF-8
// built from text files of "number TAB text" lines ("#" starts a comment).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::langserver {

struct LanguageTexts {
  std::string code;                 // "en"
  std::string name;                 // "English"
  std::map<long, std::string> texts;  // number -> UTF-8 text
};

// Reads a text file (tqv::text::ParseNumberedTexts); errors name the line
// ("line 4: ...").
LanguageTexts ParseTextFile(std::string_view content, std::vector<std::string>* errors);

// Reads every "*.txt" file of a language's folder (texts/<code>/, one file
// per subsystem) in name order into one set; errors name the file and line,
// and a number given in two files is an error too. A plain file is read
// alone. Returns false when the folder or a file cannot be read.
bool ReadTextFolder(const std::string& folder, LanguageTexts& out, std::vector<std::string>& errors);

// Writes a new database file (either path form), built beside the target
// and renamed over it. Throws tqv::sql::SqlError or std::runtime_error.
void WriteTextDatabase(const std::vector<LanguageTexts>& languages, const std::string& path);

// The most bytes of a text database: every text of the suite in a few
// languages is well under a megabyte; a larger file is refused unread.
inline constexpr std::uint64_t kTextDatabaseBound = std::uint64_t{64} << 20;

// Reads a database file whole (a regular file of at most kTextDatabaseBound
// bytes; a pipe is refused at once). Throws tqv::sql::SqlError when it
// cannot, its message naming the file and why.
std::vector<LanguageTexts> ReadTextDatabase(const std::string& path);

}  // namespace tqv::langserver
