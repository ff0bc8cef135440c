/*
 * Finds a format's row of operations, and the files a save to a target writes.
 */
#include "zentrix/records/zx_format_table.h"

const ZXformatOps* ZXformatRow(int format) {
  if (format < 0 || format >= ZX_FORMAT_COUNT) return nullptr;
  return &ZXformatTable[format];
}

std::vector<ZXpath> ZXformatTargetFiles(const ZXpath& target) {
  std::vector<ZXpath> out;
  const ZXformatOps* row = ZXformatRow(target.format);
  if (row != nullptr && row->targetFiles != nullptr) row->targetFiles(target, out);
  // When the format has no list or gives none, the target path alone is written.
  if (out.empty()) out.push_back(target);
  return out;
}
