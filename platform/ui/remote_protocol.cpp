// Encoding of the automation's requests and answers (the session's field
// encoding, without the frame's length).
#include "platform/ui/remote_protocol.h"

#include <chrono>

#include "platform/session/wire.h"

namespace tqv::ui::remote::protocol {
namespace {

namespace wire = tqv::session::wire;

// Tags of the encoded kinds, so that one kind is never read as another.
constexpr std::uint8_t kRequestTag = 0x51;
constexpr std::uint8_t kReplyTag = 0x52;
constexpr std::uint8_t kRowsTag = 0x53;
constexpr std::uint8_t kItemsTag = 0x54;
constexpr std::uint8_t kShownTag = 0x55;

// Lists longer than the bytes could hold are refused before anything is
// allocated: every element takes at least this many bytes.
constexpr std::uint32_t kMinElementBytes = 4;

// Drops the first four bytes of the written frame, which hold its length. What is left starts with
// the tag that Open checks.
std::string Body(wire::Writer& w) { return w.Frame().substr(4); }

void PutBool(wire::Writer& w, bool b) { w.U8(b ? 1 : 0); }
// Every integer travels as 64 bits in two's complement, so negative values round-trip. For
// example, a checked of -1 goes out as 0xFFFFFFFFFFFFFFFF and GetInt casts it back to -1.
void PutInt(wire::Writer& w, std::int64_t v) { w.U64(static_cast<std::uint64_t>(v)); }
std::int64_t GetInt(wire::Reader& r) { return static_cast<std::int64_t>(r.U64()); }
void PutRect(wire::Writer& w, const RECT& r) {
  PutInt(w, r.left);
  PutInt(w, r.top);
  PutInt(w, r.right);
  PutInt(w, r.bottom);
}
// Reads the four edges in PutRect's order. A failed reader is not checked here; callers check
// failed() once the whole element has been read.
RECT GetRect(wire::Reader& r) {
  RECT out;
  out.left = static_cast<LONG>(GetInt(r));
  out.top = static_cast<LONG>(GetInt(r));
  out.right = static_cast<LONG>(GetInt(r));
  out.bottom = static_cast<LONG>(GetInt(r));
  return out;
}

// A reader of one tagged kind; nullopt when the tag is another.
std::optional<wire::Reader> Open(std::string_view bytes, std::uint8_t tag) {
  wire::Reader r(bytes);
  // A body too short for its header, or one with another kind's tag, gives nullopt, so a Reply is
  // never read as a Request.
  if (r.failed() || r.type() != tag) return std::nullopt;
  return r;
}

// The count of a list, refused when the bytes left cannot hold it.
bool Count(wire::Reader& r, std::string_view bytes, std::uint32_t* n) {
  *n = r.U32();
  // The bound uses the size of the whole body. For example, a 100-byte body admits at most 25
  // elements, so a count near four billion is refused before any element is read or stored.
  return !r.failed() && *n <= bytes.size() / kMinElementBytes;
}

// A list of one tagged kind: its count, then each element as put.
template <class T, class Put>
std::string EncodeList(std::uint8_t tag, const std::vector<T>& list, Put put) {
  wire::Writer w(tag);
  // The count goes before the elements so that DecodeList can bound it with Count before reading
  // them.
  w.U32(static_cast<std::uint32_t>(list.size()));
  for (const T& element : list) put(w, element);
  return Body(w);
}

// The list EncodeList wrote; `get` reads one element (false: the body is
// bad). *out is left as it was when the body is bad.
template <class T, class Get>
bool DecodeList(std::string_view bytes, std::uint8_t tag, std::vector<T>* out, Get get) {
  auto r = Open(bytes, tag);
  std::uint32_t n = 0;
  if (!r || !Count(*r, bytes, &n)) return false;
  std::vector<T> list;
  // Stops as soon as the reader fails, so a forged count cannot spin through empty reads.
  for (std::uint32_t i = 0; i < n && !r->failed(); ++i) {
    T element;
    if (!get(*r, element)) return false;
    list.push_back(std::move(element));
  }
  // Catches an element cut short at the end of the body even when `get` returned true. Because the
  // list is built separately, *out stays untouched on every failure path.
  if (r->failed()) return false;
  *out = std::move(list);
  return true;
}

}  // namespace

std::string Encode(const Request& q) {
  wire::Writer w(kRequestTag);
  // The field order here must match Decode's field for field; nothing on the wire names a field.
  w.U8(static_cast<std::uint8_t>(q.verb)).U64(q.deadlineMs);
  // Each optional field goes as a presence flag and then a value that is always written (0 or an
  // empty string), so later fields keep their positions whatever is set.
  PutBool(w, q.control.id.has_value());
  PutInt(w, q.control.id.value_or(0));
  PutBool(w, q.control.text.has_value());
  w.Str(q.control.text.value_or(""));
  w.Str(q.text).Str(q.file);
  PutBool(w, q.byText);
  PutInt(w, q.number);
  PutBool(w, q.at.has_value());
  PutInt(w, q.at ? q.at->x : 0);
  PutInt(w, q.at ? q.at->y : 0);
  PutBool(w, q.doubleClick);
  PutBool(w, q.right);
  w.U32(static_cast<std::uint32_t>(q.keys.size()));
  for (const KeyStroke& k : q.keys) w.U32(static_cast<std::uint32_t>(k.virtualKey)).U32(k.modifiers);
  return Body(w);
}

bool Decode(std::string_view bytes, Request* out) {
  auto r = Open(bytes, kRequestTag);
  if (!r) return false;
  Request q;
  // The verb is taken as it comes; its range is checked only once every field has been read.
  q.verb = static_cast<Verb>(r->U8());
  q.deadlineMs = r->U64();
  bool hasId = r->U8() != 0;
  std::int64_t id = GetInt(*r);
  if (hasId) q.control.id = static_cast<int>(id);
  bool hasText = r->U8() != 0;
  std::string text = r->Str();
  if (hasText) q.control.text = std::move(text);
  q.text = r->Str();
  q.file = r->Str();
  q.byText = r->U8() != 0;
  q.number = GetInt(*r);
  bool hasAt = r->U8() != 0;
  // Both coordinates are read even without hasAt, which keeps the fields after them aligned.
  // Braced initialisation reads x before y.
  POINT at{static_cast<LONG>(GetInt(*r)), static_cast<LONG>(GetInt(*r))};
  if (hasAt) q.at = at;
  q.doubleClick = r->U8() != 0;
  q.right = r->U8() != 0;
  std::uint32_t n = 0;
  // The key count is bounded by the body size before any stroke is read.
  if (!Count(*r, bytes, &n)) return false;
  for (std::uint32_t i = 0; i < n && !r->failed(); ++i) {
    KeyStroke k;
    k.virtualKey = static_cast<int>(r->U32());
    k.modifiers = r->U32();
    q.keys.push_back(k);
  }
  // Refuses a verb outside kDescribe..kSnapshot, such as 0 or 16, and any request cut short
  // anywhere.
  if (r->failed() || q.verb < Verb::kDescribe || q.verb > Verb::kSnapshot) return false;
  *out = std::move(q);
  return true;
}

std::string Encode(const Reply& reply) {
  wire::Writer w(kReplyTag);
  // The status travels as one byte, followed by the error text and the verb's payload.
  w.U8(static_cast<std::uint8_t>(reply.status)).Str(reply.error).Str(reply.payload);
  return Body(w);
}

bool Decode(std::string_view bytes, Reply* out) {
  auto r = Open(bytes, kReplyTag);
  if (!r) return false;
  Reply reply;
  std::uint8_t status = r->U8();
  reply.error = r->Str();
  reply.payload = r->Str();
  // A status byte above kRefused, such as 6, is refused rather than cast to an unnamed Status.
  if (r->failed() || status > static_cast<std::uint8_t>(Status::kRefused)) return false;
  reply.status = static_cast<Status>(status);
  *out = std::move(reply);
  return true;
}

std::string EncodeRows(const std::vector<ControlRow>& rows) {
  return EncodeList(kRowsTag, rows, [](wire::Writer& w, const ControlRow& row) {
    // The handle travels as a number, and DecodeRows turns it back with HwndFromNumber.
    w.U64(HwndNumber(row.hwnd));
    PutInt(w, row.id);
    w.Str(row.className).Str(row.text).U32(row.style);
    PutRect(w, row.rect);
    PutBool(w, row.visible);
    PutBool(w, row.enabled);
    // Written as a 64-bit integer, so the -1 of a control without a check state survives.
    PutInt(w, row.checked);
  });
}

bool DecodeRows(std::string_view bytes, std::vector<ControlRow>* out) {
  return DecodeList(bytes, kRowsTag, out, [](wire::Reader& r, ControlRow& row) {
    row.hwnd = HwndFromNumber(r.U64());
    row.id = static_cast<int>(GetInt(r));
    row.className = r.Str();
    row.text = r.Str();
    row.style = r.U32();
    row.rect = GetRect(r);
    row.visible = r.U8() != 0;
    row.enabled = r.U8() != 0;
    row.checked = static_cast<int>(GetInt(r));
    return true;
  });
}

std::string EncodeItems(const std::vector<Item>& items) {
  return EncodeList(kItemsTag, items, [](wire::Writer& w, const Item& item) {
    PutBool(w, item.selected);
    w.U32(static_cast<std::uint32_t>(item.columns.size()));
    for (const std::string& c : item.columns) w.Str(c);
  });
}

bool DecodeItems(std::string_view bytes, std::vector<Item>* out) {
  // Captures the body so that each item's column count can be bounded like the list's own count.
  return DecodeList(bytes, kItemsTag, out, [bytes](wire::Reader& r, Item& item) {
    item.selected = r.U8() != 0;
    std::uint32_t columns = 0;
    if (!Count(r, bytes, &columns)) return false;
    // A column list cut short still returns true; DecodeList's failed() check after the loop
    // refuses it.
    for (std::uint32_t c = 0; c < columns && !r.failed(); ++c) item.columns.push_back(r.Str());
    return true;
  });
}

std::string EncodeShown(const std::vector<Shown>& shown) {
  return EncodeList(kShownTag, shown, [](wire::Writer& w, const Shown& s) {
    w.Str(s.kind).Str(s.caption).Str(s.text).Str(s.answer);
    PutBool(w, s.expected);
  });
}

bool DecodeShown(std::string_view bytes, std::vector<Shown>* out) {
  return DecodeList(bytes, kShownTag, out, [](wire::Reader& r, Shown& s) {
    s.kind = r.Str();
    s.caption = r.Str();
    s.text = r.Str();
    s.answer = r.Str();
    s.expected = r.U8() != 0;
    return true;
  });
}

// Milliseconds since steady_clock's epoch: the same clock as Request::deadlineMs. They are only
// meaningful when compared with such deadlines, not with wall-clock time.
std::uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace tqv::ui::remote::protocol
