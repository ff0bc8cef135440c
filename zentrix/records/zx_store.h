#pragma once
// The record store's process-wide lists, shared by its source files only.
#include <list>
#include <memory>

#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace zx_store {

std::list<std::unique_ptr<ZXrecord>>& Records();  // newest first
std::list<ZXset>& Sets();                          // newest first
ZXrecord* FindRecord(int id);
ZXset* FindSet(int number);

}  // namespace zx_store
