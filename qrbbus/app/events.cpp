// Events of a slave: logging, applying the slave type's assignments, the
// event file, and the status reset after events 0E50 and 0E51.
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/fs/regular_file.h"
#include "platform/log/checked_format.h"
#include "qrbbus/app/digits.h"
#include "qrbbus/app/engine.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

// The system's text for the errors an event file meets.
std::string SystemErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_SHARING_VIOLATION: return "The process cannot access the file because it is being used by another process.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    default: return FormatChecked("Error %u.", error);
  }
}

// The event file, made when missing, appended to. Its name is a setting a
// person types: a link there is followed to the file it leads to, as the
// person chose it. Only a regular file is opened: a pipe, a device or a
// folder under the name (or at the link's end) is refused at once with
// ERROR_ACCESS_DENIED, never waited on; a link that leads nowhere makes
// nothing through it.
std::FILE* OpenEventFile(const std::string& name) {
  std::string file = name;
  if (auto native = tqv::fs::ToNative(name)) {
    if (auto followed = tqv::fs::CanonicalPath(*native)) file = *followed;
  }
  return tqv::fs::OpenRegularFile(file, tqv::fs::RegularOpen::kAppend);
}

}  // namespace

void QrbEngine::HandleEvent(Station& s, std::string_view text) {
  // "ss.mmm <channel><E|Q><number>": seconds, three positions on the
  // milliseconds, four more the channel (0 when none).
  if (text.size() < 2 || !IsDigit(text[0]) || text.size() <= 3 || !IsDigit(text[3])) return;
  size_t pos = 7;
  long channel = 0;
  ReadDigits(text, pos, channel);  // none: channel 0
  if (pos >= text.size() || (text[pos] != 'E' && text[pos] != 'Q')) return;
  char letter = text[pos++];
  long number = 0;
  if (!ReadDigits(text, pos, number)) return;

  Port& port = *s.port;
  bool show = log_.Shows(Display::kEvents);
  std::string logText;
  if (show) logText = FormatChecked(txt::kReceivedEvent.text, port.name, s.slave, std::string(text));
  if (s.slaveType) ApplyEvent(s, static_cast<int>(channel), letter, static_cast<int>(number), logText);
  if (show) log_.Write(Display::kEvents, LogCode(txt::kReceivedEvent), logText);
  if (letter == 'E' && port.eventFileInUse) WriteEventLine(port, s, text);

  // Events 0E50 and 0E51 are answered by clearing the slave's status word.
  if (channel == 0 && letter == 'E' && (number == 50 || number == 51) && s.cSymbol != kNoSymbol) {
    auto entry = std::make_unique<Point>();
    entry->topic = s.internalTopic.get();
    entry->symbol = s.cSymbol;
    entry->flags = kPtWriteEntry | kPtWritable;
    entry->channel = 0;
    entry->category = 'C';
    entry->dataType = 'I';
    entry->value = s.symbols[s.cSymbol].value;
    entry->value.type = 'I';
    entry->value.integer = 0;
    entry->value.text.clear();
    entry->value.flags = kValuePresent | kValueValid;
    QueueWrite(s, std::move(entry));
  }
}

void QrbEngine::ApplyEvent(Station& s, int channel, char letter, int number, std::string& logText) {
  const EventDefinition* d = SlaveTypes::Match(*s.slaveType, channel, letter, number);
  if (!d) return;
  bool show = log_.Shows(Display::kEvents);
  for (int i = 0; i < d->count; ++i) {
    const EventAssignment& a = d->assignments[i];
    int ch = a.channel == -1 ? channel : a.channel;
    WORD index = FindSymbol(s, ch, a.category, a.dataNumber);
    if (index == kNoSymbol) continue;
    Symbol& sym = s.symbols[index];
    if (a.up) {
      sym.countdown = 0;
      if (show) logText += FormatChecked(", point:%d%c%d=Up", ch, a.category, int(a.dataNumber));
      continue;
    }
    switch (sym.value.type) {
      case 'D':
      case 'I':
        sym.value.integer = a.value;
        break;
      case 'R':
        sym.value.real = static_cast<float>(a.value);
        break;
      default:
        sym.value.type = 'I';
        sym.value.integer = a.value;
        sym.value.text.clear();
        sym.value.flags &= ~kValueLengthMask;
        break;
    }
    sym.value.flags |= kValuePresent | kValueValid;
    sym.flags |= kSymNewValue;
    if (show) logText += FormatChecked(", point:%d%c%d=%d", ch, a.category, int(a.dataNumber), a.value);
    PublishSymbol(s, index);
  }
}

// Lines are appended to the event file; a failed write closes it and the
// next event opens it again.
void QrbEngine::WriteEventLine(Port& port, const Station& s, std::string_view text) {
  if (!port.eventFile) {
    port.eventFile = OpenEventFile(port.eventFileName);
    if (!port.eventFile) {
      DWORD error = GetLastError();
      log_.Log<txt::kSystemErrorText>(Display::kAlways, SystemErrorText(error));
      log_.Log<txt::kCantOpenFile>(Display::kAlways, port.eventFileName, static_cast<int>(error));
      return;
    }
  }
  SYSTEMTIME t = clock_.LocalTime();
  std::string line = FormatChecked("%s %d %02d/%02d/%02d %02d:%02d:%02d %s\r\n", port.name, s.slave, int(t.wMonth),
                                   int(t.wDay), t.wYear % 100, int(t.wHour), int(t.wMinute), int(t.wSecond),
                                   std::string(text));
  bool ok = std::fwrite(line.data(), 1, line.size(), port.eventFile) == line.size();
  ok = std::fflush(port.eventFile) == 0 && ok;
  if (!ok) {
    std::fclose(port.eventFile);
    port.eventFile = nullptr;
    log_.Log<txt::kEventWriteError>(Display::kEventsOrErrors);
  }
}

}  // namespace qrbbus
