/*
 * Builds the database under a name formed from path plus ".new" and the process id, fills it
 * inside one transaction, then moves that file over path; on any exception the new file is deleted
 * and the exception rethrown.
 */
#include "platform/sql/database_file.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/text/numbers.h"

namespace tqv::sql {

void WriteDatabaseFile(const std::string& path, const std::function<void(Database&)>& fill) {
  std::string temp = path + text::Format(".new%u", unsigned(::getpid()));
  DeleteFileA(temp.c_str());
  try {
    {
      Database db = Database::Open(temp, Database::Access::Create);
      Database::Transaction t(db);
      fill(db);
      t.Commit();
    }
    // The inner block has already ended the Database and its Transaction, so the file is moved
    // only after the commit.
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
      throw std::runtime_error(text::Format("cannot replace %s (error %u)", path.c_str(), unsigned(GetLastError())));
  } catch (...) {
    DeleteFileA(temp.c_str());
    throw;
  }
}

}  // namespace tqv::sql
