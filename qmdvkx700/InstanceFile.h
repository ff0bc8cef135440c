#pragma once
// CInstanceFile: the common machinery of the instance text files (value files
// and option files): Windows code page text with CR LF line ends, a first
// line kept as it is, comment lines starting with ";" skipped, and the whole
// rewrite of a file. The derived classes parse and write the other lines.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/fs/native_files.h"

struct IDispatch;

namespace qmd {

// Longest key or values field read from a line; the rest of a longer field is
// dropped.
inline constexpr size_t kMaxField = 1039;

// Reads the lines of a file held in memory. Lines end with CR LF or LF.
class CLineReader {
 public:
  explicit CLineReader(std::string_view data) : m_data(data) {}
  // The next character without taking it; -1 at the end.
  int Peek() const { return m_pos < m_data.size() ? static_cast<unsigned char>(m_data[m_pos]) : -1; }
  bool AtEnd() const { return m_pos >= m_data.size(); }
  bool AtLineEnd() const;
  // Takes the characters up to separator or the end of the line (the
  // separator is taken, the line end is not), at most kMaxField of them kept.
  std::string ReadField(char separator);
  // Takes the rest of the line with its line end; at most kMaxField kept.
  std::string ReadLine();

 private:
  std::string_view m_data;
  size_t m_pos = 0;
};

class CInstanceFile {
 public:
  CInstanceFile();
  CInstanceFile(const CInstanceFile&) = delete;
  CInstanceFile& operator=(const CInstanceFile&) = delete;
  virtual ~CInstanceFile();

  virtual BSTR GetValue(const OLECHAR* id) = 0;
  virtual void SetValue(const OLECHAR* id, const OLECHAR* value) = 0;
  virtual long ReadLine(CLineReader& in) = 0;
  virtual long WriteLines(std::string& out) = 0;
  virtual long Clear() = 0;

  // Clears the contents and reads the file; 0 or a negative code (a missing
  // file gives -99998).
  long Load(const OLECHAR* path);
  long Load(std::string_view path);
  // Rewrites the file from the contents: the first line, then WriteLines. The
  // text goes to a unique temporary file beside the file, is flushed and
  // renamed over it, so the file is always the old one or the new one whole.
  long Save();

  // The resource text server (late bound through IDispatch); E_POINTER for none.
  HRESULT SetLanguageServer(IUnknown* server);
  void SetCallerAddress(const OLECHAR* address);
  // Creates the Messenger on the caller's computer and returns its progress
  // interface (late bound through IDispatch).
  HRESULT CreateProgress(IDispatch** progress);
  // The files of an instance get the user's own permissions (group-writable
  // at most) when they are written; nothing is ever opened to every user.
  // Always 0.
  long SetNullDacl(std::string_view path);

  const std::string& GetFilePath() const { return m_filePath; }
  // Whether the file on disk is another than the one last loaded or saved
  // here (another process saved it since, or it has gone): what is held is
  // then out of date. False before the first load.
  bool ChangedOnDisk() const;
  const std::string& GetFirstLine() const { return m_firstLine; }

  // Called by Save with the finished text before it is committed; a false
  // answer fails the save there (for tests of interrupted saves).
  static void SetCommitHookForTesting(std::function<bool(const std::string& path)> hook);

 protected:
  // Text of the language server by number; false when there is none.
  bool GetLanguageText(long number, std::u16string& text);

  IDispatch* m_languageServer = nullptr;
  std::string m_filePath;
  tqv::com::Bstr m_callerAddress;
  std::string m_firstLine;

 private:
  // The state of the file as last loaded or saved (taken before its bytes
  // are read: a save that lands meanwhile counts as a change).
  void NoteFileState();
  std::optional<std::string> m_nativePath;
  std::optional<tqv::fs::FileStamp> m_fileStamp;
};

// Leading decimal digits of an id (after optional blanks and a sign), 0 when none.
long LeadingNumber(std::string_view text);
long LeadingNumber(const OLECHAR* text);

}  // namespace qmd
