#pragma once
// The texts of a BSTR array as callers read a list answer: the first
// dimension, lower to upper bound.
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace tqv::com {

// An element that cannot be read is left out.
inline std::vector<std::u16string> BstrVectorTexts(SAFEARRAY* psa) {
  std::vector<std::u16string> texts;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(psa, 1, &lower);
  SafeArrayGetUBound(psa, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR text = nullptr;
    if (SUCCEEDED(SafeArrayGetElement(psa, &i, &text))) {
      texts.emplace_back(BstrView(text));
      SysFreeString(text);
    }
  }
  return texts;
}

}  // namespace tqv::com
