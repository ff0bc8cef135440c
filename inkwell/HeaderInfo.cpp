/*
 * Moves the print header values between a PrintInfo stream of tab-ended fields in a compound
 * storage and the key = value lines of an environment file. WriteEnvironmentFile writes the file
 * from the stream, BuildPrintInfo writes a new stream from the file, and CreateHeaderStorage makes
 * an in-memory storage to hold it.
 */
#include "inkwell/HeaderInfo.h"

#include "inkwell/PersistedString.h"
#include "inkwell/PrintErrors.h"
#include "platform/fs/files.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"

namespace inkwell {

// Skips n tabs and returns the text up to the next tab; a field with no tab after it counts as
// missing, so in "a\tb" field 0 is "a" and field 1 is empty.
std::string GetTabField(std::string_view text, int n) {
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) return std::string();
    start = tab + 1;
  }
  size_t tab = text.find('\t', start);
  if (tab == std::string_view::npos) return std::string();
  return std::string(text.substr(start, tab - start));
}

std::string ReadEnvValue(const std::string& environmentPath, const char* key) {
  // Values longer than 99 characters come back cut to fit the buffer.
  char buffer[100] = {};
  GetPrivateProfileStringA(kEnvSection, key, "", buffer, sizeof buffer, environmentPath.c_str());
  return buffer;
}

EnvironmentValues EnvironmentValues::Read(const std::string& environmentPath) {
  EnvironmentValues read;
  std::vector<char> keys(32768);
  // With a null key the call lists the section's key names, each ending in a null, and the loop
  // stops at the empty name after the last.
  const DWORD length = GetPrivateProfileStringA(kEnvSection, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()),
                                                environmentPath.c_str());
  for (size_t at = 0; at < length && keys[at] != 0;) {
    const std::string key(keys.data() + at);
    at += key.size() + 1;
    read.values_.emplace_back(key, ReadEnvValue(environmentPath, key.c_str()));
  }
  return read;
}

std::string EnvironmentValues::Get(std::string_view key) const {
  for (const auto& [name, value] : values_)
    if (tqv::text::EqualsNoCase(name, key)) return value;
  return std::string();
}

HRESULT WriteEnvironmentFile(IStorage* keptStorage, const std::string& path) {
  if (!keptStorage) return S_OK;
  std::u16string wide;
  bool opened = false;
  HRESULT hr = ReadPersistedStream(keptStorage, u"PrintInfo", wide, &opened);
  // Without a PrintInfo stream the old file is left alone; a stream that fails to read still
  // replaces the file, with no text.
  if (!opened) return S_OK;
  std::string text;
  if (SUCCEEDED(hr)) {
    const std::string info = tqv::text::WideToAnsi(wide);
    text = std::string("[") + kEnvSection + "]\r\n";
    for (int n = 0; n < 12; ++n) text += std::string(kHeaderKeys[n]) + " = " + GetTabField(info, n) + "\r\n";
  }
  // The file is replaced whole; a failure leaves the old one, as a file that
  // cannot be created would.
  tqv::fs::WriteFileAtomic(path, text);
  return S_OK;
}

HRESULT BuildPrintInfo(IStorage* headerStorage, const std::string& path) {
  if (!headerStorage) return E_POINTER;
  std::string text;
  // Every value, the last one too, gets a trailing tab, which GetTabField needs in order to find
  // it.
  for (const char* key : kHeaderKeys) text += ReadEnvValue(path, key) + "\t";
  tqv::com::ComPtr<IStream> stream;
  HRESULT hr = headerStorage->CreateStream(u"PrintInfo", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                           stream.Put());
  if (FAILED(hr)) return hr;
  return WritePersistedString(stream.Get(), tqv::text::AnsiToWide(text));
}

HRESULT CreateHeaderStorage(tqv::com::ComPtr<IStorage>& header, REFIID errorIid) {
  header = nullptr;
  tqv::com::ComPtr<ILockBytes> bytes;
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return ReportError(hr, "Failed to create lockbytes object.", errorIid);
  hr = StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CONVERT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                    header.Put());
  if (FAILED(hr)) return ReportError(hr, "Failed to create docfile on server.", errorIid);
  return S_OK;
}

}  // namespace inkwell
