#include "platform/registry/sqlite_calls.h"

#include <dlfcn.h>

namespace tqv::registry::detail {
namespace {

const SqliteCalls* Load() {
  // Found as the dynamic loader finds a linked library; a process that has
  // SQLite loaded already gets that copy.
  void* lib = ::dlopen(TQV_SQLITE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return nullptr;
  static SqliteCalls calls;
  bool complete = true;
#define TQV_SQLITE_LOOKUP(name)                                                                     \
  calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(lib, "sqlite3_" #name));            \
  complete = complete && calls.name != nullptr;
  TQV_SQLITE_CALLS(TQV_SQLITE_LOOKUP)
#undef TQV_SQLITE_LOOKUP
  return complete ? &calls : nullptr;  // the library stays loaded until exit
}

}  // namespace

const SqliteCalls* LoadSqlite() {
  static const SqliteCalls* const calls = Load();
  return calls;
}

}  // namespace tqv::registry::detail
