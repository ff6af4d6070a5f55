#include "db/connection.h"

#include <filesystem>

#include "base/error.h"
#include "base/path_text.h"
#include "db/database_file.h"
#include "db/odbc/odbc_provider.h"
#include "db/sqlite/sqlite_provider.h"

namespace marksend::db {

namespace {

std::unique_ptr<Session> OpenDatabaseFile(const std::string& database, const std::string& password) {
  const std::filesystem::path path = PathFromText(database);
  if (database.empty()) throw Error("No database file is named.");
  if (IsSqliteFile(path)) return OpenSqliteSession(path);
  return OpenOtherDatabaseFile(path, database, password);
}

}  // namespace

void Connection::Open() {
  if (session_) return;
  if (ProviderName == "Access") {
    session_ = OpenDatabaseFile(Database, Password);
  } else {
    session_ = OpenOdbcSession(ServerSettings{Server, Database, Username, Password, Driver});
  }
}

void Connection::Open(std::unique_ptr<Session> session) { session_ = std::move(session); }

void Connection::Close() { session_.reset(); }

void Connection::Interrupt() {
  if (session_) session_->Interrupt();
}

void Connection::Resume() {
  if (session_) session_->Resume();
}

Session& Connection::OpenSession() {
  if (!session_) throw Error("The database connection is not open.");
  return *session_;
}

}  // namespace marksend::db
