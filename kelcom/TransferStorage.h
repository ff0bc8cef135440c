#pragma once
// The request and answer storages exchanged with Linkhub. A request is a
// compound file with one text stream per code, in list order, and last a
// stream "Contains" naming them, each name followed by a line feed. A text
// stream holds one counted string stream (platform/storage/string_stream.h).
// Texts are Windows-1252 on
// Kelcom's side and converted at this boundary.
//
// Storages live in memory; with the debug setting they are the compound
// files To_tr<n>.DFL (requests) and Fr_t<n>.DFL (answers) in the machine's
// private temporary folder, counted from 1 in each process and kept after the
// run (a file of the same name is deleted first).
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/storage/storage_interfaces.h"

namespace kelcom {

// Restarts both file counters at 1 (a new process starts there anyway).
void ResetStorageCounters();
// Path of the n-th request or answer file ("C:\Temp\To_tr3.DFL").
std::string RequestFilePath(int n);
std::string AnswerFilePath(int n);

// A request: codes, and for a write the packet after each code. The streams
// are named by their codes; a write whose first code is "V5" or "0V5", or a
// read whose last code is "M5" or "0M5", numbers them: code + 1, 2, 3 ...
// A stream holds its code and its packet (a write) or "\n0\n" (a read).
struct RequestSpec {
  std::vector<std::string> codes;
  std::vector<std::string> packets;  // empty for a read
  bool write = false;
};

// The request storage; null after a failure that stopped the building. Shows
// the failures' boxes; failed is set by every failure, also one after which
// the building went on (a stream whose text could not be written).
struct BuiltRequest {
  tqv::com::ComPtr<IStorage> storage;
  bool failed = false;
};
BuiltRequest BuildRequestStorage(const RequestSpec& spec, bool debug);

// A new, empty answer storage (memory, or the next Fr_t<n>.DFL).
HRESULT CreateAnswerStorage(bool debug, tqv::com::ComPtr<IStorage>* out);

HRESULT WriteCountedText(IStorage* storage, std::u16string_view name, std::u16string_view text);
// Part of a count, an odd count or a count beyond the bytes of the stream is
// corrupt data (STG_E_DOCFILECORRUPT).
HRESULT ReadCountedText(IStorage* storage, std::u16string_view name, std::u16string* text);

// The names "Contains" lists (empty names skipped); none when it is missing.
std::vector<std::string> ContainedNames(IStorage* storage);
// The text of a named stream (Windows-1252; empty when it cannot be read).
std::string StreamText(IStorage* storage, const std::string& name);

// "57S2" and "1" -> "57\tS2\t1\n": the leading digits of the code, TAB, the
// rest, TAB, the value, line feed (the layout of the value files).
std::string CodeLine(std::string_view code, std::string_view value);
// One CodeLine per stream of the answer, in the order of its "Contains".
std::string AnswerLines(IStorage* answer);

}  // namespace kelcom
