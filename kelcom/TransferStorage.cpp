/*
 * Builds the request storages sent to Linkhub and reads the answer storages it returns.
 * BuildRequestStorage creates a root (memory, or a numbered debug file), writes one stream per
 * code and then the "Contains" list. CreateAnswerStorage makes the empty root an answer goes into.
 * On the answer side ContainedNames splits "Contains", StreamText reads each listed stream, and
 * CodeLine and AnswerLines turn them into tab-separated value lines. The two file counters are
 * process-wide state, advanced only in debug mode and restarted by ResetStorageCounters.
 */
#include "kelcom/TransferStorage.h"

#include <cctype>

#include "kelcom/Boxes.h"
#include "platform/fs/file_api.h"
#include "platform/machine/machine.h"
#include "platform/storage/string_stream.h"
#include "platform/text/codepage.h"

namespace kelcom {

namespace {

constexpr DWORD kStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

// Numbers of the last debug request and answer files; they are pre-incremented before use, so the
// first files are To_tr1.DFL and Fr_t1.DFL.
int g_requestFiles = 0;
int g_answerFiles = 0;

// A new root storage: on global memory, or the named compound file (deleted first).
HRESULT CreateRoot(const std::string* file, DWORD mode, tqv::com::ComPtr<IStorage>* out) {
  if (file) {
    // Removes any earlier file of the same name so the new compound file starts empty; the result
    // of the delete is not read.
    DeleteFileA(file->c_str());
    std::u16string name = tqv::text::AnsiToWide(*file);
    return StgCreateDocfile(name.c_str(), mode, 0, out->Put());
  }
  tqv::com::ComPtr<ILockBytes> bytes;
  // Null asks for new memory, and TRUE frees it with the last release of the lock bytes.
  HRESULT hr = CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put());
  if (FAILED(hr)) return hr;
  return StgCreateDocfileOnILockBytes(bytes.Get(), mode, 0, out->Put());
}

bool Numbered(const RequestSpec& spec) {
  if (spec.codes.empty()) return false;
  // A write is judged by its first code, a read by its last: the zip encoder's codes V5, M5, V5
  // give streams named V51, M52, V53.
  const std::string& code = spec.write ? spec.codes.front() : spec.codes.back();
  return spec.write ? (code == "V5" || code == "0V5") : (code == "M5" || code == "0M5");
}

}  // namespace

void ResetStorageCounters() {
  g_requestFiles = 0;
  g_answerFiles = 0;
}

std::string RequestFilePath(int n) { return tqv::machine::TempDir() + "To_tr" + std::to_string(n) + ".DFL"; }
std::string AnswerFilePath(int n) { return tqv::machine::TempDir() + "Fr_t" + std::to_string(n) + ".DFL"; }

HRESULT WriteCountedText(IStorage* storage, std::u16string_view name, std::u16string_view text) {
  return tqv::storage::CreateStringStream(storage, name, text);
}

HRESULT ReadCountedText(IStorage* storage, std::u16string_view name, std::u16string* text) {
  return tqv::storage::ReadWholeStringStream(storage, name, text);
}

BuiltRequest BuildRequestStorage(const RequestSpec& spec, bool debug) {
  BuiltRequest built;
  std::string file;
  if (debug) file = RequestFilePath(++g_requestFiles);
  tqv::com::ComPtr<IStorage> root;
  if (FAILED(CreateRoot(debug ? &file : nullptr, STGM_CONVERT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, &root))) {
    ShowBox("Error in storage creation", kStorageTitle);
    built.failed = true;
    return built;
  }
  const bool numbered = Numbered(spec);
  // Appended to the error boxes: "1" for numbered streams, "2" for plain ones.
  const char* form = numbered ? "1" : "2";
  std::u16string contains;
  for (std::size_t i = 0; i < spec.codes.size(); ++i) {
    const std::string& code = spec.codes[i];
    std::u16string name = tqv::text::AnsiToWide(numbered ? code + std::to_string(i + 1) : code);
    // A write code without a matching packet gets an empty packet.
    std::string packet = spec.write ? (i < spec.packets.size() ? spec.packets[i] : std::string()) : "\n0\n";
    tqv::com::ComPtr<IStream> stream;
    if (FAILED(root->CreateStream(name.c_str(), kStreamMode, 0, 0, stream.Put()))) {
      ShowBox(std::string("Error in code creation in storage") + form, kStorageTitle);
      built.failed = true;
      return built;
    }
    // The name is listed before its text is written, so a stream whose write failed still appears
    // in "Contains".
    contains += name;
    contains += u'\n';
    if (FAILED(tqv::storage::WriteStringStream(stream.Get(), tqv::text::AnsiToWide(code + packet)))) {
      if (spec.write) ShowBox(std::string("Error in write to storage") + form, kStorageTitle);
      built.failed = true;
    }
  }
  if (FAILED(WriteCountedText(root.Get(), u"Contains", contains))) {
    ShowBox("Error in creation of contains element in storage", "ERROR in Kelcom");
    built.failed = true;
    return built;
  }
  built.storage = root;
  return built;
}

HRESULT CreateAnswerStorage(bool debug, tqv::com::ComPtr<IStorage>* out) {
  std::string file;
  if (debug) file = AnswerFilePath(++g_answerFiles);
  return CreateRoot(debug ? &file : nullptr, kStreamMode, out);
}

std::vector<std::string> ContainedNames(IStorage* storage) {
  std::vector<std::string> names;
  std::u16string contains;
  if (FAILED(ReadCountedText(storage, u"Contains", &contains))) return names;
  std::size_t start = 0;
  // Loops while start lies within the text; "A\n\nB\n" gives A and B, and the empty pieces between
  // and after the line feeds are skipped.
  while (start <= contains.size()) {
    std::size_t lf = contains.find(u'\n', start);
    std::size_t end = lf == std::u16string::npos ? contains.size() : lf;
    if (end > start) names.push_back(tqv::text::WideToAnsi(std::u16string_view(contains).substr(start, end - start)));
    if (lf == std::u16string::npos) break;
    start = lf + 1;
  }
  return names;
}

std::string StreamText(IStorage* storage, const std::string& name) {
  std::u16string text;
  if (FAILED(ReadCountedText(storage, tqv::text::AnsiToWide(name), &text))) return {};
  return tqv::text::WideToAnsi(text);
}

std::string CodeLine(std::string_view code, std::string_view value) {
  std::size_t digits = 0;
  while (digits < code.size() && std::isdigit(static_cast<unsigned char>(code[digits]))) ++digits;
  std::string line;
  line.reserve(code.size() + value.size() + 3);
  line.append(code.substr(0, digits)).append(1, '\t').append(code.substr(digits)).append(1, '\t');
  line.append(value).append(1, '\n');
  return line;
}

std::string AnswerLines(IStorage* answer) {
  std::string lines;
  for (const auto& name : ContainedNames(answer)) lines += CodeLine(name, StreamText(answer, name));
  return lines;
}

}  // namespace kelcom
