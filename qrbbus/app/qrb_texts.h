#pragma once
// The bus server's string table: every key name, default, range text and
// message, with its number. Each text is a constant (txt::kBadChecksum ...)
// so that log formats are checked against their arguments when the program
// is compiled; LoadQrbString finds a text by its number, as the server's
// string loader does. The table itself is qrb_texts.def.
//
// A logged text carries a code that says its severity: the text's number for
// information, 20 000 more for a warning, 40 000 more for an error (texts
// without a number count as number 1); 0 keeps a text out of the event log.
namespace qrbbus {

enum class Severity { None, Information, Warning, Error };

struct QrbText {
  int id;
  Severity severity;
  const char* text;
};

namespace txt {
#define QRB_TEXT(name, id, severity, text) inline constexpr QrbText name{id, Severity::severity, text};
#include "qrbbus/app/qrb_texts.def"
#undef QRB_TEXT
}  // namespace txt

// The text of a number, or null when the table has none.
const char* LoadQrbString(int id);

// The log code of a text (see above).
int LogCode(const QrbText& text);

}  // namespace qrbbus
