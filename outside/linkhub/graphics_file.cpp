/*
 * Carries out the simulated terminal's side of a graphics-file transfer. GraphicsRequestOf decides
 * from the streams whether a code request is a write, a length read or a content read. For a
 * write, TransferGraphics checks the packets, decodes them with GraphicsBytes and stores the bytes
 * atomically. For a read, it answers from the stored file using GraphicsGroups. The terminal's
 * control settings can distort a read's answer.
 */
#include "outside/linkhub/graphics_file.h"

#include "outside/linkhub/simulated_terminal.h"
#include "outside/linkhub/storage_text.h"
#include "outside/linkhub/terminal_files.h"
#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"

namespace tqv::linkhub {

namespace {

// A read answer carries at most this many file bytes per stream, which is 16 groups of 4
// characters.
constexpr std::size_t kReadPacketBytes = 48;
// Where each byte's top two bits sit in its group's header.
constexpr int kHeaderShift[3] = {4, 2, 0};

// Returns false for no items at all, so an empty request is never a content read.
bool AllAre(const std::vector<RequestItem>& items, const char* code) {
  for (const auto& item : items)
    if (item.address != code) return false;
  return !items.empty();
}

std::string GraphicsPath(const std::string& id) { return fs::JoinNative(TerminalFolder(id), "graphics.zip"); }

// Sequence digits run 1..9 and then wrap to 0, 1 and so on: packet 10 gets '0' and packet 11 gets
// '1'.
char Digit(std::size_t packet) { return static_cast<char>('0' + packet % 10); }

Outcome Broken(const std::string& why) {
  return Outcome{HRESULT_FROM_WIN32(ERROR_INVALID_DATA), "The graphics file is not complete: " + why + ".", false};
}

}  // namespace

GraphicsRequest GraphicsRequestOf(bool read, const std::vector<RequestItem>& items) {
  if (items.empty()) return GraphicsRequest::kNone;
  // A write is recognised by its first stream alone; TransferGraphics checks the rest.
  if (!read) return items.front().address == "V5" ? GraphicsRequest::kWrite : GraphicsRequest::kNone;
  if (items.size() == 1 && items.front().address == "0V6") return GraphicsRequest::kLength;
  return AllAre(items, "0M5") ? GraphicsRequest::kRead : GraphicsRequest::kNone;
}

// Example: the bytes 0xC1 0x02 0x7F have top bits 3, 0 and 1, so the header is 64 + (3<<4 | 0<<2 |
// 1) = 113, followed by 65, 66 and 127. A trailing one or two bytes give a group of two or three
// characters.
std::string GraphicsGroups(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    unsigned header = 0;
    std::string chars;
    for (std::size_t k = 0; k < count; ++k) {
      const auto b = static_cast<unsigned char>(bytes[at + k]);
      header |= static_cast<unsigned>(b >> 6) << kHeaderShift[k];
      chars.push_back(static_cast<char>(64 + (b & 0x3F)));
    }
    out.push_back(static_cast<char>(64 + header));
    out += chars;
  }
  return out;
}

bool GraphicsBytes(std::string_view groups, std::string* bytes) {
  for (std::size_t at = 0; at < groups.size(); at += 4) {
    const std::string_view group = groups.substr(at, 4);
    // A lone header character carries no byte and is refused; only the final group can be shorter
    // than four.
    if (group.size() < 2) return false;
    for (char c : group)
      if (static_cast<unsigned char>(c) < 64 || static_cast<unsigned char>(c) > 127) return false;
    const unsigned header = static_cast<unsigned char>(group[0]) - 64u;
    for (std::size_t k = 1; k < group.size(); ++k) {
      const unsigned low = static_cast<unsigned char>(group[k]) - 64u;
      // Each byte's top bits are taken from the header at the same shift GraphicsGroups used, so
      // the two functions round-trip.
      const unsigned high = (header >> kHeaderShift[k - 1]) & 3u;
      bytes->push_back(static_cast<char>(high << 6 | low));
    }
  }
  return true;
}

Outcome SimulatedTerminal::TransferGraphics(GraphicsRequest kind, const std::vector<RequestItem>& items,
                                            com::ComPtr<IStorage>* answer) {
  const std::string packets = " (packets " + std::to_string(packets_) + ")";
  const auto path = GraphicsPath(id_);
  std::string stored;
  // A missing or unreadable file counts as empty for the reads below.
  const bool have = fs::ReadFileBytes(path, stored);

  if (kind == GraphicsRequest::kWrite) {
    std::string bytes;
    Outcome result;
    // "V5" count, "M5" packets in order, "V5" "0".
    const std::string count = text::WideToUtf8(items.front().groupValues);
    std::size_t announced = 0;
    // Allowing at most 12 digits keeps std::stoull from overflowing.
    bool counted = !count.empty() && count.size() <= 12 && count.find_first_not_of("0123456789") == std::string::npos;
    if (counted) announced = std::stoull(count);
    if (!counted) result = Broken("no byte count");
    // Checking stops at the first broken packet. Every stream between the first and the last must
    // be "M5" with the next sequence digit, and the last must be "V5" with "0".
    for (std::size_t i = 1; FAILED(result.hr) == false && i < items.size(); ++i) {
      const RequestItem& item = items[i];
      const std::string value = text::WideToUtf8(item.groupValues);
      if (i + 1 == items.size()) {
        if (item.address != "V5" || value != "0") result = Broken("no end packet");
      } else if (item.address != "M5" || value.empty() || value[0] != Digit(i)) {
        result = Broken("packet " + std::to_string(i) + " out of order");
      } else if (!GraphicsBytes(std::string_view(value).substr(1), &bytes)) {
        result = Broken("packet " + std::to_string(i) + " unreadable");
      }
    }
    // A lone "V5" has no end packet, because its single stream was taken as the count.
    if (items.size() < 2 && SUCCEEDED(result.hr)) result = Broken("no end packet");
    // Example: a count of 100 needs the packets to decode to exactly 100 bytes; if they give 99,
    // the error reads "99 bytes of 100".
    if (SUCCEEDED(result.hr) && bytes.size() != announced)
      result = Broken(std::to_string(bytes.size()) + " bytes of " + std::to_string(announced));
    if (FAILED(result.hr)) {
      Note("Write graphics file" + packets + ": " + result.description);
      return result;
    }
    // Nothing is stored unless every check passed, and the write then replaces the file whole.
    fs::MakeFolders(fs::ParentOf(path));
    if (!fs::WriteFileAtomic(path, bytes)) {
      Note("Failed: the terminal could not store the graphics file");
      return Outcome{HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "The terminal could not store the graphics file.", false};
    }
    Note("Write graphics file" + packets + ": " + std::to_string(bytes.size()) + " bytes");
    return {};
  }

  std::vector<std::pair<std::u16string, std::u16string>> answers;
  if (kind == GraphicsRequest::kLength) {
    std::string length = have ? std::to_string(stored.size()) : "0";
    // The control file's length replaces the real one as given, whatever the file holds.
    if (control_.graphicsLengthGiven) length = control_.graphicsLength;
    answers.emplace_back(items.front().name, text::Utf8ToWide(length));
    Note("Read graphics length" + packets + ": " + length);
  } else {
    std::string bytes = have ? stored : std::string();
    // The cut is clipped to the file's size, so a large graphicsShortBy leaves nothing to send
    // instead of underflowing.
    const std::size_t cut = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(control_.graphicsShortBy));
    bytes.resize(bytes.size() - cut);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Stream i answers from byte i*48 onwards. For a 100-byte file, streams 0, 1 and 2 get 48,
      // 48 and 4 bytes, and any later stream gets an empty text with no digit.
      const std::size_t at = i * kReadPacketBytes;
      std::string text;
      if (at < bytes.size()) {
        char digit = Digit(i + 1);
        // The chosen packet answers the next packet's digit instead, so packet 3 answers '4'.
        if (control_.graphicsWrongDigit == static_cast<int>(i + 1)) digit = Digit(i + 2);
        text = digit + GraphicsGroups(std::string_view(bytes).substr(at, kReadPacketBytes));
      }
      answers.emplace_back(items[i].name, text::Utf8ToWide(text));
    }
    Note("Read graphics file" + packets + ": " + std::to_string(bytes.size()) + " bytes");
  }
  if (answer) {
    HRESULT hr = NewItemsStorage(answers, answer->Put());
    if (FAILED(hr)) return Outcome{hr, "The answer storage cannot be made.", false};
  }
  return {};
}

}  // namespace tqv::linkhub
