#include "qrbbus/app/item_name.h"

#include "qrbbus/app/digits.h"

#include "platform/log/checked_format.h"
#include "platform/text/codepage.h"
#include "qrbbus/app/qrb_format.h"
#include "qrbbus/app/qrb_texts.h"
#include "qrbbus/app/symbol.h"

namespace qrbbus {
namespace {

using tqv::log::FormatChecked;

constexpr size_t kMaxItemName = 39;

bool ValidChannel(long c) { return c >= 0 && c <= 999 && c != kBroadcastAddress; }

}  // namespace

bool ParseItemName(std::string_view name, ItemSpec& spec, std::string& error) {
  std::string text(name);
  spec = ItemSpec{};
  if (name.size() > kMaxItemName) {
    error = FormatChecked(txt::kItemTooLong.text, text);
    return false;
  }
  if (tqv::text::EqualsNoCase(name, "DIRECT")) {
    spec.category = kCategoryDirect;
    spec.type = 'M';
    spec.polled = false;
    return true;
  }
  char category = name.empty() ? '\0' : tqv::text::ToUpperAnsi(name[0]);
  size_t pos = 1;
  long number = 0;
  switch (category) {
    case 'A':
      spec.category = 'A';
      spec.type = 'M';
      if (ReadDigits(name, pos, number)) {
        if (!ValidChannel(number)) {
          error = FormatChecked(txt::kItemBadChannel.text, text);
          return false;
        }
        spec.channel = static_cast<int>(number);
      }
      return true;
    case 'B': case 'D': case 'F': case 'L': case 'T':
      spec.category = category;
      spec.type = 'M';
      spec.writable = false;
      return true;
    case 'C':
      spec.category = 'C';
      spec.type = 'I';
      return true;
    case 'I': case 'M': case 'O': case 'S': case 'V':
      break;
    default:
      error = FormatChecked(txt::kItemBadCategory.text, text);
      return false;
  }
  spec.category = category;
  if (pos < name.size() && tqv::text::ToUpperAnsi(name[pos]) != tqv::text::ToLowerAnsi(name[pos])) {
    char type = tqv::text::ToUpperAnsi(name[pos]);
    if (type != 'D' && type != 'I' && type != 'M' && type != 'R') {
      error = FormatChecked(txt::kItemBadDatatype.text, text);
      return false;
    }
    spec.type = type;
    ++pos;
  }
  if (ReadDigits(name, pos, number)) {
    if (!ValidChannel(number)) {
      error = FormatChecked(txt::kItemBadChannel.text, text);
      return false;
    }
    spec.channel = static_cast<int>(number);
  }
  if (pos >= name.size() || name[pos] != '.') {
    error = FormatChecked(txt::kItemNoPeriod.text, text);
    return false;
  }
  ++pos;
  if (!ReadDigits(name, pos, number)) {
    error = FormatChecked(txt::kItemNoDataNumber.text, text);
    return false;
  }
  if (number < 1 || number > 32767) {
    error = FormatChecked(txt::kItemBadDataNumber.text, text);
    return false;
  }
  spec.dataNumber = static_cast<int>(number);
  if (pos < name.size() && tqv::text::ToUpperAnsi(name[pos]) == 'W') spec.polled = false;
  return true;
}

}  // namespace qrbbus
