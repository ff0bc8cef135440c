#pragma once
// Reading the answers of the module database: arrays of texts whose first
// index is the field and whose second index is the row.
#include <string>

#include "platform/com/variant.h"

namespace qmd {

// Whether the answer is an array of texts with dims dimensions (0: any).
bool IsTextArray(const VARIANT& answer, unsigned dims = 0);
// The text at (field, row), both counted from the array's lower bounds; a
// one-dimensional array has only row 0. False when the element is missing.
bool ArrayText(SAFEARRAY* array, long field, long row, std::u16string& text);
// Number of rows (the extent of the second dimension; 1 for a vector).
long ArrayRows(SAFEARRAY* array);

}  // namespace qmd
