#include "qmdvkx700/PrivateFolder.h"

#include "platform/fs/file_api.h"

namespace qmd {

namespace {

std::string Normal(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

}  // namespace

bool IsFolderBelow(std::string_view folder, std::string_view base) {
  const std::string f = Normal(folder), b = Normal(base);
  if (b.empty() || f.size() <= b.size() + 1 || f.compare(0, b.size(), b) != 0 || f[b.size()] != '\\') return false;
  size_t start = b.size() + 1;
  while (start <= f.size()) {
    size_t end = f.find('\\', start);
    if (end == std::string::npos) end = f.size();
    const std::string step = f.substr(start, end - start);
    if (step.empty() || step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string PrivateTempFolder() {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof temp, temp);
  return n == 0 || n >= sizeof temp ? std::string() : std::string(temp, n);
}

}  // namespace qmd
