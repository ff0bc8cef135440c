// A whole number typed into a field of the evaluator's dialogs.
#include "zentrix/app/zx_typed_number.h"

#include <string>

#include "platform/text/numbers.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

long DistWinTypedWhole(std::string_view text) {
  if (tqv::text::ParseInt(text)) return 1;
  ZXmsgBoxText("StOpMessage", ZXformatText(ZXtext("StErrNotWhole"), {std::string(text)}), 1);
  return 0;
}
