#include "QmtStart/starterlib/ProjectFiles.h"

#include <mutex>

#include "platform/fs/files.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"

namespace starter {
namespace {

std::string FileIn(std::string_view projectFolder, const char* name) {
  return std::string(projectFolder) + "\\" + name;
}

std::mutex& PrjFbListLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) joined += ';';
    joined += names[i];
  }
  return joined;
}

std::vector<std::string> SplitNames(std::string_view joined) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = joined.find(';', start);
    names.emplace_back(joined.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) return names;
    start = semi + 1;
  }
}

namespace {

// FBNUM and FB, and ObjectType when a module is given.
bool WriteSection(std::string_view projectFolder, std::string_view objectKeyName, std::string_view joinedList,
                  int count, const std::string_view* module) {
  const std::string file = FileIn(projectFolder, kPrjFbListName);
  const std::string section(objectKeyName);
  std::lock_guard<std::mutex> hold(PrjFbListLock());
  bool ok = WritePrivateProfileStringA(section.c_str(), "FBNUM", std::to_string(count).c_str(), file.c_str());
  ok = WritePrivateProfileStringA(section.c_str(), "FB", std::string(joinedList).c_str(), file.c_str()) && ok;
  if (module)
    ok = WritePrivateProfileStringA(section.c_str(), "ObjectType", std::string(*module).c_str(), file.c_str()) && ok;
  return ok;
}

}  // namespace

bool WritePrjFBList(std::string_view projectFolder, std::string_view objectKeyName, std::string_view joinedList,
                    int count, std::string_view module) {
  return WriteSection(projectFolder, objectKeyName, joinedList, count, &module);
}

bool WritePrjFBNames(std::string_view projectFolder, std::string_view objectKeyName, std::string_view joinedList,
                     int count) {
  return WriteSection(projectFolder, objectKeyName, joinedList, count, nullptr);
}

bool ReadPrjFBObjectType(std::string_view projectFolder, std::string_view objectKeyName, std::string* module) {
  const std::string file = FileIn(projectFolder, kPrjFbListName);
  std::string buffer(1024, '\0');
  DWORD n = GetPrivateProfileStringA(std::string(objectKeyName).c_str(), "ObjectType", "", buffer.data(),
                                     static_cast<DWORD>(buffer.size()), file.c_str());
  if (n == 0) return false;
  buffer.resize(n);
  *module = buffer;
  return true;
}

bool ReadProjectTre(std::string_view projectFolder, std::string_view objectKeyName, std::string* module) {
  std::string text;
  if (!tqv::fs::ReadFileBytes(FileIn(projectFolder, kProjectTreName), text)) return false;
  constexpr std::size_t kMaxLine = 1023;  // what a 1024-byte line buffer holds
  std::string previous;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (next - pos > kMaxLine) next = pos + kMaxLine;
    std::string line = text.substr(pos, next - pos);
    pos = next;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
    if (tab2 != std::string::npos && tqv::text::EqualsNoCase(line.substr(tab2 + 1), objectKeyName)) {
      std::size_t tab = previous.find('\t');
      *module = tab == std::string::npos ? std::string() : previous.substr(0, tab);
      return true;
    }
    previous = std::move(line);
  }
  return false;
}

}  // namespace starter
