// The numbered string table, built from qrb_texts.def.
#include "qrbbus/app/qrb_texts.h"

namespace qrbbus {
namespace {

constexpr const QrbText* kTable[] = {
#define QRB_TEXT(name, id, severity, text) &txt::name,
#include "qrbbus/app/qrb_texts.def"
#undef QRB_TEXT
};

}  // namespace

const char* LoadQrbString(int id) {
  if (id <= 0) return nullptr;
  for (const QrbText* t : kTable) {
    if (t->id == id) return t->text;
  }
  return nullptr;
}

int LogCode(const QrbText& text) {
  int number = text.id > 0 ? text.id : 1;
  switch (text.severity) {
    case Severity::None: return 0;
    case Severity::Information: return number;
    case Severity::Warning: return 20000 + number;
    case Severity::Error: return 40000 + number;
  }
  return 0;
}

}  // namespace qrbbus
