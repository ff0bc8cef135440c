#include "movan/logs/catalog.h"

#include <cstdio>
#include <cstring>

#include "platform/fs/file_api.h"
#include "platform/fs/path.h"

namespace {

constexpr int kCacheEntries = 9;
constexpr int kLineSize = 160;  // a line of up to 159 characters and its end

struct CacheEntry {
  int number = -1;  // -1: empty
  std::string text;
  long uses = 0;
};

struct Catalog {
  std::FILE* file = nullptr;
  CacheEntry cache[kCacheEntries];
};

Catalog& State() {
  static Catalog catalog;
  return catalog;
}

// The text for the number, read from the start of the file.
std::string Search(std::FILE* f, int number) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03d ", number);
  const size_t prefixLength = std::strlen(prefix);
  char line[kLineSize];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '!') continue;
    if (std::strncmp(line, prefix, prefixLength) == 0) return line + prefixLength;
    if (std::strncmp(line, "999", 3) == 0) return line;
  }
  return {};
}

void Store(Catalog& c, int number, const std::string& text) {
  CacheEntry* target = nullptr;
  for (CacheEntry& e : c.cache) {
    if (e.number < 0) {
      target = &e;
      break;
    }
  }
  if (!target) {
    // The fewest uses; on equal counts the later entry.
    target = &c.cache[0];
    for (CacheEntry& e : c.cache) {
      if (e.uses <= target->uses) target = &e;
    }
  }
  *target = CacheEntry{number, text, 1};
}

}  // namespace

int MVMsg_OpenCatalog(const std::string& language, const std::string& folder) {
  MVMsg_CloseCatalog();
  Catalog& c = State();
  const std::string base = tqv::fs::Join(folder, "MESSAGE");
  c.file = tqv::fs::OpenFile(base + "." + language, "r");
  if (!c.file) c.file = tqv::fs::OpenFile(base + ".044", "r");
  return c.file ? 1 : 0;
}

std::optional<std::string> MVMsg_Text(int number) {
  Catalog& c = State();
  if (!c.file) return std::nullopt;
  for (CacheEntry& e : c.cache) {
    if (e.number == number) {
      ++e.uses;
      return e.text;
    }
  }
  // Read from the start, not from what the stream still holds.
  std::fflush(c.file);
  if (std::fseek(c.file, 0, SEEK_SET) != 0) return std::nullopt;
  std::string text = Search(c.file, number);
  if (text.size() > kLineSize) text.resize(kLineSize);
  // The line's end goes (a catalog written with CR LF loses both).
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  Store(c, number, text);
  return text;
}

void MVMsg_CloseCatalog() {
  Catalog& c = State();
  if (c.file) std::fclose(c.file);
  c = Catalog();
}
