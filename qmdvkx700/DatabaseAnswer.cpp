#include "qmdvkx700/DatabaseAnswer.h"

#include "platform/com/safearray.h"

namespace qmd {

bool IsTextArray(const VARIANT& answer, unsigned dims) {
  if (answer.vt != (VT_ARRAY | VT_BSTR) || !answer.parray) return false;
  return dims == 0 || SafeArrayGetDim(answer.parray) == dims;
}

bool ArrayText(SAFEARRAY* array, long field, long row, std::u16string& text) {
  if (!array) return false;
  const UINT dims = SafeArrayGetDim(array);
  LONG lower[2] = {0, 0};
  LONG upper[2] = {-1, -1};
  LONG index[2] = {0, 0};
  if (dims == 1) {
    if (row != 0) return false;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower[0])) || FAILED(SafeArrayGetUBound(array, 1, &upper[0])))
      return false;
    index[0] = lower[0] + field;
    if (index[0] > upper[0]) return false;
  } else if (dims == 2) {
    for (UINT d = 0; d < 2; ++d) {
      if (FAILED(SafeArrayGetLBound(array, d + 1, &lower[d])) || FAILED(SafeArrayGetUBound(array, d + 1, &upper[d])))
        return false;
    }
    index[0] = lower[0] + field;
    index[1] = lower[1] + row;
    if (index[0] > upper[0] || index[1] > upper[1]) return false;
  } else {
    return false;
  }
  BSTR value = nullptr;
  if (FAILED(SafeArrayGetElement(array, index, &value))) return false;
  text = value ? std::u16string(value, SysStringLen(value)) : std::u16string();
  SysFreeString(value);
  return true;
}

long ArrayRows(SAFEARRAY* array) {
  if (!array) return 0;
  const UINT dims = SafeArrayGetDim(array);
  if (dims == 1) return 1;
  LONG lower = 0, upper = -1;
  if (dims != 2 || FAILED(SafeArrayGetLBound(array, 2, &lower)) || FAILED(SafeArrayGetUBound(array, 2, &upper)))
    return 0;
  return upper - lower + 1;
}

}  // namespace qmd
