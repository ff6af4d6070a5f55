#include "db/database_file.h"

#include "db/odbc/odbc_provider.h"

namespace marksend::db {

std::unique_ptr<Session> OpenOtherDatabaseFile(const std::filesystem::path& path, const std::string&,
                                               const std::string& password) {
  return OpenAccessSession(path, password);
}

}  // namespace marksend::db
