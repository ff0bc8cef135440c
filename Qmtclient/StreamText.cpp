#include "Qmtclient/StreamText.h"

#include "platform/storage/string_stream.h"

namespace qmt {

bool TryReadStreamText(IStorage* storage, std::u16string_view name, std::u16string* text) {
  // Whatever the bytes are, the text is what they hold: an empty or cut
  // stream gives the text that is there.
  tqv::storage::StringStreamText got;
  bool opened = false;
  tqv::storage::ReadStringStream(storage, name, got, &opened);
  *text = std::move(got.text);
  return opened;
}

std::u16string ReadStreamText(IStorage* storage, std::u16string_view name) {
  std::u16string text;
  TryReadStreamText(storage, name, &text);
  return text;
}

HRESULT WriteStringStream(IStream* stream, const std::u16string* text) {
  return tqv::storage::WriteStringStream(stream, text ? std::optional<std::u16string_view>(*text) : std::nullopt);
}

}  // namespace qmt
