#pragma once
// A database file written whole or not at all.
#include <functional>
#include <string>

#include "platform/sql/database.h"

namespace tqv::sql {

// Builds a new database in a file beside path (either path form): fill
// creates and fills its tables in one transaction, then the file takes
// path's place. Throws what fill or the database throws, or
// std::runtime_error when path cannot be replaced; the new file is removed
// then and path is left as it was.
void WriteDatabaseFile(const std::string& path, const std::function<void(Database&)>& fill);

}  // namespace tqv::sql
