// A database file that is not SQLite's. On Windows that is an Access file
// (.mdb/.accdb), opened through the Access ODBC driver; elsewhere no such
// file can be opened. One file per system: posix/database_file.cpp,
// windows/database_file.cpp. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/session.h"

namespace marksend::db {

// database is the file's name as the settings give it, for messages. Throws
// Error saying why the file cannot be opened.
std::unique_ptr<Session> OpenOtherDatabaseFile(const std::filesystem::path& path, const std::string& database,
                                               const std::string& password);

}  // namespace marksend::db
