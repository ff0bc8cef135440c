#include "movan/unit/unit_lists.h"

namespace {

struct UnitLists {
  std::vector<MVEntry> local;
  std::vector<MVEntry> remote;
};

UnitLists& Lists() {
  static UnitLists lists;
  return lists;
}

}  // namespace

std::vector<MVEntry>& MVUnit_LocalList() { return Lists().local; }
std::vector<MVEntry>& MVUnit_RemoteList() { return Lists().remote; }

std::vector<MVDolvListed> MVUnit_DolvListed() {
  std::vector<MVDolvListed> listed;
  for (const MVEntry& e : Lists().remote) {
    if (e.kind == kMVRemoteDolv) listed.push_back({e.fileName, e.time});
  }
  return listed;
}
