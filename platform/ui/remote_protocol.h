#pragma once
// The bytes of the automation's requests across processes and of their
// answers (internal to the client library and the toolkit's server). A
// request travels as the window request of the session (window_request.h)
// to the window it names; the answer is the blob that comes back. Decoders
// check every length against the bytes there and refuse what is short.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/remote_client.h"

namespace tqv::ui::remote::protocol {

enum class Verb : std::uint8_t {
  kDescribe = 1,  // the window or control itself
  kChildren = 2,
  kText = 3,
  kItems = 4,
  kClick = 5,
  kType = 6,
  kKeys = 7,
  kMenuPath = 8,
  kMenuCommand = 9,
  kPickText = 10,
  kPickIndex = 11,
  kCheck = 12,
  kAnswer = 13,
  kTranscript = 14,
  kSnapshot = 15,
};

struct Request {
  Verb verb = Verb::kDescribe;
  // Milliseconds of the system's monotonic clock (std::chrono::steady_clock,
  // the same in every process) after which the request is stale and refused
  // unserved; 0 for none.
  std::uint64_t deadlineMs = 0;
  ControlRef control;
  std::string text;          // typed text, menu path, item text, caption
  std::string file;          // kAnswer: the file a file dialog gives
  bool byText = false;       // kAnswer: text is the message box's text, not a caption
  std::int64_t number = 0;   // index, command, button, check (1 on, 0 off)
  std::optional<POINT> at;   // kClick
  bool doubleClick = false;  // kClick
  bool right = false;        // kClick
  std::vector<KeyStroke> keys;
};

struct Reply {
  Status status = Status::kDone;
  std::string error;
  std::string payload;  // by verb: a row, rows, text, items, shown boxes, PNG bytes
};

std::string Encode(const Request& request);
bool Decode(std::string_view bytes, Request* out);
std::string Encode(const Reply& reply);
bool Decode(std::string_view bytes, Reply* out);

std::string EncodeRows(const std::vector<ControlRow>& rows);
bool DecodeRows(std::string_view bytes, std::vector<ControlRow>* out);
std::string EncodeItems(const std::vector<Item>& items);
bool DecodeItems(std::string_view bytes, std::vector<Item>* out);
std::string EncodeShown(const std::vector<Shown>& shown);
bool DecodeShown(std::string_view bytes, std::vector<Shown>* out);

// Now on the monotonic clock of the deadlines.
std::uint64_t NowMs();

}  // namespace tqv::ui::remote::protocol
