/*
 * Builds the monitor value list from a module's LST file and its functions' values.val files,
 * writes that list and the cycle answers out as text, and parses the caller's monitor2.txt.
 * ReadMonitorValues allocates one zeroed global record per value and links each record to the one
 * made before it. The last value read therefore heads the chain, the caller's link ends it, and
 * MonitorList holds the handles in chain order. WriteMonitorList and WriteMonitorAnswer turn a
 * list or an answer storage into monitor.txt or monitor3.txt.
 */
#include "kelcom/MonitorValues.h"

#include <cstring>

#include "kelcom/Boxes.h"
#include "kelcom/ProjectFiles.h"
#include "kelcom/TransferStorage.h"
#include "platform/fs/files.h"
#include "platform/text/codepage.h"
#include "platform/text/textfile.h"

namespace kelcom {

namespace {

constexpr char kMonitorTitle[] = "ERROR in Kelcom (monitor)";

// Copies at most max characters of text into the field.
void Fill(char* field, std::string_view text, std::size_t max) {
  // No terminator is written; the end of the field relies on the allocation being zeroed.
  std::memcpy(field, text.data(), std::min(text.size(), max));
}

// A new record holding name and value, linked to next.
HGLOBAL NewRecord(std::string_view name, std::string_view value, std::uint32_t next, LPARAM* address) {
  // GMEM_ZEROINIT leaves zero, empty, pad and every byte that is not filled at 0.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(MonitorRecord));
  if (!memory) return nullptr;
  auto* record = static_cast<MonitorRecord*>(GlobalLock(memory));
  // The name keeps its last byte free for the terminator, while a value may fill all 25 bytes.
  Fill(record->name, name, sizeof record->name - 1);
  Fill(record->value, value, sizeof record->value);
  record->star[0] = '*';
  record->x = 'x';
  record->next = next;
  *address = reinterpret_cast<LPARAM>(record);
  GlobalUnlock(memory);
  return memory;
}

}  // namespace

std::string MonitorFilePath(const std::string& unitFolder, int n) {
  return unitFolder + (n == 1 ? std::string("\\monitor.txt") : "\\monitor" + std::to_string(n) + ".txt");
}

std::string RecordName(const MonitorRecord& record) {
  // strnlen keeps the read inside the field, so a full value that has no zero of its own stops at
  // 25 characters.
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

std::string RecordValue(const MonitorRecord& record) {
  return std::string(record.value, strnlen(record.value, sizeof record.value));
}

void ReadMonitorValues(CCommandBase& command, LPARAM callerLink, MonitorList* list) {
  list->records.clear();
  list->first = callerLink;
  std::string text;
  if (!ReadTextFile(command.LstPath(), &text)) {
    ShowBox("Unable to open file ldtrm2.lst", kMonitorTitle);
    command.SetError();
    return;
  }
  // The chain grows at its front; records are collected back to front.
  std::vector<HGLOBAL> reversed;
  // The caller's link, cut to 32 bits, becomes the tail of the new chain.
  std::uint32_t next = static_cast<std::uint32_t>(callerLink);
  std::string function;
  for (const auto& line : ParseLst(text)) {
    if (IsInstruction(line)) continue;
    // A type that no record names keeps the previous line's function.
    std::string name = command.FunctionNameOf(line, true);
    if (!name.empty()) function = name;
    std::string path, values;
    if (!command.FunctionFilePath(function, "values.val", &path) || !ReadTextFile(path, &values)) {
      ShowBox("Unable to open \npath = " + path, kMonitorTitle, MB_ICONERROR);
      command.SetError();
      continue;
    }
    for (const auto& v : ParseValueFile(values)) {
      // Only values whose field 2 begins with S are kept. For example, the line "12\tS3\t7" gives
      // code "12S3" with field1Length 2, so the record is named "12\tS3" and holds the value "7".
      // An empty field 2 is skipped.
      if (v.field1Length >= v.code.size() || v.code[v.field1Length] != 'S') continue;
      const std::string recordName = v.code.substr(0, v.field1Length) + "\t" + v.code.substr(v.field1Length);
      LPARAM address = 0;
      HGLOBAL record = NewRecord(recordName, v.value, next, &address);
      if (!record) continue;
      reversed.push_back(record);
      next = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record));
      list->first = address;
    }
  }
  // reversed holds the records oldest first; reversing it puts the newest record, the head of the
  // chain, first.
  list->records.assign(reversed.rbegin(), reversed.rend());
}

bool WriteMonitorList(const std::string& unitFolder, const MonitorList& list) {
  std::string text;
  for (HGLOBAL memory : list.records) {
    const auto* record = static_cast<const MonitorRecord*>(GlobalLock(memory));
    // A record that cannot be locked is left out of the text.
    if (!record) continue;
    text += RecordName(*record) + "\n" + RecordValue(*record) + "\n";
    GlobalUnlock(memory);
  }
  return tqv::fs::WriteFileAtomic(MonitorFilePath(unitFolder, 1), text);
}

std::vector<std::string> ParseMonitorCodes(std::string_view text) {
  std::vector<std::string> codes;
  const std::vector<std::string> lines = tqv::text::SplitLines(text);
  // Records start every seven lines. The walk ends at an empty first line, or when a record has no
  // fourth line. For example, a fourth line "a\tb\tc" gives the code "bc", "a\tb" gives "b", and a
  // line without a TAB gives nothing.
  for (std::size_t at = 0; at < lines.size() && !lines[at].empty(); at += 7) {
    if (at + 3 >= lines.size()) break;
    const std::string& line = lines[at + 3];
    std::size_t first = line.find('\t');
    if (first == std::string::npos) continue;
    std::size_t second = line.find('\t', first + 1);
    std::string code = second == std::string::npos
                           ? line.substr(first + 1)
                           : line.substr(first + 1, second - first - 1) + line.substr(second + 1);
    if (!code.empty()) codes.push_back(std::move(code));
  }
  return codes;
}

bool WriteMonitorAnswer(const std::string& unitFolder, IStorage* answer) {
  return tqv::fs::WriteFileAtomic(MonitorFilePath(unitFolder, 3), AnswerLines(answer));
}

}  // namespace kelcom
