#include "db/database_file.h"

#include <system_error>

#include "base/error.h"

namespace marksend::db {

std::unique_ptr<Session> OpenOtherDatabaseFile(const std::filesystem::path& path, const std::string& database,
                                               const std::string&) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec))
    throw Error("The database file \"" + database + "\" does not exist.");
  throw Error("The file \"" + database + "\" is not a database this program can open.");
}

}  // namespace marksend::db
