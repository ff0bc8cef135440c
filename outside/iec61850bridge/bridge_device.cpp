/*
 * Finds the bridge's device address. ReadConfiguredDevice takes a folder path from a registry
 * value under HKEY_LOCAL_MACHINE, reads the System.xml file in that folder and hands its text to
 * ParseSystemXml. ParseSystemXml picks host, port and timeout out of the first "<Device" element
 * with a plain string scan, not an XML parser, using Attribute for each name="value" pair. A
 * missing key, file or attribute, or a bad port, yields nullopt rather than an error.
 */
#include "outside/iec61850bridge/bridge_device.h"

#include <cstdio>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/registry/registry.h"
#include "platform/text/numbers.h"

namespace tqv::iec61850bridge {
namespace {

// The value of name="..." (or '...') inside the Device element.
std::optional<std::string> Attribute(const std::string& element, const std::string& name) {
  size_t at = 0;
  while ((at = element.find(name, at)) != std::string::npos) {
    // The name counts only after whitespace, so "vhost=" never matches "host"; a match at position
    // 0 never counts.
    const bool starts = at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\t' || element[at - 1] == '\n' ||
                                   element[at - 1] == '\r');
    size_t i = at + name.size();
    while (i < element.size() && element[i] == ' ') ++i;
    if (starts && i < element.size() && element[i] == '=') {
      ++i;
      while (i < element.size() && element[i] == ' ') ++i;
      if (i < element.size() && (element[i] == '"' || element[i] == '\'')) {
        // The closing quote must be the same kind as the opening one; an unclosed value gives
        // nullopt instead of trying a later occurrence.
        const size_t end = element.find(element[i], i + 1);
        if (end == std::string::npos) return std::nullopt;
        return element.substr(i + 1, end - i - 1);
      }
    }
    // Skips past a non-matching occurrence, such as "xhost=" or "host" not followed by '=', and
    // searches on.
    at += name.size();
  }
  return std::nullopt;
}

bool AllDigits(const std::string& text) {
  // At most nine digits, so AtoI cannot overflow an int: "5021" passes, while "" and "50a" fail.
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::optional<Device> ParseSystemXml(const std::string& text) {
  const size_t start = text.find("<Device");
  if (start == std::string::npos) return std::nullopt;
  const size_t end = text.find('>', start);
  if (end == std::string::npos) return std::nullopt;
  // Skips the 7 characters of "<Device" and stops before '>': for <Device host="h" port="1"/> the
  // element is ` host="h" port="1"/`.
  const std::string element = text.substr(start + 7, end - start - 7);
  Device d;
  const auto host = Attribute(element, "host");
  const auto port = Attribute(element, "port");
  if (!host || host->empty() || !port || !AllDigits(*port)) return std::nullopt;
  d.host = *host;
  d.port = text::AtoI(*port);
  // AllDigits accepts "0" and "99999", so the port range is checked here.
  if (d.port <= 0 || d.port > 65535) return std::nullopt;
  // An absent or non-numeric timeout keeps the default of 3000 instead of failing.
  if (const auto timeout = Attribute(element, "timeout"); timeout && AllDigits(*timeout)) {
    d.timeoutMs = text::AtoI(*timeout);
  }
  return d;
}

std::optional<Device> ReadConfiguredDevice() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTmlKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char folder[260] = "";
  // One byte is held back so a terminator always fits.
  DWORD size = sizeof folder - 1;
  DWORD type = 0;
  const LONG read = RegQueryValueExA(key, kServerPathValue, nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  // The registry string need not end in NUL, so it is cut at the returned byte count, clamped to
  // the buffer.
  folder[size < sizeof folder ? size : sizeof folder - 1] = '\0';
  std::FILE* file = fs::OpenFile(fs::Join(folder, kSystemFile), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536) text.append(buffer, n);
  std::fclose(file);
  return ParseSystemXml(text);
}

}  // namespace tqv::iec61850bridge
