#include "qmdvkx700/InstanceFile.h"

#include <mutex>

#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch_client.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"
#include "qmdvkx700/AnsiText.h"
#include "qmdvkx700/InstanceKeys.h"
#include "qmdvkx700/LanguageText.h"

namespace qmd {

namespace {

// {0A0FAD9E-816E-11D3-82E5-0008C7A0B6C4}
constexpr CLSID kClsidMessenger = {0x0A0FAD9E, 0x816E, 0x11D3, {0x82, 0xE5, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};
// {0A0FAD9D-816E-11D3-82E5-0008C7A0B6C4}
constexpr IID kIidMessengerProgress = {0x0A0FAD9D, 0x816E, 0x11D3, {0x82, 0xE5, 0x00, 0x08, 0xC7, 0xA0, 0xB6, 0xC4}};

std::mutex g_hookMutex;
std::function<bool(const std::string&)> g_commitHook;

bool IsLineEndChar(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool CLineReader::AtLineEnd() const { return AtEnd() || IsLineEndChar(m_data[m_pos]); }

std::string CLineReader::ReadField(char separator) {
  std::string field;
  while (m_pos < m_data.size()) {
    char c = m_data[m_pos];
    if (IsLineEndChar(c)) break;
    ++m_pos;
    if (c == separator) break;
    if (field.size() < kMaxField) field.push_back(c);
  }
  return field;
}

std::string CLineReader::ReadLine() {
  std::string line;
  while (m_pos < m_data.size() && !IsLineEndChar(m_data[m_pos])) {
    if (line.size() < kMaxField) line.push_back(m_data[m_pos]);
    ++m_pos;
  }
  if (m_pos < m_data.size() && m_data[m_pos] == '\r') ++m_pos;
  if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
  return line;
}

long LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    if (value > 0x7fffffffLL) value = 0x7fffffffLL;
  }
  return static_cast<long>(negative ? -value : value);
}

long LeadingNumber(const OLECHAR* text) {
  return LeadingNumber(Ansi(text));
}

CInstanceFile::CInstanceFile() = default;

CInstanceFile::~CInstanceFile() {
  if (m_languageServer) m_languageServer->Release();
}

long CInstanceFile::Load(const OLECHAR* path) {
  return Load(tqv::text::WideToAnsi(path ? std::u16string_view(path) : std::u16string_view()));
}

long CInstanceFile::Load(std::string_view path) {
  long res = Clear();
  if (res < 0) return res;
  m_filePath = std::string(path);
  m_firstLine.clear();
  // What a save killed mid-way left beside the file goes when the file is
  // next opened, not only when it is next saved.
  tqv::fs::RemoveStaleTemporaries(std::string_view(m_filePath));
  NoteFileState();
  std::string data;
  if (!tqv::fs::ReadFileBytes(m_filePath, data)) return SystemErrorCode(GetLastError());
  CLineReader in(data);
  m_firstLine = in.ReadLine();
  while (!in.AtEnd() && res >= 0) {
    if (in.Peek() == ';' || in.AtLineEnd()) {
      in.ReadLine();
    } else {
      res = ReadLine(in);
    }
  }
  return res < 0 ? res : 0;
}

long CInstanceFile::Save() {
  std::string text = m_firstLine + "\r\n";
  long res = WriteLines(text);
  if (res < 0) return res;
  std::function<bool(const std::string&)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_commitHook;
  }
  if (hook && !hook(m_filePath)) return SystemErrorCode(ERROR_WRITE_FAULT);
  if (!tqv::fs::WriteFileAtomic(m_filePath, text)) return SystemErrorCode(GetLastError());
  NoteFileState();
  return SetNullDacl(m_filePath);
}

void CInstanceFile::NoteFileState() {
  m_nativePath = tqv::fs::ToNative(m_filePath);
  m_fileStamp = m_nativePath ? tqv::fs::StampOf(*m_nativePath) : std::nullopt;
}

bool CInstanceFile::ChangedOnDisk() const {
  if (!m_nativePath) return false;
  return tqv::fs::StampOf(*m_nativePath) != m_fileStamp;
}

void CInstanceFile::SetCommitHookForTesting(std::function<bool(const std::string& path)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_commitHook = std::move(hook);
}

long CInstanceFile::SetNullDacl(std::string_view) { return 0; }

HRESULT CInstanceFile::SetLanguageServer(IUnknown* server) {
  if (!server) return E_POINTER;
  IDispatch* dispatch = nullptr;
  HRESULT hr = server->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  if (FAILED(hr)) return hr;
  if (m_languageServer) m_languageServer->Release();
  m_languageServer = dispatch;
  return S_OK;
}

void CInstanceFile::SetCallerAddress(const OLECHAR* address) {
  m_callerAddress = address ? tqv::com::Bstr(address) : tqv::com::Bstr();
}

HRESULT CInstanceFile::CreateProgress(IDispatch** progress) {
  if (!progress) return E_POINTER;
  *progress = nullptr;
  COSERVERINFO server;
  std::u16string name = m_callerAddress.Wide();
  server.pwszName = name.empty() ? nullptr : name.data();
  MULTI_QI mqi{&kIidMessengerProgress, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(kClsidMessenger, nullptr, CLSCTX_ALL, name.empty() ? nullptr : &server, 1, &mqi);
  if (FAILED(hr)) return hr;
  if (FAILED(mqi.hr)) return mqi.hr;
  // The progress interface is dual: its first slots are those of IDispatch.
  *progress = static_cast<IDispatch*>(mqi.pItf);
  return S_OK;
}

bool CInstanceFile::GetLanguageText(long number, std::u16string& text) {
  return LanguageText(m_languageServer, number, text);
}

}  // namespace qmd
